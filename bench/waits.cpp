// The waits of everyday commands, as the user has them: from the command's
// start (its menu action triggered, or the click on a dialog's OK, the
// dialog shown by the command as the user has it and taken down by the
// click) to the end of the main window's last repaint that shows the result
// (the part the dialog uncovered included), nothing subtracted, on
// an X server (scripts/bench starts a private Xvfb of 1366 x 768 with a
// window manager for this program) with the main window at 1366 x 768 and
// the camera-like 24 MP photo open:
//   "Резкость"      against SharpenBitmap24 (the command's filter);
//   "На 90 вправо"  against the turn the command runs (RotateFixedReducing:
//                   with it the view's reduced copy at the factor the
//                   upright photo is fitted at) plus one repaint of the
//                   turned picture with that copy (as for "Кривые", a
//                   repaint is counted: the turn takes less time than the
//                   window's repaint that any command's result waits for,
//                   so against the turn alone the row would time the
//                   repaint);
//   resize to 1/2   "Изменение размера", the width halved with the
//                   proportions kept, OK; against ResizePicture with the
//                   dialog's filter;
//   "Кривые" OK     a curve with its middle lifted, OK; against the lookup
//                   the commit runs (map_through_lut into memory in use)
//                   plus one repaint of a changed picture.
// One repaint of a changed picture: the view told its picture changed, to
// that picture painted (its reduced copy made again from the whole picture).
// Both sides run on all usable cores, as the program runs (start-up applies
// them). Each command runs nine times after one untimed run, each after an
// undo to the opened photo, alternately with its routine; medians.
// The first command after start is the same command run first in a fresh
// process (this program started again with --first=NAME PHOTO): the window
// shown, the photo opened and painted, half a second for the user's hand to
// reach the menu (the pointer moved over the window to the menu bar), then
// the command; against its routine timed afterwards in that process (after
// one untimed run). Nine processes for each command; medians.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSpinBox>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/PaintWatch.h"
#include "corrections/curves/CurvesOps.h"
#include "corrections/curves/MainFormCurves.h"
#include "corrections/curves/TCurvesMod.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/levels/GimpLut.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/resize/ResizeOps.h"
#include "corrections/resize/TRasm.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace {

using namespace benchsupport;

TMainForm* g_form = nullptr;
QString g_jpeg;

// Events for `ms` milliseconds, as the program has them while the user
// moves the mouse.
void Idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        WaitForEvents(10);
}

// The user's hand reaching the menu bar for `ms` milliseconds: the X
// server's pointer moved in steps from the middle of the window to its
// menu bar (the server sends the window the motion, as for a mouse).
void ReachForTheMenu(int ms)
{
    constexpr int kSteps = 10;
    const QPoint from = g_form->mapToGlobal(g_form->rect().center());
    const QPoint to = g_form->mapToGlobal(QPoint(40, 10));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i <= kSteps; ++i) {
        QCursor::setPos(from + (to - from) * i / kSteps);
        Idle(std::max(0, ms * (i + 1) / (kSteps + 1) - int(t.elapsed())));
    }
}

// One repaint of a changed picture (seconds), the history's work let finish first.
double RepaintOfAChangedPicture()
{
    Settle(g_form);
    return TimeToPainted([] { g_form->ImgView->Changed(); });
}

// One repaint of a changed picture whose reduced copy is made already (as
// the turn makes it): the view told its picture changed and given its copy,
// to that picture painted.
double RepaintWithItsReducedCopy()
{
    Settle(g_form);
    TImgView32* view = g_form->ImgView;
    return TimeToPainted([view] {
        int factor = 0;
        TBitmap32 reduced = view->TakeReducedCopy(factor);
        view->Changed();
        view->OfferReducedCopy(std::move(reduced), factor);
    });
}

QAction* MenuCommand(const char* name) { return benchsupport::MenuCommand(g_form, name); }

// One command of the table: how the user runs it, and the routine it runs.
struct TWait {
    const char* key;   // --first=KEY
    const char* work;  // the row's name
    const char* reference;
    std::function<double()> command;  // one run, to the painted result (seconds, -1: never painted)
    std::function<double()> routine;  // one run of the routine (seconds)
};

// Both sides alternately after one untimed run each; each run of the
// command from the opened photo (the one before undone, untimed).
bool RunRow(const TWait& w, QAction* undo, std::vector<double>& ours, std::vector<double>& theirs)
{
    constexpr int kRuns = 9;
    for (int i = 0; i <= kRuns; ++i) {
        Settle(g_form);
        const double r = w.routine();
        Settle(g_form);
        const double s = w.command();
        if (s < 0) {
            std::fprintf(stderr, "%s: the result was never painted\n", w.work);
            return false;
        }
        undo->trigger();
        if (i > 0) {
            ours.push_back(s);
            theirs.push_back(r);
        }
    }
    return true;
}

void PrintRow(const std::string& work, const char* reference, const std::vector<double>& ours,
              const std::vector<double>& theirs)
{
    PrintResult(work, qv::ParallelThreadCount(), Median(ours), reference, Median(theirs), 2.0);
    PrintSpread(work, ours, theirs);
}

