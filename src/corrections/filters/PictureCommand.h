#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

class QDialog;
class TBitmap32;
class TMainForm;
class TWaitNotice;
enum class TMacroOperationId : int;

// The size from which a full-size command that is quick on a photo of
// ordinary size holds the window too long: the slowest of them (relief,
// strong sharpening) take some 8 ns a pixel on a busy eight-core machine,
// about 65 ms at 8 MP but 0.5 to 0.8 s at 100 MP. From this size their work
// runs off the window's thread, the wait notice shown if it lasts.
constexpr size_t kLargePicturePixels = 8'000'000;
bool IsLargePicture(const TBitmap32& picture);

// Runs `work`, a full-size change of a copy of `picture` that is the work's
// own: known to be long (`waits`), on a thread of its own behind the wait
// notice shown at once; on a large picture, on a thread of its own with the
// notice shown once it has run kWaitNoticeDelayMs; else here. The notice
// stays up in `notice` until that is reset. What the work threw is thrown
// here.
void RunFullSizeWork(const TBitmap32& picture, bool waits, std::optional<TWaitNotice>& notice,
                     const std::function<void()>& work);

// How the one-click corrections run: the holder check, the image taken
// under the caption (released on every exit), the usage event, the change on
// a working copy that replaces the picture only when it succeeded, the
// repaint and one history step. A failure leaves the picture as it was,
// commits nothing and is reported: through `error` during a replay, in a
// message box otherwise. True when the step was made.
struct TPictureCommand {
    QString caption;
    QString event;        // usage event; empty sends none
    QString origin;       // its origin value
    bool wait = false;    // long work on any picture: the wait notice shows at once
    TMacroOperationId operation = TMacroOperationId(0);  // the macro operation the step records
};
bool RunPictureCommand(TMainForm* f, const TPictureCommand& command, const std::function<void(TBitmap32&)>& change,
                       QString* error = nullptr);

// The origin value of a usage event: the launcher of the running command.
QString UsageOrigin(const TMainForm* f);
// Sends a usage event; a failure to send is ignored.
void SendUsage(const QString& name, const QString& origin);

// Holds the picture under a caption; releases it when destroyed. `ok` is
// false when another function holds the picture and keeps it.
class TPictureHold {
public:
    TPictureHold(TMainForm* f, const QString& caption);
    ~TPictureHold();
    TPictureHold(const TPictureHold&) = delete;
    TPictureHold& operator=(const TPictureHold&) = delete;
    bool ok = false;

private:
    TMainForm* m_form;
};

// Reports an error of a command: into `error` during a replay, else in a
// message box.
void ReportCommandError(TMainForm* f, const QString& text, QString* error);

// Runs a handler bound to a menu item, button or slot: an exception it
// lets out is reported here and never crosses the Qt event frame.
void RunGuarded(TMainForm* f, const std::function<void()>& handler);

// The modal loop of the correction dialogs (lighting, enhancement catalogue,
// colourize). A test replaces it with its own answer; an empty hook shows
// the dialog.
using TCorrectionModalHook = std::function<int(QDialog&)>;
void SetCorrectionModalHook(TCorrectionModalHook hook);
int ShowCorrectionModal(QDialog& dialog);
