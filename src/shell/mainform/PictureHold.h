#pragma once

// The frame of a command that opens a modal window on the photo: the photo is
// held under the command's caption while the window is open and released
// however the window ends; the window's result becomes one history step.

#include <QString>

#include <functional>

class TBitmap32;
class QWidget;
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

// A side panel that works on the photo: the holder check, announce() (the
// usage event), the arrow tool and the other panels closed, the panel shown
// and scrolled into view, the photo kept as the base copy and held under
// caption. False, with nothing changed, when the photo is missing (and
// needed) or the current holder keeps it. ReleasePanelHold hides the panel
// and lets the photo go.
bool HoldPictureForPanel(TMainForm* form, QWidget* panel, const QString& caption, bool needsPicture,
                         const std::function<void()>& announce);
void ReleasePanelHold(TMainForm* form, QWidget* panel);

class QFrame;
// A new, hidden side panel of a fixed height at the end of the side column.
QFrame* NewSidePanel(TMainForm* form, const char* name, int height);

// A picture made by a command (paste, join, collage, new project) becomes a
// new untitled document: the tools and panels reset, a fresh history whose
// one first point carries firstCaption ("Исходное изображение" when empty),
// no file name behind it (a save asks for one) and marked modified.
void StartNewDocument(TMainForm* form, TBitmap32&& picture, const QString& firstCaption = QString());
