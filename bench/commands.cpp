// The program's own commands on a 24-megapixel photo, each timed through the
// function the command calls, beside the reference work in the same process:
//   open   TMainForm::OpenNewFile (file name to the picture in the view)
//          against libjpeg-turbo decoding the same file into 32-bit pixels;
//   commit TMainForm::SaveTemp against a memcpy of the picture;
//   undo   TMainForm::HListClick (a click in the history list) against a
//          memcpy of the picture.
// Also the resident memory the open adds, against the raw 32-bit picture.
// The ratios are printed at the end. Thread count: --threads=N (default 1,
// as the targets are stated for one thread; 0 follows the cores).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <jpeglib.h>

#include "automation/MacroOperationTable.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchPicture.h"
#include "document/history/BmpManager.h"
#include "corrections/ops/ToneOps.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

QString g_jpeg;
TMainForm* g_form = nullptr;
std::map<std::string, double> g_seconds;  // mean time per iteration, by name

// Keeps the mean time per iteration of a benchmark for the ratios.
struct Mean {
    std::string name;
    double total = 0;
    long count = 0;
    ~Mean()
    {
        if (count > 0)
            g_seconds[name] = total / double(count);
    }
    void Add(std::chrono::steady_clock::duration d)
    {
        total += std::chrono::duration<double>(d).count();
        ++count;
    }
};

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

// Reference: libjpeg-turbo decoding the file's bytes (already in memory)
// into 32-bit pixels: into a buffer already in use (no allocation or page
// faults counted: the stricter yardstick), or into a new buffer per round
// (what any program opening a photo pays).
void ReferenceJpegDecode(benchmark::State& state, bool fresh)
{
    QByteArray data;
    ReadWholeFile(g_jpeg, data, 1LL << 30, nullptr);
    const size_t bytes = size_t(benchsupport::kWidth) * benchsupport::kHeight * 4;
    std::unique_ptr<unsigned char[]> warm(new unsigned char[bytes]);
    std::memset(warm.get(), 0, bytes);
    Mean mean{fresh ? "decode-fresh" : "decode"};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<unsigned char[]> own(fresh ? new unsigned char[bytes] : nullptr);
        unsigned char* pixels = fresh ? own.get() : warm.get();
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        const size_t stride = size_t(cinfo.output_width) * 4;
        if (stride * cinfo.output_height > bytes) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("unexpected size");
            break;
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        own.reset();
        mean.Add(std::chrono::steady_clock::now() - t0);
    }
}
void BM_ReferenceJpegDecode(benchmark::State& state) { ReferenceJpegDecode(state, false); }
void BM_ReferenceJpegDecodeNewBuffer(benchmark::State& state) { ReferenceJpegDecode(state, true); }
BENCHMARK(BM_ReferenceJpegDecode)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ReferenceJpegDecodeNewBuffer)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The open command's road: file name to the picture in the view, with the
// document reset (as-opened copy, base copy, first history point).
void BM_OpenCommand(benchmark::State& state)
{
    Mean mean{"open"};
    for (auto _ : state) {
        ImageModified = false;
        const auto t0 = std::chrono::steady_clock::now();
        g_form->OpenNewFile(g_jpeg);
        mean.Add(std::chrono::steady_clock::now() - t0);
        if (!g_form->HasPicture())
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenCommand)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Reference: one memcpy of the picture into memory already in use.
void BM_ReferenceMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(benchsupport::kWidth) * benchsupport::kHeight * 4;
    std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
    std::memset(a.get(), 1, bytes);
    std::memset(b.get(), 2, bytes);
    Mean mean{"memcpy"};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.get(), a.get(), bytes);
        benchmark::ClobberMemory();
        mean.Add(std::chrono::steady_clock::now() - t0);
    }
}
BENCHMARK(BM_ReferenceMemcpy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Back to the first point with the picture on show changed by an operation
// (brightness and contrast, in place), as the operation leaves it before its
// commit (not timed).
void PrepareEditedPicture()
{
    {
        const QSignalBlocker block(g_form->HList);
        g_form->HListClick(0);
    }
    ApplyBrightnessContrast(g_form->ImgView->Bitmap(), {12, 20});
}

// The commit of a finished operation: TMainForm::SaveTemp on the 24 MP
// picture (history point, base copy, list and command states).
void BM_CommitSaveTemp(benchmark::State& state)
{
    ImageModified = false;
    g_form->OpenNewFile(g_jpeg);
    Mean mean{"commit"};
    for (auto _ : state) {
        state.PauseTiming();
        PrepareEditedPicture();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        g_form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        mean.Add(std::chrono::steady_clock::now() - t0);
    }
    if (g_form->HList->count() != 2)
        state.SkipWithError("the history did not take the step");
}
// Each round prepares an edited picture first (not timed), so a fixed count.
BENCHMARK(BM_CommitSaveTemp)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// Undo and redo by clicks in the history list: TMainForm::HListClick.
void BM_UndoHistoryClick(benchmark::State& state)
{
    ImageModified = false;
    g_form->OpenNewFile(g_jpeg);
    PrepareEditedPicture();
    g_form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
    Mean mean{"undo"};
    int row = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g_form->HListClick(row);
        mean.Add(std::chrono::steady_clock::now() - t0);
        row ^= 1;
    }
}
BENCHMARK(BM_UndoHistoryClick)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void PrintRatio(const char* what, const std::string& a, const std::string& b, const char* target)
{
    if (!g_seconds.count(a) || !g_seconds.count(b) || g_seconds[b] <= 0)
        return;
    std::printf("%-44s %6.2fx   (%.1f ms / %.1f ms; target %s)\n", what, g_seconds[a] / g_seconds[b],
                g_seconds[a] * 1e3, g_seconds[b] * 1e3, target);
}

}  // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;

    int threads = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            threads = std::atoi(argv[i] + 10);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }

    QApplication app(argc, argv);
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
        g_jpeg = home.Path() + QStringLiteral("/photo.jpg");
        TImageIOParams params;
        params.JPEG_Quality = 90;
        if (!SaveImageFile(g_jpeg, ie, params, nullptr))
            return 3;
    }

    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    {
        // Undo points stay in memory, as on a machine with memory to spare
        // (every open makes a new history store, which reads these).
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            reg.WriteInteger(QStringLiteral("MinFreePhisicalSizeInMemoryMb"), 0);
            reg.WriteInteger(QStringLiteral("MaxPercentOfSizeInMemory"), 100);
        }
    }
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
    qv::SetParallelThreadCount(threads);  // after start-up, which applies the registry's cap

    // Resident memory the open adds (read before the timed rounds).
    const long before = ResidentBytes();
    g_form->OpenNewFile(g_jpeg);
    const long after = ResidentBytes();
    const double raw = double(benchsupport::kWidth) * benchsupport::kHeight * 4;

    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios on %d thread(s), 24 MP:\n", qv::ParallelThreadCount());
    PrintRatio("open command / libjpeg-turbo decode", "open", "decode", "<= 1.2");
    PrintRatio("open command / decode into a new buffer", "open", "decode-fresh", "-");
    PrintRatio("commit (SaveTemp) / memcpy", "commit", "memcpy", "<= 1.2");
    PrintRatio("undo (history click) / memcpy", "undo", "memcpy", "<= 1.2");
    std::printf("%-44s %6.2fx   (%.0f MB added; target <= 2.2)\n", "memory added by opening / raw picture",
                double(after - before) / raw, double(after - before) / 1048576.0);
    g_form = nullptr;
    ImageModified = false;
    form.reset();
    return 0;
}
