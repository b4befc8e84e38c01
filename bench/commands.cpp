// The program's own commands on a camera-like 24 MP photo (detail and noise,
// JPEG quality 92), each timed through the function the command calls,
// against the reference work in the same process, one thread:
//   open         TMainForm::OpenNewFile (file name to the picture in the
//                view) against libjpeg-turbo reading and decoding the same
//                file into 32-bit pixels;
//   first paint  the view's paint at the window's real size (966 x 618 at
//                14 %) right after the picture changed, against libvips
//                scaling the picture to 14 %;
//   commit       TMainForm::SaveTemp against a memcpy of the picture, with
//                the history in memory and again once it has passed its
//                in-memory limit (points then go to their backup files);
//   undo         TMainForm::HListClick (a click in the history list) to a
//                point in memory against a memcpy of the picture, and to
//                one written to disk against reading its backup file back
//                with plain read() calls (the memcpy printed beside it).
// Between two commits or undos past the limit the backup file started by
// the previous one is let finish (not timed), as a user's pause would; a
// row without that pause is printed too; the memcpy and the plain read
// those rows are compared with run only once the write has finished, so it never shares its core
// with the program's background work. Also the resident memory the open
// adds, against the raw 32-bit picture, measured in a fresh process of this
// program (started and opening the photo once), where no memory freed by the
// benchmark itself is there to be taken again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSignalBlocker>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "automation/MacroOperationTable.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "bench/support/VipsReference.h"
#include "corrections/ops/ToneOps.h"
#include "document/history/BmpManager.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"

namespace {

using namespace benchsupport;

QString g_jpeg;
TMainForm* g_form = nullptr;
constexpr int kW = 6000, kH = 4000;

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The limits every new history store reads (an open makes a new store).
void SetHistoryLimit(int maxInMemoryMb)
{
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg)) {
        reg.WriteInteger(QStringLiteral("MaxSizeInMemoryMb"), maxInMemoryMb);
        reg.WriteInteger(QStringLiteral("MinFreePhisicalSizeInMemoryMb"), 0);
        reg.WriteInteger(QStringLiteral("MaxPercentOfSizeInMemory"), 100);
        reg.WriteInteger(QStringLiteral("MinFreeSpaceOnDiskMb"), 0);
    }
}

void Open()
{
    ImageModified = false;
    g_form->OpenNewFile(g_jpeg);
    if (!g_form->HasPicture()) {
        std::fprintf(stderr, "the photo did not open\n");
        std::exit(3);
    }
}

// An operation's result on show, before its commit: brightness and contrast
// in place (the view gets memory of its own, as any edit does).
void Edit()
{
    ApplyBrightnessContrast(g_form->ImgView->Bitmap(), {12, 20});
}

void Commit() { g_form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None); }

void WaitForBackgroundWrite()
{
    if (g_form->BmpManager)
        g_form->BmpManager->WaitForSpills();
}

