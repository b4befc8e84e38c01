// Loaded into a started program (LD_PRELOAD) by the start benchmark: after
// the first paint of a main window it writes "painted <ns>" to the descriptor
// named by QV_BENCH_PAINTED_FD (<ns>: CLOCK_MONOTONIC when that paint drew
// its last widget), and ends the event loop (without asking the windows to
// close: one may refuse mid-start). The
// same probe goes into the program and into the minimal window it is
// compared with, so both are timed to the same moment.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

namespace {

long long MonotonicNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

class PaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_reported || event->type() != QEvent::Paint || !watched->isWidgetType() ||
            !qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window()))
            return false;
        // Each widget of the first paint pass is painted in turn: the last
        // one's paint marks the window drawn. The pass may run inside other
        // work (a repaint asked for mid-start), so the moment is taken here
        // and said once the event loop runs again.
        m_last = MonotonicNanoseconds();
        if (!m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [this] {
                m_reported = true;
                const char* fd = std::getenv("QV_BENCH_PAINTED_FD");
                const std::string line = "painted " + std::to_string(m_last) + "\n";
                if (fd && ::write(std::atoi(fd), line.data(), line.size()) < 0)
                    std::_Exit(3);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
    bool m_reported = false;
    long long m_last = 0;
};

void InstallPaintProbe()
{
    qApp->installEventFilter(new PaintProbe(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPaintProbe)
