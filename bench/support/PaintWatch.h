#pragma once

// The user's wait for a command's result on the screen: a watch that sees
// every event of the application, so a benchmark can stop its clock at the
// end of the main window's last repaint that shows the changed picture, and
// start it at the click on a dialog's OK.
#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/support/Compare.h"
#include "bench/support/Median.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace benchsupport {

using Clock = std::chrono::steady_clock;

// Sees every event of the application (an event filter on it, so any
// application can carry it, a test's too): the view's paints and the
// window's repaints that contain one. The wait ends at the end of the last
// of those repaints: a dialog taken down over the window has the window
// repaint what it uncovered, and a view repainted again (its focus come
// back, a second update) shows the result only then; the user waits for
// all of that.
class TPaintWatch : public QObject {
public:
    QWidget* viewport = nullptr;
    QWidget* window = nullptr;
    bool armed = false;
    bool changed = false;      // the view was told its picture changed since the watch was armed
    int earlyPaints = 0;       // view paints of the picture before that
    bool viewPainted = false;  // within the repaint being handled
    bool done = false;         // a repaint of the window has shown the changed picture
    int repaints = 0;          // repaints of the window that painted the view, since the change
    Clock::time_point paintedAt;  // the end of the last of them
    // A command that leaves the picture as it was (a save) ends at the
    // window's last repaint, whatever that repaint showed.
    bool anyRepaint = false;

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
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!armed || !window)
            return false;
        const QEvent::Type type = event->type();
        // Only a paint of the changed picture counts: a repaint while the
        // command still works (its wait notice waiting to be mapped) shows
        // the picture before it.
        if (receiver == viewport && type == QEvent::Paint) {
            if (changed)
                viewPainted = true;
            else
                ++earlyPaints;
            return false;
        }
        // The window's repaint (its UpdateRequest, or the expose of what a
        // dialog uncovered) is handled here, so the clock can stop at its
        // end: the view painted and the backing store flushed to the server.
        const bool ofWindow = receiver == window || (window->windowHandle() && receiver == window->windowHandle());
        if (!ofWindow || (type != QEvent::UpdateRequest && type != QEvent::Expose))
            return false;
        viewPainted = false;
        receiver->event(event);
        // After the result was painted, an expose (the part a dialog left
        // uncovered, shown from the backing store) is still a repaint the
        // user waits for; a repaint of other widgets alone (a blinking
        // cursor) is not.
        if (viewPainted || anyRepaint || (done && type == QEvent::Expose)) {
            paintedAt = Clock::now();
            done = true;
            ++repaints;
        }
        viewPainted = false;
        return true;
    }
};

inline TPaintWatch* g_watch = nullptr;

// An application whose events the watch sees; the watch of the run
// (g_watch) while it lives.
class PaintWatchingApplication : public QApplication {
public:
    PaintWatchingApplication(int& argc, char** argv) : QApplication(argc, argv) { g_watch = &watch; }
    ~PaintWatchingApplication() override { g_watch = nullptr; }
    TPaintWatch watch;
};
// Where a command starts the clock itself (the click on a dialog's OK
// inside the command), it sets this and arms the watch.
inline Clock::time_point g_startedAt;

// Handles the events that come within `ms` milliseconds, sleeping while
// none come, as the program's own event loop does. (processEvents with a
// time limit never sleeps: it returns at once when nothing is queued, and a
// loop around it keeps a core busy, on one core taking it from the X
// server and the program's workers the wait is timing.)
inline void WaitForEvents(int ms)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// How long the window stays without a repaint of the view before the wait
// counts as over: the repaints a command's end brings (the dialog's
// uncovered part, a second update) come within this.
constexpr int kQuietMs = 300;

// The events until no repaint the watch counts has followed for `quietMs`.
inline void WaitForQuiet(const TPaintWatch& w, int quietMs)
{
    for (;;) {
        const Clock::time_point last = w.paintedAt;
        QElapsedTimer quiet;
        quiet.start();
        while (w.paintedAt == last && quiet.elapsed() < quietMs)
            WaitForEvents(5);
        if (w.paintedAt == last)
            break;
    }
}