void BM_OpenCommand(benchmark::State& state)
{
    for (auto _ : state)
        Open();
}
BENCHMARK(BM_OpenCommand)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The main window, started as the program starts; nullptr when start-up
// does not finish.
std::unique_ptr<TMainForm> StartForm()
{
    UseProgramFolder();
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    SetHistoryLimit(1 << 20);  // points in memory, as on a machine with memory to spare
    auto form = std::make_unique<TMainForm>();
    form->show();
    QElapsedTimer waited;
    waited.start();
    while (!StartupFinished && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    if (!StartupFinished)
        return nullptr;
    g_form = form.get();
    PinOneThread();  // after start-up, which applies the registry's cap
    return form;
}

constexpr const char* kMemoryOption = "--memory-of-open=";

// The fresh process: starts, opens the photo once and prints the resident
// memory before and after, in bytes.
int MeasureOpenMemory(int argc, char** argv, const QString& jpeg)
{
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;
    PinOneThread();
    QApplication app(argc, argv);
    g_jpeg = jpeg;
    auto form = StartForm();
    if (!form)
        return 4;
    const long before = ResidentBytes();
    Open();
    const long after = ResidentBytes();
    std::printf("resident before and after the open: %ld %ld\n", before, after);
    g_form = nullptr;
    ImageModified = false;
    form.reset();
    return 0;
}

// Runs this program again as the fresh process; the memory the open adds, in
// bytes, or -1 when that process fails.
long OpenMemoryInFreshProcess()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMemoryOption) + g_jpeg});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return -1;
    long before = 0, after = 0;
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.indexOf("resident before and after the open: ");
    if (at < 0 || std::sscanf(out.constData() + at, "resident before and after the open: %ld %ld", &before, &after) != 2)
        return -1;
    return after - before;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strncmp(argv[1], kMemoryOption, std::strlen(kMemoryOption)) == 0)
        return MeasureOpenMemory(argc, argv, QString::fromLocal8Bit(argv[1] + std::strlen(kMemoryOption)));
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;
    PinOneThread();
    QApplication app(argc, argv);
    g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
    if (!WriteCameraLikeJpeg(g_jpeg))
        return 3;
    // Before this process holds any picture of its own.
    const long added = OpenMemoryInFreshProcess();

    auto form = StartForm();
    if (!form)
        return 4;
    Open();

    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const size_t bytes = size_t(kW) * kH * 4;
    const Work copy = MemcpyOfPicture(bytes);
    QByteArray fileBytes;
    std::unique_ptr<uint8_t[]> decoded(new uint8_t[bytes]);
    std::memset(decoded.get(), 0, bytes);
    {
        QFile f(g_jpeg);
        std::printf("photo: %d x %d, %.1f MB JPEG\n", kW, kH, double(f.size()) / 1048576.0);
    }
    Compare("open command (OpenNewFile)", Open, "libjpeg-turbo: read the file, decode to BGRA", [&] {
        ReadWholeFile(g_jpeg, fileBytes, 1LL << 30, nullptr);
        JpegDecodeBgra(fileBytes, decoded.get(), bytes);
    }, 1.2);

    // The first paint after the picture changed, at the main window's view
    // size on a 1366 x 768 screen and the zoom that fits the photo there.
    TImgView32* view = g_form->ImgView;
    view->resize(966 + (view->width() - view->viewport()->width()), 618 + (view->height() - view->viewport()->height()));
    view->SetScale(0.14);
    const VipsRef picture = VipsWrap(view->Bitmap());
    Compare("first paint, 966 x 618 at 14 %", Task([&] { view->Changed(); }, [&] { view->viewport()->repaint(); }),
            "vips_resize to 14 %, linear",
            VipsWork([&](VipsImage** out) { return vips_resize(picture, out, 0.14, "kernel", VIPS_KERNEL_LINEAR, nullptr); }),
            kNoTarget, kVipsThreads);

    // The history in memory: commit on the first point, undo and redo.
    Open();
    Compare("commit (SaveTemp), history in memory", Task([] {
        const QSignalBlocker block(g_form->HList);
        g_form->HListClick(0);
        Edit();
    }, Commit), "memcpy of the picture", copy, 1.2);
    int row = 0;
    Compare("undo (history click), point in memory", [&] { g_form->HListClick(row ^= 1); }, "memcpy of the picture",
            copy, 1.2);

    // Past the in-memory limit: three photos fit, every further commit sends
    // the least recently used point to its backup file.
    SetHistoryLimit(300);
    Open();
    for (int i = 0; i < 4; ++i) {
        Edit();
        Commit();
    }
    // The commit leaves a backup file being written in the background: the
    // copy waits for it (not timed) so that it runs on a quiet core.
    const Task quietCopy(WaitForBackgroundWrite, copy);
    Compare("commit (SaveTemp) past the in-memory limit", Task([] {
        WaitForBackgroundWrite();
        Edit();
    }, Commit), "memcpy of the picture", quietCopy, 1.2);
    CompareOneThread("commit (SaveTemp) past the limit, no pause", Task(Edit, Commit), "memcpy of the picture",
                     quietCopy, kNoTarget);
    int target = 1;
    const Task undo([&] {
        target = target == 1 ? 2 : 1;
        g_form->BmpManager->SavePointToDisk(target);
        WaitForBackgroundWrite();
    }, [&] { g_form->HListClick(target); });
    // The yardstick is the point's backup file read back plainly (the file
    // cache's copy, which no undo from disk avoids); the memcpy is printed
    // beside it.
    const Task quietRead(WaitForBackgroundWrite, PlainReadOfFile([&] {
        return QFile::encodeName(g_form->BmpManager->GetSavedFileName(target)).toStdString();
    }, 54 + bytes));
    Compare("undo (history click) to a point on disk", undo, "read() of its backup file, nothing checked", quietRead,
            2.0);
    Compare("undo (history click) to a point on disk", undo, "memcpy of the picture", quietCopy, kNoTarget);
    const long spilledResident = ResidentBytes();
    WaitForBackgroundWrite();
    std::printf("history: %d points, %d on disk, resident %.0f MB with a 300 MB limit\n", g_form->BmpManager->Count(),
                g_form->BmpManager->GetPointCount(gpcOnDisk), double(spilledResident) / 1048576.0);

    const double raw = double(bytes);
    if (added < 0)
        std::printf("memory added by opening: the fresh process failed\n");
    else
        std::printf("memory added by opening / raw picture, in a fresh process: %.2f (%.0f MB added; target <= 2.2)\n",
                    double(added) / raw, double(added) / 1048576.0);
    g_form = nullptr;
    ImageModified = false;
    form.reset();
    return 0;
}
