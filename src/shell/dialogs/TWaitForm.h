#pragma once

#include <QDialog>

#include <functional>

class QLabel;

// The wait notice of long operations: "Применение эффекта", a 48 x 48
// picture, "Идёт обработка изображения." and "Пожалуйста, подождите...".
// No buttons; it is shown without a modal loop and only while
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

protected:
    // Esc and the window's close button do nothing: the work ends it.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The main window's flag: long operations may show the wait notice.
extern bool WaitFormCanShow;

// The wait notice of the run (the application form, or one owned by the
// main window where no application forms exist); nullptr without a main
// window.
TWaitForm* WaitForm();

// Tests look at the notice on the screen: the hook is called with the
// notice once it is up, just before the work starts (shown), and again just
// before it is hidden (not shown).
using TWaitNoticeHook = std::function<void(QWidget& notice, bool shown)>;
void SetWaitNoticeHook(TWaitNoticeHook hook);

// Shows the wait notice for its lifetime when WaitFormCanShow is set: in
// front, centred over the main window, with the busy cursor, pending events
// let through until it is painted on the screen. Hidden again and the cursor restored at the end.
class TWaitNotice {
public:
    TWaitNotice();
    ~TWaitNotice();
    TWaitNotice(const TWaitNotice&) = delete;
    TWaitNotice& operator=(const TWaitNotice&) = delete;
    bool Shown() const { return m_shown; }

private:
    bool m_shown = false;
};
