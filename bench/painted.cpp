// What the user waits for: a command timed from its start until its result
// is painted in the main window, on an X server (scripts/bench starts a
// private Xvfb with a window manager for this program; the window is the
// program's own at 1366 x 768, the screen's size). All usable cores, against
// the routine the command waits on, on the same threads:
//   open    TMainForm::OpenNewFile (what Enter in the open dialog runs) to
//           the photo painted, against libjpeg-turbo reading and decoding
//           the same file into 32-bit pixels (it has no threads);
//   blur    the "Размытие" menu item's action to the blurred photo painted,
//           the history commit included, against the blur it runs
//           (GaussianBlurBitmap32 radius 2) on a picture of its own: each
//           blur after an undo, then blur after blur on a photo just opened,
//           its first 8 commands (the history filling, every point kept in
//           memory) apart from the 8 after them (points leaving for their
//           backup files);
//   levels  the click on the "Уровни" dialog's OK (the dialog shown, then
//           taken down by the click) to the mapped photo painted, the
//           history commit included, against the lookup the commit runs
//           (map_through_lut) into memory in use plus one repaint (the view
//           told its picture changed, to that picture painted again: the
//           reduction and the paint every changed picture costs), on the
//           same threads; nothing is subtracted from the user's wait;
//   undo    the "Отменить" menu item's action to the photo painted again,
//           against the view's reduction of the whole picture to the scale
//           it is shown at (ReduceBitmapBox), which every repaint after a
//           change of the picture waits on.
// "Painted" is the end of the main window's last repaint (the view's paint
// and the flush of the window's backing store to the X server) that follows
// the command. The photo is the camera-like 24 MP JPEG of the other benchmarks.
// Each side runs nine times, alternately; the medians are compared (a run
// another process on the machine delayed does not move them).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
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
#include "bench/support/PaintWatch.h"
#include "bench/support/JpegReference.h"
#include "corrections/levels/GimpLut.h"
#include "corrections/levels/LevelsOps.h"
#include "corrections/levels/MainFormLevels.h"
#include "corrections/levels/TLevelsMod.h"
#include "document/history/BmpManager.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace {

using namespace benchsupport;

TMainForm* g_form = nullptr;
QString g_jpeg;


// Repaints of the picture as it was before the command, while the command
// still worked: not its result, so not what the row times.
void ReportEarlyPaints(const char* work)
{
    if (g_watch->earlyPaints)
        std::printf("  %s: %d repaints of the picture before the change were not counted\n", work,
                    g_watch->earlyPaints);
    g_watch->earlyPaints = 0;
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
    PrintSpread(work, ours, other);
    ReportEarlyPaints(work);
    return true;
}

