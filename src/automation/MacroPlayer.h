#pragma once

#include <QString>
#include <QStringList>

#include "platform/gr32/TBitmap32.h"

// What a replay needs of the main window. The main window implements it by
// opening the operation's panel or dialog, setting its controls from the
// pieces and pressing OK, exactly as a user would; its commit call does
// nothing while the store's Processing flag is set (the replay makes one
// history point itself at the end).
class IMacroPlayerHost {
public:
    virtual ~IMacroPlayerHost() = default;

    // The picture in the view.
    virtual TBitmap32 Picture() const = 0;
    // Puts a picture back into the view (and the zoom from before the replay).
    virtual void RestorePicture(const TBitmap32& picture) = 0;
    // Runs the player of one step with its parameter pieces. False (or an
    // exception) when the player failed; error then says why.
    virtual bool RunOperation(int operationId, const QStringList& pieces, QString* error) = 0;
    // Lets the interface process pending events, so Cancel can be pressed.
    virtual void ProcessEvents() = 0;
    // Makes the replay's one history point with this caption. Batch
    // processing makes no history points and ignores it.
    virtual void CommitReplay(const QString& caption) = 0;

    // Progress position (step index + 1; the caller set the maximum).
    virtual void SetProgress(int position) { Q_UNUSED(position); }
    // The commands a replay presses send no usage events of their own.
    virtual void SetUserEventsEnabled(bool enabled) { Q_UNUSED(enabled); }
    // The replay's own usage event; a replay started from the function
    // search sends none (the host knows where it was started from).
    virtual void SendUsageEvent(const QString& name, const QStringList& values) { Q_UNUSED(name); Q_UNUSED(values); }
};

// The caption of a replay's history point: "Сценарий" and the macro's name.
QString ReplayCaption(const QString& macrosName);
