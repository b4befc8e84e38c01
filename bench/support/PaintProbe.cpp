// Loaded into a started program (LD_PRELOAD) by the start benchmark: at the
// first paint of a main window it writes one line to the descriptor named by
// QV_BENCH_PAINTED_FD, and ends the event loop once that paint is done
// (without asking the windows to close: one may refuse mid-start). The
// same probe goes into the program and into the minimal window it is
// compared with, so both are timed to the same moment.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>

#include <unistd.h>

namespace {

class PaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (qobject_cast<QMainWindow*>(window)) {
                m_seen = true;
                // The paint this event starts is drawn and flushed before a
                // zero-time timer runs.
                QTimer::singleShot(0, qApp, [] {
                    const char* fd = std::getenv("QV_BENCH_PAINTED_FD");
                    if (fd && ::write(std::atoi(fd), "painted\n", 8) < 0)
                        std::_Exit(3);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void InstallPaintProbe()
{
    qApp->installEventFilter(new PaintProbe(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPaintProbe)