QAction* MenuCommand(const char* name) { return benchsupport::MenuCommand(g_form, name); }

}  // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    PaintWatchingApplication app(argc, argv);
    g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
    if (!WriteCameraLikeJpeg(g_jpeg))
        return 3;
    // The window at the size of the screen users have most (the private
    // X server's), as in the other waits.
    std::unique_ptr<TMainForm> form = ShowMainWindow(app.watch);
    if (!form)
        return 4;
    g_form = form.get();
    // All usable cores, as the program runs (start-up applied the settings).
    qv::SetParallelThreadCount(AllCores());
    std::printf("platform: %s, main window %d x %d, view %d x %d, %d threads\n",
                qPrintable(QGuiApplication::platformName()), form->width(), form->height(), app.watch.viewport->width(),
                app.watch.viewport->height(), qv::ParallelThreadCount());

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
                app.watch.viewport->width(), app.watch.viewport->height());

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
        // Blur after blur on the photo just opened: the first 8 commands add
        // points the history keeps in memory (its in-memory limit takes about
        // 8 points of this size), the 8 after them send points to their
        // backup files. Three rounds, each from the photo opened again (a
        // new history); before each run of either side the history's
        // background work is let finish.
        constexpr int kRounds = 3;
        constexpr int kFilling = 8;
        TBitmap32 own = g_form->ImgView->Bitmap();
        own.Bits();
        std::vector<double> filling, after, referenceFilling, referenceAfter;
        std::vector<std::vector<double>> byCommand(2 * kFilling);
        for (int round = 0; round < kRounds && ok; ++round) {
            open();
            for (int i = 0; i < 2 * kFilling; ++i) {
                Settle(g_form);
                const double r = Seconds([&] { GaussianBlurBitmap32(own, 2); });
                Settle(g_form);
                const double s = TimeToPainted([&] { blur->trigger(); });
                if (s < 0) {
                    std::fprintf(stderr, "blur %d: the result was never painted\n", i + 1);
                    ok = false;
                    break;
                }
                (i < kFilling ? filling : after).push_back(s);
                (i < kFilling ? referenceFilling : referenceAfter).push_back(r);
                byCommand[size_t(i)].push_back(s);
            }
        }
        if (ok) {
            const char* workFilling = "\"Размытие\" to the painted result, commands 1-8 after an open (history filling)";
            const char* workAfter = "\"Размытие\" to the painted result, commands 9-16 after an open (points to disk)";
            PrintResult(workFilling, qv::ParallelThreadCount(), Median(filling),
                        "GaussianBlurBitmap32 radius 2, same threads", Median(referenceFilling), 2.0);
            PrintSpread(workFilling, filling, referenceFilling);
            PrintResult(workAfter, qv::ParallelThreadCount(), Median(after),
                        "GaussianBlurBitmap32 radius 2, same threads", Median(referenceAfter), 2.0);
            PrintSpread(workAfter, after, referenceAfter);
            ReportEarlyPaints("\"Размытие\", commands 1-16");
            std::printf("  median by command after the open:");
            double slowest = 0;
            for (size_t i = 0; i < byCommand.size(); ++i) {
                std::printf(" %zu: %.0f", i + 1, Median(byCommand[i]) * 1e3);
                if (i < size_t(kFilling))
                    slowest = std::max(slowest, Median(byCommand[i]));
            }
            std::printf(" ms\n  slowest of commands 1-8 (its median) against the blur: ratio %.2f\n",
                        slowest / Median(referenceFilling));
        }
    }
    {
        // "Уровни": the dialog's settings changed (the preview shown on the
        // screen-sized copy and painted), then OK clicked. The hook runs
        // the dialog itself; the clock starts at the click.
        // Runs one after another on the photo just opened, so the history
        // fills as a user's would.
        TLevels levels[2];
        levels[0].low_input[0] = 8;
        levels[0].high_input[0] = 250;
        levels[1].low_input[0] = 3;
        levels[1].high_input[0] = 240;
        int which = 0;
        LevelsDialogShowHook() = [&](TLevelsMod& dialog) {
            return ClickOkWhenShown(dialog, dialog.btbtnOK, [&] {
                const TLevels& l = levels[which];
                dialog.updwnLevelsLowInput->setValue(l.low_input[0]);
                dialog.updwnLevelsHighInput->setValue(l.high_input[0]);
            });
        };
        QAction* levelsCommand = MenuCommand("N140");
        if (!levelsCommand)
            return 6;
        const TBitmap32 photo = g_form->OpenedBitmap;
        TBitmap32 into(photo.Width(), photo.Height());
        into.Bits();
        constexpr int kRounds = 5;
        constexpr int kCommands = 8;
        std::vector<double> ours, floor, reference;
        for (int round = 0; round < kRounds && ok; ++round) {
            open();
            for (int i = 0; i < kCommands; ++i) {
                Settle(g_form);
                const TGimpLut lut = LevelsLut(levels[which]);
                const double r = Seconds([&] { map_through_lut(lut, photo, into); });
                Settle(g_form);
                const double f = TimeToPainted([] { g_form->ImgView->Changed(); });
                Settle(g_form);
                const double s = TimeToPainted([&] { levelsCommand->trigger(); }, true);
                if (s < 0 || f < 0) {
                    std::fprintf(stderr, "levels %d: the result was never painted\n", i + 1);
                    ok = false;
                    break;
                }
                ours.push_back(s);
                floor.push_back(f);
                reference.push_back(r + f);
                which ^= 1;
            }
        }
        LevelsDialogShowHook() = nullptr;
        if (ok) {
            const char* work = "\"Уровни\" OK to the painted result, history commit included";
            PrintResult(work, qv::ParallelThreadCount(), Median(ours),
                        "map_through_lut of the picture into memory in use and one repaint, same threads",
                        Median(reference), 2.0);
            std::printf("  %s: whole %.1f ms (%.1f-%.1f), repaint %.1f ms (%.1f-%.1f), lookup and repaint %.1f-%.1f ms, "
                        "%zu runs\n",
                        work, Median(ours) * 1e3, *std::min_element(ours.begin(), ours.end()) * 1e3,
                        *std::max_element(ours.begin(), ours.end()) * 1e3, Median(floor) * 1e3,
                        *std::min_element(floor.begin(), floor.end()) * 1e3,
                        *std::max_element(floor.begin(), floor.end()) * 1e3,
                        *std::min_element(reference.begin(), reference.end()) * 1e3,
                        *std::max_element(reference.begin(), reference.end()) * 1e3, ours.size());
            ReportEarlyPaints(work);
        }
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
