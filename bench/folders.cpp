// The user's wait for a folder that answers slowly (a network share, a slow
// mount): the photo bar's "Следующее фото" clicked in a folder of 500
// camera-like 24 MP photos whose every read of the names is held 1 s
// (HoldFolderReadsForTest, the program's own seam in front of every folder
// read), timed from the click to the end of the main window's last repaint
// that shows the next photo, on an X server (scripts/bench starts a private
// Xvfb with a window manager for this program) with the main window at
// 1366 x 768, on all usable cores as the program runs. Against the same
// held read of the folder on this thread, its names listed (QDir) and
// libjpeg-turbo reading and decoding the next photo (it has no threads).
// From the click on, a timer of the window's thread due every 10 ms
// watches the window answer (the longest it waited, a row against 0.2 s)
// and the status bar's "Чтение папки…" come up (the moment it did, a row
// against its delay of 0.5 s: said once the read takes a while, not before).
// One untimed run of each side, then seven each, alternately; medians.
#include <QToolButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "bench/support/PaintWatch.h"
#include "document/navigator/MainFormNavigatorHost.h"
#include "platform/fs/FolderRead.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace {

using namespace benchsupport;

constexpr int kPhotos = 500;
constexpr int kReadMs = 1000;
constexpr int kWarmUps = 1;
constexpr int kRuns = 7;

QString PhotoName(int i) { return QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')); }

bool NavigatorIdle(TMainForm* form)
{
    QElapsedTimer waited;
    waited.start();
    while (!FolderNavigatorOf(form)->Side().Idle() && waited.elapsed() < 30000)
        WaitForEvents(10);
    return FolderNavigatorOf(form)->Side().Idle();
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    PaintWatchingApplication app(argc, argv);

    // The folder: the photo under 500 names (links to one file: the names
    // are what a read lists, and every photo decodes alike).
    const QString folder = home.Path() + QStringLiteral("/slow");
    QDir().mkpath(folder);
    const QString first = folder + u'/' + PhotoName(0);
    if (!WriteCameraLikeJpeg(first))
        return 3;
    for (int i = 1; i < kPhotos; ++i)
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(folder + u'/' + PhotoName(i)).constData()) != 0)
            return 3;

    std::unique_ptr<TMainForm> form = ShowMainWindow(app.watch);
    if (!form)
        return 4;
    qv::SetParallelThreadCount(AllCores());
    ImageModified = false;
    if (TimeToPainted([&] { form->OpenNewFile(first); }) < 0 || !form->HasPicture() || !NavigatorIdle(form.get())) {
        std::fprintf(stderr, "the first photo did not open\n");
        return 5;
    }
    std::printf("platform: %s, main window %d x %d, view %d x %d, %d threads; %d photos in the folder, every read "
                "of it held %d ms\n",
                qPrintable(QGuiApplication::platformName()), form->width(), form->height(),
                app.watch.viewport->width(), app.watch.viewport->height(), qv::ParallelThreadCount(), kPhotos, kReadMs);

    QAbstractButton* next = form->OpenNextPhotoBtn;
    QStatusBar* bar = form->statusBar();
    TAnswerProbe probe;
    Clock::time_point noticeAt;
    int heldAtOnce = 0;
    probe.onTick = [&] {
        if (noticeAt == Clock::time_point() && bar->currentMessage() == FolderReadingText())
            noticeAt = Clock::now();
        heldAtOnce = std::max(heldAtOnce, FolderReadsHeldForTest());
    };
    HoldFolderReadsForTest(kReadMs);

    std::vector<double> ours, theirs, answers, notices;
    int shown = 0;
    bool ok = true;
    QByteArray bytes;
    const TBitmap32& picture = form->ImgView->Bitmap();
    const size_t pixelBytes = size_t(picture.Width()) * size_t(picture.Height()) * 4;
    std::unique_ptr<uint8_t[]> decoded(new uint8_t[pixelBytes]);
    for (int i = 0; i < kWarmUps + kRuns; ++i) {
        Settle(form.get());
        const QString nextPhoto = folder + u'/' + PhotoName(i + 1);
        const double r = Seconds([&] {
            FolderReadStarts();
            const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
            ReadWholeFile(nextPhoto, bytes, 1LL << 30, nullptr);
            JpegDecodeBgra(bytes, decoded.get(), pixelBytes);
        });
        Settle(form.get());
        noticeAt = Clock::time_point();
        probe.Start();
        const double s = TimeToPainted([next] { QTest::mouseClick(next, Qt::LeftButton); });
        probe.Stop();
        const Clock::time_point startedAt = g_startedAt;
        if (s < 0 || !NavigatorIdle(form.get()) || form->CurrentFileName != nextPhoto) {
            std::fprintf(stderr, "step %d: the next photo was not shown (%s)\n", i + 1, qPrintable(form->CurrentFileName));
            ok = false;
            break;
        }
        if (i < kWarmUps)
            continue;
        ours.push_back(s);
        theirs.push_back(r);
        const TAnswerProbe::TGap longest = probe.Longest(
            startedAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)));
        answers.push_back(longest.seconds);
        if (longest.seconds > kAnswerBoundSeconds)
            std::printf("  step %d: %s\n", i + 1, GapText(longest, s).c_str());
        if (noticeAt != Clock::time_point()) {
            ++shown;
            notices.push_back(std::chrono::duration<double>(noticeAt - startedAt).count());
        }
    }
    HoldFolderReadsForTest(0);
    if (ok) {
        const std::string work = "\"Следующее фото\" in a folder read slowly (" + std::to_string(kReadMs) +
                                 " ms a read), the click to the next photo painted";
        PrintResult(work, qv::ParallelThreadCount(), Median(ours),
                    "the same held read, its names listed (QDir), libjpeg-turbo reading and decoding the photo",
                    Median(theirs), 1.2);
        PrintSpread(work, ours, theirs);
        PrintResult("\"Следующее фото\" in a folder read slowly: the longest the window left a 10 ms timer waiting",
                    qv::ParallelThreadCount(), *std::max_element(answers.begin(), answers.end()),
                    "the bound for a window that answers", kAnswerBoundSeconds, 1.0);
        std::printf("  folder reads held at once: %d at most\n", heldAtOnce);
        if (shown > 0) {
            const double earliest = *std::min_element(notices.begin(), notices.end());
            PrintResult("\"Следующее фото\" in a folder read slowly: the click to \"Чтение папки…\" in the status bar",
                        qv::ParallelThreadCount(), Median(notices), "the notice's delay",
                        kFolderReadNoticeMs / 1000.0, 1.2);
            std::printf("  \"Чтение папки…\" came up in %d of %zu runs, at %.0f-%.0f ms: %s\n", shown, ours.size(),
                        earliest * 1e3, *std::max_element(notices.begin(), notices.end()) * 1e3,
                        earliest * 1e3 >= kFolderReadNoticeMs ? "never before its delay" : "BEFORE ITS DELAY");
            ok &= earliest * 1e3 >= kFolderReadNoticeMs;
        }
        if (shown < int(ours.size())) {
            std::fprintf(stderr, "\"Чтение папки…\" came up in %d of %zu runs\n", shown, ours.size());
            ok = false;
        }
    }
    ImageModified = false;
    form.reset();
    return ok ? 0 : 7;
}