// The main window at 1366 x 768 with the photo open and painted; the
// table of commands. Returns an exit code other than 0 on failure.
int SetUp(std::unique_ptr<TMainForm>& form, std::vector<TWait>& waits, TBitmap32& photo)
{
    form = ShowMainWindow(*g_watch);
    if (!form)
        return 4;
    g_form = form.get();
    qv::SetParallelThreadCount(AllCores());

    ImageModified = false;
    if (TimeToPainted([] { g_form->OpenNewFile(g_jpeg); }) < 0 || !g_form->HasPicture()) {
        std::fprintf(stderr, "the photo did not open\n");
        return 5;
    }
    photo = g_form->ImgView->Bitmap();

    QAction* sharpen = MenuCommand("N155");
    QAction* rotate = MenuCommand("N903");
    QAction* resize = MenuCommand("N89");
    QAction* curves = MenuCommand("N141");
    if (!sharpen || !rotate || !resize || !curves)
        return 6;

    // The routines work on pictures of their own, as the commands' are
    // once they write; the photo stays as opened. Made at the routine's
    // first run: made before a first command, it would take the memory the
    // program lays out for that command.
    auto own = std::make_shared<TBitmap32>();
    const auto ownCopy = [own, photo] {
        if (own->Empty()) {
            *own = photo;
            own->Bits();
        }
        return own;
    };
    waits.push_back({"sharpen", "\"Резкость\" to the painted result", "SharpenBitmap24 3, same threads",
                     [sharpen] { return TimeToPainted([sharpen] { sharpen->trigger(); }); },
                     [ownCopy] {
                         TBitmap32& p = *ownCopy();
                         return Seconds([&] { SharpenBitmap24(p, 3); });
                     }});
    waits.push_back({"rotate", "\"На 90 вправо\" to the painted result",
                     "RotateFixedReducing 90 at the fitted factor plus one repaint with that copy, same threads",
                     [rotate] { return TimeToPainted([rotate] { rotate->trigger(); }); },
                     [ownCopy] {
                         TBitmap32& p = *ownCopy();
                         TImgView32* view = g_form->ImgView;
                         // The factor the command works out for the turned picture.
                         const int factor = TImgView32::ReductionFactorAt(
                             g_form->FitZoom(p.Height(), p.Width(), view->contentsRect().size()) / 100.0);
                         TBitmap32 reduced;
                         const double turn = Seconds([&] { RotateFixedReducing(p, 90, factor, reduced); });
                         return turn + RepaintWithItsReducedCopy();
                     }});

    // The dialog shown, the width halved (proportions kept), OK clicked.
    auto filter = std::make_shared<int>(-1);
    SetRasmModalHook([filter](TRasm& dialog) {
        return ClickOkWhenShown(dialog, dialog.Button1, [&dialog, filter] {
            dialog.PxW->setValue(dialog.PxW->value() / 2);
            *filter = dialog.ResampleIndex();
        });
    });
    const TBitmap32 photoCopy = photo;
    waits.push_back({"resize", "resize to 1/2 (\"Изменение размера\" OK) to the painted result",
                     "ResizePicture to 1/2 with the dialog's filter, same threads",
                     [resize] { return TimeToPainted([resize] { resize->trigger(); }, true); },
                     [photoCopy, filter] {
                         TBitmap32 p = photoCopy;
                         return Seconds([&] { ResizePicture(p, p.Width() / 2, p.Height() / 2, *filter < 0 ? 2 : *filter); });
                     }});

    // A curve with its middle lifted, released (the preview on the screen's
    // copy painted), then OK.
    auto lifted = std::make_shared<TCurves>();
    CurvesDialogShowHook() = [lifted](TCurvesMod& dialog) {
        return ClickOkWhenShown(dialog, dialog.btbtnOK, [&dialog, lifted] {
            dialog.GraphMouse(0, 128, 60, true);
            dialog.GraphMouse(1, 128, 50, true);
            dialog.GraphMouse(2, 128, 50, false);
            *lifted = dialog.Curves();
        });
    };
    auto into = std::make_shared<TBitmap32>();
    waits.push_back({"curves", "\"Кривые\" OK to the painted result",
                     "map_through_lut into memory in use plus one repaint of a changed picture, same threads",
                     [curves] { return TimeToPainted([curves] { curves->trigger(); }, true); },
                     [photoCopy, into, lifted] {
                         if (into->Empty()) {
                             into->SetSize(photoCopy.Width(), photoCopy.Height());
                             into->Bits();
                         }
                         const TGimpLut lut = CurvesLut(*lifted);
                         const double lookup = Seconds([&] { map_through_lut(lut, photoCopy, *into); });
                         return lookup + RepaintOfAChangedPicture();
                     }});
    return 0;
}

