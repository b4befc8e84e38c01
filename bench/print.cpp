// The screen copy of a photo added to the print page: a 24 MP JPEG decoded
// at reduced size and shrunk to fit 800 x 800 (LoadPrintCopy, what adding a
// photo calls), against vipsthumbnail to 800 pixels on one thread in the
// same run. The tool's time counts without its start-up: vipsheader, which
// only opens the same file and reads its header, is subtracted. Without
// vips the comparison is skipped.
#include "bench/support/BenchPicture.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "output/print/PhotoCopies.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

struct Fixture {
    QTemporaryDir dir;
    std::string jpeg;
    Fixture()
    {
        jpeg = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(QString::fromStdString(jpeg), benchsupport::PhotoLikePicture(), params, nullptr);
    }
    std::string Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void BM_PrintPhotoCopy800(benchmark::State& state)
{
    const QString jpeg = QString::fromStdString(Shared().jpeg);
    double total = 0;
    for (auto _ : state) {
        TBitmap32 copy;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = LoadPrintCopy(jpeg, copy, nullptr);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || std::max(copy.Width(), copy.Height()) != kPrintCopySide)
            state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(copy.Bits());
    }
    Seconds()["ours"] = total / double(state.iterations());
}

void RunTimed(benchmark::State& state, const std::string& command, const std::string& key)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError(("command failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(t);
        total += t;
    }
    Seconds()[key] = total / double(state.iterations());
}

void RegisterReferences()
{
    const Fixture& f = Shared();
    const std::string thumbnail = benchsupport::FindTool("vipsthumbnail");
    const std::string header = benchsupport::FindTool("vipsheader");
    if (thumbnail.empty() || header.empty()) {
        std::fprintf(stderr, "vipsthumbnail not found: the comparison is skipped\n");
        return;
    }
    setenv("VIPS_CONCURRENCY", "1", 1);
    const std::string base = "'" + header + "' '" + f.jpeg + "' > /dev/null";
    const std::string work =
        "'" + thumbnail + "' '" + f.jpeg + "' -s " + std::to_string(kPrintCopySide) + " -o '" + f.Out("copy.v") + "'";
    benchmark::RegisterBenchmark("vipsheader_baseline", [base](benchmark::State& s) { RunTimed(s, base, "base"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vipsthumbnail_800", [work](benchmark::State& s) { RunTimed(s, work, "tool"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_PrintPhotoCopy800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterReferences();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& s = Seconds();
    if (s.count("ours") && s.count("tool") && s.count("base")) {
        const double reference = std::max(1e-6, s.at("tool") - s.at("base"));
        std::printf("print copy ratio (ours / reference work, at most 1.5 is met): %.2f\n", s.at("ours") / reference);
    }
    return 0;
}
