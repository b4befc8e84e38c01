// What the user waits for: a command timed from its start until its result
// is painted in the main window, on an X server (scripts/bench starts a
// private Xvfb with a window manager for this program; the window is the
// program's own, shown as the program shows it). All usable cores, against
// the routine the command waits on, on the same threads:
//   open    TMainForm::OpenNewFile (what Enter in the open dialog runs) to
//           the photo painted, against libjpeg-turbo reading and decoding
//           the same file into 32-bit pixels (it has no threads);
//   blur    the "Размытие" menu item's action to the blurred photo painted,
//           the history commit included, against the blur it runs
//           (GaussianBlurBitmap32 radius 2) on a picture of its own;
//   undo    the "Отменить" menu item's action to the photo painted again,
//           against the view's reduction of the whole picture to the scale
//           it is shown at (ReduceBitmapBox), which every repaint after a
//           change of the picture waits on.
// "Painted" is the end of the main window's repaint (the view's paint and
// the flush of the window's backing store to the X server) that follows the
// command. The photo is the camera-like 24 MP JPEG of the other benchmarks.
// Each side runs nine times, alternately; the medians are compared (a run
// another process on the machine delayed does not move them).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace benchsupport;

// Sees every event: the view's paints and the window's repaints that
// contain one.
class PaintWatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* viewport = nullptr;
    QWidget* window = nullptr;
    bool armed = false;
    bool viewPainted = false;  // within the repaint being handled
    bool done = false;
    Clock::time_point paintedAt;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (armed && receiver == viewport && type == QEvent::Paint)
            viewPainted = true;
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

PaintWatchingApplication* g_app = nullptr;
TMainForm* g_form = nullptr;
QString g_jpeg;

// Runs `command`, then the event loop until the view has been painted in a
// repaint of the window that started after the command began; the seconds
// from the command's start to the end of that repaint, or -1 after 30 s.
double TimeToPainted(const std::function<void()>& command)
{
    // Nothing of an earlier command is left to paint.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    g_app->viewPainted = false;
    g_app->done = false;
    const Clock::time_point t0 = Clock::now();
    g_app->armed = true;
    command();
    QElapsedTimer waited;
    waited.start();
    while (!g_app->done && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    g_app->armed = false;
    if (!g_app->done)
        return -1;
    return std::chrono::duration<double>(g_app->paintedAt - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Seconds(const std::function<void()>& work)
{
    const Clock::time_point t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Nine timed runs of each side, alternately, after one untimed run each;
// `between` runs untimed before every run of ours. Prints the medians.
bool CompareMedians(const char* work, const std::function<void()>& between, const std::function<void()>& command,
                    const char* reference, const std::function<void()>& theirs, double target)
{
    constexpr int kRuns = 9;
    std::vector<double> ours, other;
    for (int i = 0; i <= kRuns; ++i) {
        if (between)
            between();
        const double s = TimeToPainted(command);
        if (s < 0) {
            std::fprintf(stderr, "%s: the result was never painted\n", work);
            return false;
        }
        const double r = Seconds(theirs);
        if (i > 0) {
            ours.push_back(s);
            other.push_back(r);
        }
    }
    PrintResult(work, qv::ParallelThreadCount(), Median(ours), reference, Median(other), target);
    std::printf("  %s: ours %.1f-%.1f ms, reference %.1f-%.1f ms over %d runs\n", work,
                *std::min_element(ours.begin(), ours.end()) * 1e3, *std::max_element(ours.begin(), ours.end()) * 1e3,
                *std::min_element(other.begin(), other.end()) * 1e3,
                *std::max_element(other.begin(), other.end()) * 1e3, kRuns);
    return true;
}

QAction* MenuCommand(const char* name)
{
    QAction* action = g_form->Command(QString::fromLatin1(name));
    if (!action)
        std::fprintf(stderr, "no menu command %s\n", name);
    return action;
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    PaintWatchingApplication app(argc, argv);
    g_app = &app;
    g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
    if (!WriteCameraLikeJpeg(g_jpeg))
        return 3;
    UseProgramFolder();
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    auto form = std::make_unique<TMainForm>();
    form->show();
    {
        QElapsedTimer waited;
        waited.start();
        while (!StartupFinished && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        if (!StartupFinished)
            return 4;
    }
    g_form = form.get();
    app.viewport = form->ImgView->viewport();
    app.window = form->window();
    // All usable cores, as the program runs (start-up applied the settings).
    qv::SetParallelThreadCount(AllCores());
    std::printf("platform: %s, main window %d x %d, view %d x %d, %d threads\n",
                qPrintable(QGuiApplication::platformName()), form->width(), form->height(), app.viewport->width(),
                app.viewport->height(), qv::ParallelThreadCount());

    const auto open = [] {
        ImageModified = false;
        g_form->OpenNewFile(g_jpeg);
    };
    open();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    if (!g_form->HasPicture()) {
        std::fprintf(stderr, "the photo did not open\n");
        return 5;
    }
    const TBitmap32& shown = g_form->ImgView->Bitmap();
    const size_t bytes = size_t(shown.Width()) * size_t(shown.Height()) * 4;
    std::printf("photo: %d x %d, %.1f MB JPEG, shown at %.0f %% in a view of %d x %d\n", shown.Width(),
                shown.Height(), double(QFile(g_jpeg).size()) / 1048576.0, g_form->ImgView->Scale() * 100.0,
                app.viewport->width(), app.viewport->height());

    bool ok = true;
    {
        QByteArray fileBytes;
        std::unique_ptr<uint8_t[]> decoded(new uint8_t[bytes]);
        std::memset(decoded.get(), 0, bytes);
        ok &= CompareMedians(
            "open to the painted photo (OpenNewFile)", nullptr, open,
            "libjpeg-turbo: read the file, decode to BGRA",
            [&] {
                ReadWholeFile(g_jpeg, fileBytes, 1LL << 30, nullptr);
                JpegDecodeBgra(fileBytes, decoded.get(), bytes);
            },
            1.2);
    }

    QAction* blur = MenuCommand("N156");
    QAction* undo = MenuCommand("N2_UndoM");
    if (!blur || !undo)
        return 6;
    {
        open();
        TBitmap32 own = g_form->ImgView->Bitmap();
        own.Bits();  // a picture of its own, as the command's is once it writes
        // Each blur starts from the opened photo: the one before is undone.
        bool first = true;
        ok &= CompareMedians(
            "\"Размытие\" to the painted result, history commit included",
            [&] {
                if (!first)
                    undo->trigger();
                first = false;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            },
            [&] { blur->trigger(); }, "GaussianBlurBitmap32 radius 2, same threads",
            [&] { GaussianBlurBitmap32(own, 2); }, 2.0);
    }
    {
        // An undo hands the view a picture the history holds; what it waits
        // on is the view's reduced copy of the whole picture, made again for
        // the repaint.
        const TBitmap32 photo = g_form->ImgView->Bitmap();
        const int factor = g_form->ImgView->ReductionFactor();
        TBitmap32 reduced;
        ReduceBitmapBox(photo, factor, reduced);
        ok &= CompareMedians(
            "\"Отменить\" to the painted photo",
            [&] {
                blur->trigger();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            },
            [&] { undo->trigger(); }, "ReduceBitmapBox of the picture for the view, same threads",
            [&] { ReduceBitmapBox(photo, factor, reduced); }, 2.0);
    }
    g_form = nullptr;
    ImageModified = false;
    form.reset();
    return ok ? 0 : 7;
}
