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
//                point in memory, and to one written to disk, against a
//                memcpy of the picture.
// Between two commits or undos past the limit the backup file started by
// the previous one is let finish (not timed), as a user's pause would; a
// row without that pause is printed too. Also the resident memory the open
// adds, against the raw 32-bit picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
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

}  // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;
    PinOneThread();
    QApplication app(argc, argv);
    g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
    if (!WriteCameraLikeJpeg(g_jpeg))
        return 3;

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
        return 4;
    g_form = form.get();
    PinOneThread();  // after start-up, which applies the registry's cap

    // Resident memory the open adds (read before the timed rounds).
    const long before = ResidentBytes();
    Open();
    const long after = ResidentBytes();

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
    Compare("commit (SaveTemp) past the in-memory limit", Task([] {
        WaitForBackgroundWrite();
        Edit();
    }, Commit), "memcpy of the picture", copy, 1.2);
    CompareOneThread("commit (SaveTemp) past the limit, no pause", Task(Edit, Commit), "memcpy of the picture", copy,
                     kNoTarget);
    int target = 1;
    Compare("undo (history click) to a point on disk", Task([&] {
        target = target == 1 ? 2 : 1;
        g_form->BmpManager->SavePointToDisk(target);
        WaitForBackgroundWrite();
    }, [&] { g_form->HListClick(target); }), "memcpy of the picture", copy, 2.0);
    const long spilledResident = ResidentBytes();
    WaitForBackgroundWrite();
    std::printf("history: %d points, %d on disk, resident %.0f MB with a 300 MB limit\n", g_form->BmpManager->Count(),
                g_form->BmpManager->GetPointCount(gpcOnDisk), double(spilledResident) / 1048576.0);

    const double raw = double(bytes);
    std::printf("memory added by opening / raw picture: %.2f (%.0f MB added; target <= 2.2)\n",
                double(after - before) / raw, double(after - before) / 1048576.0);
    g_form = nullptr;
    ImageModified = false;
    form.reset();
    return 0;
}
