#pragma once

// The frame of a command that opens a modal window on the photo: the photo is
// held under the command's caption while the window is open and released
// however the window ends; the window's result becomes one history step.

#include <QString>

#include <functional>

class TBitmap32;
class TMainForm;
enum class TMacroOperationId : int;

struct TPictureHoldOptions {
    bool pressArrow = true;       // the arrow tool pressed and the side panels closed first
    bool keepSharedZoom = false;  // the dialogs' shared zoom value put back at the end
};

// Runs run() with the photo held under caption. Nothing runs (false) without
// a photo or when the current holder keeps the picture.
bool RunHoldingPicture(TMainForm* form, const QString& caption, const std::function<void()>& run,
                       TPictureHoldOptions options = {});

// The window's full-size result becomes the photo, committed as one step.
void CommitWindowResult(TMainForm* form, TBitmap32&& result, const QString& caption, TMacroOperationId operation);