// This process was started for one first command: prints
// "first: WAIT ROUTINE LATER" in milliseconds (the same command's later
// wait, the median of three).
int FirstCommand(const std::string& key)
{
    std::unique_ptr<TMainForm> form;
    std::vector<TWait> waits;
    TBitmap32 photo;
    if (const int failed = SetUp(form, waits, photo))
        return failed;
    const auto w = std::find_if(waits.begin(), waits.end(), [&](const TWait& t) { return key == t.key; });
    if (w == waits.end())
        return 8;
    QAction* undo = MenuCommand("N2_UndoM");
    if (!undo)
        return 6;
    ReachForTheMenu(500);
    const double first = w->command();
    if (first < 0)
        return 7;
    // The routine is timed after the command, and after one untimed run of
    // its own, as in the rows above: its first runs in the process would
    // count the process's first touch of the memory it writes (the pictures
    // of its own it works on, the memory its results take).
    undo->trigger();
    Settle(g_form);
    w->routine();
    std::vector<double> routine, later;
    for (int i = 0; i < 3; ++i) {
        Settle(g_form);
        routine.push_back(w->routine());
        Settle(g_form);
        later.push_back(w->command());
        undo->trigger();
    }
    std::printf("first: %.3f %.3f %.3f\n", first * 1e3, Median(routine) * 1e3, Median(later) * 1e3);
    g_form = nullptr;
    ImageModified = false;
    SetRasmModalHook(nullptr);
    CurvesDialogShowHook() = nullptr;
    form.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    PaintWatchingApplication app(argc, argv);
    // A process for a first command opens the photo the first process
    // made: making it here would leave memory behind that the command
    // could take, which a user's program does not have.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strncmp(argv[i], "--first=", 8) == 0) {
            g_jpeg = QString::fromLocal8Bit(argv[i + 1]);
            // Started by hand (to look at one first command): the photo is
            // made where it was asked for, in a process of its own.
            if (!QFileInfo::exists(g_jpeg))
                return WriteCameraLikeJpeg(g_jpeg) ? 0 : 3;
            return FirstCommand(argv[i] + 8);
        }
    g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
    if (!WriteCameraLikeJpeg(g_jpeg))
        return 3;

    std::unique_ptr<TMainForm> form;
    std::vector<TWait> waits;
    TBitmap32 photo;
    if (const int failed = SetUp(form, waits, photo))
        return failed;
    std::printf("platform: %s, main window %d x %d, view %d x %d, %d threads\n",
                qPrintable(QGuiApplication::platformName()), form->width(), form->height(), app.watch.viewport->width(),
                app.watch.viewport->height(), qv::ParallelThreadCount());
    std::printf("photo: %d x %d, shown at %.0f %%\n", photo.Width(), photo.Height(),
                g_form->ImgView->Scale() * 100.0);
    QAction* undo = MenuCommand("N2_UndoM");
    if (!undo)
        return 6;

    bool ok = true;
    for (const TWait& w : waits) {
        std::vector<double> ours, theirs;
        if (!RunRow(w, undo, ours, theirs)) {
            ok = false;
            continue;
        }
        PrintRow(w.work, w.reference, ours, theirs);
    }
    std::fflush(stdout);
    const std::vector<std::pair<std::string, std::string>> firsts = [&] {
        std::vector<std::pair<std::string, std::string>> v;
        for (const TWait& w : waits)
            v.emplace_back(w.key, std::string(w.work) + ", the first command after start");
        return v;
    }();
    std::vector<std::pair<std::string, const char*>> refs;
    for (const TWait& w : waits)
        refs.emplace_back(w.key, w.reference);
    g_form = nullptr;
    ImageModified = false;
    SetRasmModalHook(nullptr);
    CurvesDialogShowHook() = nullptr;
    form.reset();

    // The first commands, each in processes of its own (one at a time, so
    // they never share the machine with each other or with this one's work).
    constexpr int kProcesses = 9;
    for (size_t c = 0; c < firsts.size(); ++c) {
        std::vector<double> first, routine, later;
        for (int i = 0; i < kProcesses; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--first=") + QString::fromStdString(firsts[c].first), g_jpeg});
            if (!child.waitForFinished(120000) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s: the process failed (exit %d)\n", firsts[c].second.c_str(),
                             child.exitCode());
                ok = false;
                break;
            }
            const QByteArray out = child.readAllStandardOutput();
            double f = 0, r = 0, l = 0;
            const int at = out.indexOf("first: ");
            if (at < 0 || std::sscanf(out.constData() + at, "first: %lf %lf %lf", &f, &r, &l) != 3) {
                std::fprintf(stderr, "%s: no figures from the process\n", firsts[c].second.c_str());
                ok = false;
                break;
            }
            first.push_back(f / 1e3);
            routine.push_back(r / 1e3);
            later.push_back(l / 1e3);
        }
        if (first.size() != size_t(kProcesses))
            continue;
        PrintRow(firsts[c].second, refs[c].second, first, routine);
        std::printf("  %s: the same command later %.1f ms (median), the first %.2f times that\n",
                    firsts[c].second.c_str(), Median(later) * 1e3, Median(first) / Median(later));
    }
    return ok ? 0 : 7;
}
