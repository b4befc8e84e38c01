// The montage's merge of a 24 MP background with four full-size upper
// layers (overlay, soft light, normal, normal; partly transparent), one
// thread, against vips composite with the matching modes (one thread) on the
// same pictures in the same run. The ratio printed at the end is our time
// over vips' run minus its plain copy of the background.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "compositions/montage/LayeredCanvas.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

constexpr int kOps[4] = {14, 16, 0, 0};  // overlay, soft light, normal, normal
constexpr uint8_t kLayerAlpha = 200;

// Upper layer i: the test picture with its channels turned, alpha 200.
TBitmap32 UpperLayer(int i)
{
    TBitmap32 bmp = Picture();
    TColor32* bits = bmp.Bits();
    for (size_t p = 0; p < bmp.PixelCount(); ++p) {
        const TColor32 c = bits[p];
        const uint8_t r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
        bits[p] = i == 0 ? Color32(g, b, r, kLayerAlpha)
                : i == 1 ? Color32(b, r, g, kLayerAlpha)
                : i == 2 ? Color32(uint8_t(255 - r), g, b, kLayerAlpha)
                         : Color32(r, uint8_t(255 - g), b, kLayerAlpha);
    }
    return bmp;
}

TLayeredCanvas& Canvas()
{
    static TLayeredCanvas canvas = [] {
        TLayeredCanvas c;
        c.LayersAdd();
        c.Layers[0].Bitmap = Picture();
        for (int i = 0; i < 4; ++i) {
            c.LayersAdd();
            TMontageLayer& l = c.Layers.back();
            l.Bitmap = UpperLayer(i);
            l.Width = l.Bitmap.Width();
            l.Height = l.Bitmap.Height();
            l.Operation = kOps[i];
        }
        return c;
    }();
    return canvas;
}

void BM_MontageMerge(benchmark::State& state)
{
    const TLayeredCanvas& canvas = Canvas();
    for (auto _ : state) {
        TBitmap32 merged = canvas.MergeWithAlpha();
        benchmark::DoNotOptimize(merged.ConstBits());
    }
}

void RegisterCommand(const char* name, const std::string& command, int iterations = 3)
{
    benchmark::RegisterBenchmark(name, RunCommand, command)
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_MontageMerge)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Canvas();  // made before timing

    const std::string vips = OneThreadVips();
    bool haveVips = false;
    if (!vips.empty()) {
        const Workspace& w = Files();
        const std::string q = "'" + vips + "' ";
        const std::string bg = w.File("bg.v");
        bool ok = std::system((q + "copy '" + w.ppm + "' '" + bg + "'").c_str()) == 0;
        std::string layers = bg;
        for (int i = 0; ok && i < 4; ++i) {
            const std::string ppm = w.File(("layer" + std::to_string(i) + ".ppm").c_str());
            const std::string v = w.File(("layer" + std::to_string(i) + ".v").c_str());
            const std::string rgb = w.File(("rgb" + std::to_string(i) + ".v").c_str());
            ok = WritePpm(UpperLayer(i), ppm) &&
                 std::system((q + "copy '" + ppm + "' '" + rgb + "'").c_str()) == 0 &&
                 std::system((q + "bandjoin_const '" + rgb + "' '" + v + "' " + std::to_string(kLayerAlpha)).c_str()) == 0;
            layers += " " + v;
        }
        if (ok) {
            // vips' blend modes: 16 overlay, 22 soft light, 2 over.
            RegisterCommand("vips_copy_baseline", q + "copy '" + bg + "' '" + w.File("o_copy.v") + "'");
            RegisterCommand("vips_composite", q + "composite '" + layers + "' '" + w.File("o_comp.v") + "' '16 22 2 2'");
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveVips)
        PrintToolRatio(reporter, "BM_MontageMerge", "vips_composite",
                       "Montage merge vs vips composite (want <= 2): ours / reference");
    benchmark::Shutdown();
    return 0;
}
