#pragma once

// The user's wait for a command's result on the screen: an application that
// sees every event, so a benchmark can stop its clock at the end of the main
// window's repaint that shows the changed picture.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "bench/support/Median.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace benchsupport {

using Clock = std::chrono::steady_clock;

// Sees every event: the view's paints and the window's repaints that
// contain one.
class PaintWatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* viewport = nullptr;
    QWidget* window = nullptr;
    bool armed = false;
    bool changed = false;      // the view was told its picture changed since the watch was armed
    int earlyPaints = 0;       // view paints of the picture before that
    bool viewPainted = false;  // within the repaint being handled
    bool done = false;
    Clock::time_point paintedAt;

    // Watches `view` in its window: a change of its picture arms the paint
    // that counts.
    void Watch(TImgView32* view)
    {
        viewport = view->viewport();
        window = view->window();
        QObject::connect(view, &TImgView32::BitmapChanged, this, [this] {
            if (armed)
                changed = true;
        });
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Only a paint of the changed picture counts: a repaint while the
        // command still works (its wait notice waiting to be mapped) shows
        // the picture before it.
        if (armed && receiver == viewport && type == QEvent::Paint) {
            if (changed)
                viewPainted = true;
            else
                ++earlyPaints;
        }
        const bool result = QApplication::notify(receiver, event);
        // The window's repaint has drawn the view and flushed it to the
        // server when its UpdateRequest (or an expose) returns.
        if (armed && viewPainted && receiver == window &&
            (type == QEvent::UpdateRequest || type == QEvent::Expose || type == QEvent::Paint)) {
            paintedAt = Clock::now();
            done = true;
            armed = false;
        }
        return result;
    }
};

inline PaintWatchingApplication* g_app = nullptr;
// Where a command starts the clock itself (the press of a dialog's OK
// inside the command), it sets this and arms the watch.
inline Clock::time_point g_startedAt;

// Runs `command`, then the event loop until the view has been painted in a
// repaint of the window that started after the command began; the seconds
// from the command's start to the end of that repaint, or -1 after 30 s.
// With `startsItself` the command arms the watch and sets g_startedAt.
inline double TimeToPainted(const std::function<void()>& command, bool startsItself = false)
{
    // Nothing of an earlier command is left to paint.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    g_app->viewPainted = false;
    g_app->changed = false;
    g_app->done = false;
    g_startedAt = Clock::now();
    g_app->armed = !startsItself;
    command();
    const Clock::time_point t0 = g_startedAt;
    QElapsedTimer waited;
    waited.start();
    while (!g_app->done && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    g_app->armed = false;
    if (!g_app->done)
        return -1;
    return std::chrono::duration<double>(g_app->paintedAt - t0).count();
}

// The history's work in the background (a point's backup file being
// written, memory being let go or laid out for the next edit) is let
// finish, as a user's pause between two commands would; not timed.
inline void Settle(TMainForm* form)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (form->BmpManager)
        form->BmpManager->WaitForSpills();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The events of a main window just shown, until its start-up has finished
// (at most 30 s); whether it has.
inline bool WaitForStartup()
{
    QElapsedTimer waited;
    waited.start();
    while (!StartupFinished && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return StartupFinished;
}

inline double Seconds(const std::function<void()>& work)
{
    const Clock::time_point t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace benchsupport