// Runs `command`, then the event loop until the view has been painted in a
// repaint of the window that started after the command began, and on until
// no repaint of the view follows for `quietMs`; the seconds from the
// command's start to the end of the last such repaint, or -1 after 30 s.
// With `startsItself` the command arms the watch and sets g_startedAt (the
// click on a dialog's OK).
inline double TimeToPainted(const std::function<void()>& command, bool startsItself = false, int quietMs = kQuietMs)
{
    // Nothing of an earlier command is left to paint.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    TPaintWatch& w = *g_watch;
    w.viewPainted = false;
    w.changed = false;
    w.done = false;
    w.repaints = 0;
    g_startedAt = Clock::now();
    w.armed = !startsItself;
    command();
    const Clock::time_point t0 = g_startedAt;
    QElapsedTimer waited;
    waited.start();
    while (!w.done && waited.elapsed() < 30000)
        WaitForEvents(5);
    if (!w.done) {
        w.armed = false;
        return -1;
    }
    WaitForQuiet(w, quietMs);
    w.armed = false;
    return std::chrono::duration<double>(w.paintedAt - t0).count();
}

// Runs `command`, which leaves the picture as it was (a save): the seconds
// from its start to the end of the main window's last repaint after it (or
// to the command's return when nothing was repainted after it), once no
// repaint has followed for `quietMs`. With `startsItself` the command arms
// the watch and sets g_startedAt (the click on a dialog's OK).
inline double TimeToLastRepaint(const std::function<void()>& command, bool startsItself = false,
                                int quietMs = kQuietMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    TPaintWatch& w = *g_watch;
    w.anyRepaint = true;
    w.repaints = 0;
    w.paintedAt = Clock::time_point();
    g_startedAt = Clock::now();
    w.armed = !startsItself;
    command();
    const Clock::time_point returned = Clock::now();
    WaitForQuiet(w, quietMs);
    w.armed = false;
    w.anyRepaint = false;
    return std::chrono::duration<double>(std::max(returned, w.paintedAt) - g_startedAt).count();
}

// Whether the window answers while a command works: a timer of the
// window's thread due every kTickMs from Start on. Longest() is the longest
// the window left it waiting between g_startedAt (the command's start) and
// `end`, the gaps from the start to its first run and from its last run to
// the end included; `onTick` (optional) runs at each of its runs. Each run
// also notes the window thread's time on a core and waiting for one
// (/proc/thread-self/schedstat), so a long wait tells whether the thread
// was working or the machine gave it no core.
class TAnswerProbe {
public:
    static constexpr int kTickMs = 10;
    std::function<void()> onTick;

    // The longest wait: its length and its start (seconds from g_startedAt),
    // and within it the window thread's seconds on a core and waiting for
    // one (from Start's note for a wait from the start, to Stop's for one
    // to the end; negative when the system does not say).
    struct TGap {
        double seconds = 0;
        double from = 0;
        double ran = -1;
        double queued = -1;
        std::string blockedIn;  // where the kernel held the thread most of it (its wchan), if anywhere
    };

    TAnswerProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_ticks.push_back(Sample());
            if (onTick)
                onTick();
        });
    }
    void Start()
    {
        m_ticks.clear();
        m_start = Sample();
        m_timer.start();
        // Where the window's thread sleeps, seen from a thread of its own
        // every 5 ms: a wait in the kernel is told from an idle event loop.
        m_wchans.clear();
        m_sampling = true;
        const std::string path = "/proc/self/task/" + std::to_string(gettid()) + "/wchan";
        m_sampler = std::thread([this, path] {
            while (m_sampling) {
                char where[128] = "";
                if (std::FILE* f = std::fopen(path.c_str(), "r")) {
                    const size_t n = std::fread(where, 1, sizeof where - 1, f);
                    where[n] = 0;
                    std::fclose(f);
                }
                {
                    const std::lock_guard lock(m_wchanLock);
                    m_wchans.push_back({Clock::now(), where});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void Stop()
    {
        m_timer.stop();
        m_stop = Sample();
        m_sampling = false;
        if (m_sampler.joinable())
            m_sampler.join();
    }
    ~TAnswerProbe() { Stop(); }
    // The thread's times around the first and the last wait are taken at
    // Start and Stop.
    TGap Longest(Clock::time_point end) const
    {
        TGap longest;
        const TTick* last = nullptr;
        const auto gap = [&](Clock::time_point t, const TTick& to) {
            const Clock::time_point from = last ? last->at : g_startedAt;
            const double d = std::chrono::duration<double>(t - from).count();
            if (d <= longest.seconds)
                return;
            const TTick& before = last ? *last : m_start;
            longest = {d, std::chrono::duration<double>(from - g_startedAt).count(), to.ran - before.ran,
                       to.queued - before.queued};
        };
        for (const TTick& t : m_ticks) {
            if (t.at <= g_startedAt || t.at > end)
                continue;
            gap(t.at, t);
            last = &t;
        }
        gap(end, m_stop);
        // The wait the thread was seen in most within the longest gap.
        const Clock::time_point from = g_startedAt + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(longest.from));
        const Clock::time_point to = from + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(longest.seconds));
        std::map<std::string, int> seen;
        for (const auto& [at, where] : m_wchans)
            if (at > from && at < to)
                ++seen[where];
        int most = 0;
        for (const auto& [where, count] : seen)
            if (count > most) {
                most = count;
                longest.blockedIn = where + " (" + std::to_string(count) + " of " + std::to_string(int(
                    std::chrono::duration<double>(to - from).count() * 200)) + " looks)";
            }
        return longest;
    }

private:
    struct TTick {
        Clock::time_point at;
        double ran = -1;
        double queued = -1;
    };
    // Now, with the window thread's seconds on a core and waiting for one.
    static TTick Sample()
    {
        TTick tick{Clock::now()};
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long ran = 0, queued = 0;
            if (std::fscanf(f, "%llu %llu", &ran, &queued) == 2) {
                tick.ran = double(ran) * 1e-9;
                tick.queued = double(queued) * 1e-9;
            }
            std::fclose(f);
        }
        return tick;
    }
    QTimer m_timer;
    std::vector<TTick> m_ticks;
    TTick m_start;
    TTick m_stop;
    std::thread m_sampler;
    std::atomic<bool> m_sampling{false};
    std::mutex m_wchanLock;
    std::vector<std::pair<Clock::time_point, std::string>> m_wchans;
};

// How long the window may leave the user's input waiting while it works.
constexpr double kAnswerBoundSeconds = 0.2;

// Says a long wait of the window (`gap`) within a command's `wait` seconds.
inline std::string GapText(const TAnswerProbe::TGap& gap, double wait)
{
    char text[256];
    int n = std::snprintf(text, sizeof text, "the window left the timer waiting %.0f ms from %.0f ms after the start "
                          "(the whole wait %.0f ms)", gap.seconds * 1e3, gap.from * 1e3, wait * 1e3);
    if (gap.ran >= 0 && gap.queued >= 0 && n > 0 && size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - size_t(n), "; its thread ran %.0f ms of it and waited %.0f ms for a core",
                      gap.ran * 1e3, gap.queued * 1e3);
    std::string said = text;
    if (!gap.blockedIn.empty())
        said += ", seen most in " + gap.blockedIn;
    return said;
}

// Runs `dialog` as the user does (its exec(), the window shown on the
// screen): once it is shown, `setUp` changes its settings, their preview is
// let paint, and the clock starts at the click on `ok` (press and release),
// which takes the dialog down; returns what exec() returned.
inline int ClickOkWhenShown(QDialog& dialog, QAbstractButton* ok, const std::function<void()>& setUp)
{
    QTimer::singleShot(0, &dialog, [&dialog, ok, setUp] {
        QElapsedTimer waited;
        waited.start();
        while (!(dialog.windowHandle() && dialog.windowHandle()->isExposed()) && waited.elapsed() < 10000)
            WaitForEvents(10);
        if (setUp)
            setUp();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        g_startedAt = Clock::now();
        g_watch->armed = true;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    return dialog.exec();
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

// Prints the spread of a row's runs, both sides.
inline void PrintSpread(const std::string& work, const std::vector<double>& ours, const std::vector<double>& theirs)
{
    std::printf("  %s: ours %.1f-%.1f ms, reference %.1f-%.1f ms over %zu runs\n", work.c_str(),
                *std::min_element(ours.begin(), ours.end()) * 1e3, *std::max_element(ours.begin(), ours.end()) * 1e3,
                *std::min_element(theirs.begin(), theirs.end()) * 1e3,
                *std::max_element(theirs.begin(), theirs.end()) * 1e3, ours.size());
}

// The program's main window as the waits' benchmarks time it: the build's
// program folder, the window shown at 1366 x 768 (the private X server's
// screen) and started up, the watch on its view; nullptr when its start-up
// does not finish.
inline std::unique_ptr<TMainForm> ShowMainWindow(TPaintWatch& watch)
{
    UseProgramFolder();
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->resize(1366, 768);
    if (!WaitForStartup())
        return nullptr;
    watch.Watch(form->ImgView);
    return form;
}

// The command bound to the menu item `name`; says so when there is none.
inline QAction* MenuCommand(TMainForm* form, const char* name)
{
    QAction* action = form->Command(QString::fromLatin1(name));
    if (!action)
        std::fprintf(stderr, "no menu command %s\n", name);
    return action;
}

}  // namespace benchsupport
