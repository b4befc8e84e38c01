#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <optional>

#include <QString>

class QLabel;
class QPushButton;

// What a wait notice says of its work: the caption and the first line (the
// second stays "Пожалуйста, подождите..."). Empty texts keep the effects'
// own, "Применение эффекта" and "Идёт обработка изображения.".
struct TWaitNoticeTexts {
    QString Caption;
    QString Line;
};

// The wait notice of long operations: "Применение эффекта", a 48 x 48
// picture, "Идёт обработка изображения." and "Пожалуйста, подождите...".
// No buttons (but "Отмена" in a wait that can be called off,
// RunCancellableWork); it is shown without a modal loop and only while
// WaitFormCanShow is set.
//
// Callers wrap the work in a TWaitNotice:
//     {
//         TWaitNotice wait;      // shows the notice, busy cursor, paints it
//         BlurPicture(...);
//     }                          // hidden again, also when the work throws
class TWaitForm : public QDialog {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr);

    QLabel* Picture = nullptr;
    QLabel* Line1 = nullptr;
    QLabel* Line2 = nullptr;
    // "Отмена": shown only while a wait that can be called off runs
    // (RunCancellableWork); it sets that wait's flag, as Esc does then.
    QPushButton* ButtonCancel = nullptr;

    // Shows or hides "Отмена" and the room for it; while shown the notice
    // is modal, so the button is the one thing the user can press.
    void SetCancellable(std::atomic<bool>* cancel);
    // Puts up the caption and first line of `texts`; empty ones are the
    // effects' own.
    void SetTexts(const TWaitNoticeTexts& texts);
    // Makes the hidden notice ready to be put up at once: polished, laid
    // out and drawn once off the screen.
    void Prepare();

protected:
    // Esc and the window's close button do nothing: the work ends it (Esc
    // calls off a wait that can be called off).
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int kPrepareAfterMs = 1000;
    std::atomic<bool>* m_cancel = nullptr;
    bool m_drawn = false;
};

// The main window's flag: long operations may show the wait notice.
extern bool WaitFormCanShow;

// The wait notice of the run (the application form, or one owned by the
// main window where no application forms exist); nullptr without a main
// window.
TWaitForm* WaitForm();

// Tests look at the notice on the screen: the hook is called with the
// notice once it is painted on the screen, while the work waits for it or
// already runs (shown), and again just before it is hidden (not shown).
using TWaitNoticeHook = std::function<void(QWidget& notice, bool shown)>;
void SetWaitNoticeHook(TWaitNoticeHook hook);

// For a window shown just before work that holds the interface thread:
// waits until the window manager has mapped `window` (a bounded wait, the
// user's input kept queued), then paints it at once, so it is seen drawn
// while the work runs.
void PaintOnTheScreen(QWidget* window);

// Shows the wait notice for its lifetime when WaitFormCanShow is set: in
// front, centred over the main window, with the busy cursor, pending events
// let through until it is painted on the screen. Hidden again and the cursor restored at the end.
class TWaitNotice {
public:
    TWaitNotice();
    // Shows the notice without waiting for it to be painted (Paint does).
    struct TPaintLater {};
    explicit TWaitNotice(TPaintLater);
    // Says what the work does (the effects' words otherwise), until its end.
    explicit TWaitNotice(const TWaitNoticeTexts& texts);
    TWaitNotice(TPaintLater, const TWaitNoticeTexts& texts);
    ~TWaitNotice();
    TWaitNotice(const TWaitNotice&) = delete;
    TWaitNotice& operator=(const TWaitNotice&) = delete;
    bool Shown() const { return m_shown; }
    // Lets pending events through until the notice is painted on the screen.
    void Paint();

private:
    bool m_shown = false;
    bool m_ownTexts = false;
};

// When RunBehindWaitNotice puts its notice up: at once, for a work known to
// be long, or once the work has run kWaitNoticeDelayMs, for one that is long
// only on a large picture (a short one then ends with nothing shown).
enum class TNoticeWhen { AtOnce, AfterDelay };

// Runs `work` with the wait notice put up in `notice` (when WaitFormCanShow
// is set, and with AfterDelay only once the delay has run out); the notice
// stays up until `notice` is reset. The notice can be
// painted only after a round trip through the X server and the window
// manager, so the work starts on a thread of its own, then the notice is
// shown and painted while it runs; the call returns when both are done, and
// what the work threw is thrown here. The work must touch only what is its
// own (a copy of the picture): while it runs the interface thread keeps
// drawing the windows (the notice exposed again, the main window under it)
// and running its timers; typed keys, clicks and the window manager's close
// wait for its end; files dragged over from other programs and closes
// asked for otherwise are refused.
// Without a notice to show, the work runs on the calling thread.
void RunBehindWaitNotice(std::optional<TWaitNotice>& notice, const std::function<void()>& work,
                         TNoticeWhen when = TNoticeWhen::AtOnce);

// Tests hold a work behind the notice at its end: the hook runs on the
// work's thread once the work has ended (well, for RunBehindWaitNotice),
// before the caller is told.
void SetWaitWorkEndHook(std::function<void()> hook);

// The wait of a load the user asked for, which may be long or not: `work`
// runs on a thread of its own while the interface thread keeps painting and
// running its timers (user input waits). Past kWaitNoticeDelayMs the wait
// notice comes up with "Отмена", saying `texts`; pressing it (or Esc) sets
// the flag `work` is given, which the work is to heed soon, and takes the
// notice down at once. Returns when the work has ended: true when it was
// called off (what it made is then to be dropped). What the work threw is
// thrown here. The work must touch only what is its own. Without a notice to
// show (or a thread), the work runs on the calling thread.
bool RunCancellableWork(const std::function<void(const std::atomic<bool>& cancel)>& work,
                        const TWaitNoticeTexts& texts = {});
constexpr int kWaitNoticeDelayMs = 300;

// Called by a work of RunCancellableWork, on its thread, once the work knows
// that it will take long (a picture's header says it is large): the notice
// comes up now instead of after kWaitNoticeDelayMs. Anywhere else it does
// nothing. Never throws.
void WorkWillTakeLong() noexcept;

// Tests stretch the delay of the notices that wait (RunCancellableWork's and
// RunBehindWaitNotice's after a delay; 0 puts back
// kWaitNoticeDelayMs): with a delay that does not run out, a notice that
// comes up was called for by the work.
void SetWaitNoticeDelay(int ms);
