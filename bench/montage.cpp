// The montage's merge of a 24 MP background with four full-size upper
// layers (overlay, soft light, normal, normal; partly transparent), one
// thread, against vips composite with the matching modes (one thread) on the
// same pictures in the same run. The ratio printed at the end is our time
// over vips' run minus its plain copy of the background.
//
// And "Применить" itself: the 24 MP main photo with four upper layers read
// from 3 MP JPEG files, grown 1.5 times, one turned 30 degrees, one at 40 %
// opacity in overlay, rendered at full size and flattened over white
// (RenderMontageForApply), against vips reading the same files, adding
// alpha, scaling and turning them (similarity) and compositing them over the
// background at the same places.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageRender.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

#include <QDir>

#include <cstdio>
#include <memory>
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

// ---- Apply ------------------------------------------------------------------

constexpr int kLayerW = 2000, kLayerH = 1500;

std::string LayerFile(int i) { return Files().File(("apply" + std::to_string(i) + ".jpg").c_str()); }

struct ApplyMontage {
    std::unique_ptr<TMontageModel> model;
    std::unique_ptr<TMontageState> start;
    // Where vips puts the layers: the places our render gives them.
    std::vector<QPoint> places;
};

ApplyMontage& Apply()
{
    static ApplyMontage a = [] {
        ApplyMontage m;
        const QString work = QString::fromStdString(Files().File("work"));
        m.model = std::make_unique<TMontageModel>(QSize(1920, 1080), work);
        TMontageModel& model = *m.model;
        model.MainPicture = Picture();
        QString error;
        model.AddLayer(QStringLiteral("MainImg"), TAddFileLocation::aflMain, &error);
        const double a = double(Picture().Width()) / model.Canvas.Layers[0].Bitmap.Width();
        for (int i = 0; i < 4; ++i) {
            TBitmap32 layer(kLayerW, kLayerH);
            for (int y = 0; y < kLayerH; ++y)
                for (int x = 0; x < kLayerW; ++x)
                    layer.SetPixel(x, y, Color32(uint8_t(x * 255 / kLayerW), uint8_t((y + 60 * i) & 0xFF), uint8_t(40 * i)));
            SaveBitmap32ToFile(layer, QString::fromStdString(LayerFile(i)));
            model.AddLayer(QString::fromStdString(LayerFile(i)), TAddFileLocation::aflExplorer, &error);
            TMontageLayer& l = model.Canvas.Current();
            l.Width = std::nearbyint(kLayerW * 1.5 / a);
            l.Height = std::nearbyint(kLayerH * 1.5 / a);
            l.PosX = std::nearbyint((200 + 900 * i) / a);
            l.PosY = std::nearbyint((150 + 500 * i) / a);
            model.LayerResized(model.Canvas.CurrentLayer);
            if (i == 1)
                model.SetLayerAngle(30, &error);
            if (i == 2) {
                model.SetTransparencyPosition(60, &error);  // 40 % opaque
                model.SetLayerOperation(14, &error);          // overlay
            }
        }
        m.start = std::make_unique<TMontageState>(model);
        ReCaclToTrueSize(model, &error);
        for (int i = 1; i < model.Canvas.LayersCount(); ++i)
            m.places.emplace_back(int(model.Canvas.Layers[size_t(i)].PosX), int(model.Canvas.Layers[size_t(i)].PosY));
        m.start->RestoreTo(model);
        return m;
    }();
    return a;
}

void BM_MontageApply(benchmark::State& state)
{
    ApplyMontage& a = Apply();
    for (auto _ : state) {
        state.PauseTiming();
        a.start->RestoreTo(*a.model);
        state.ResumeTiming();
        TBitmap32 out;
        QString error;
        if (!RenderMontageForApply(*a.model, out, &error))
            state.SkipWithError(error.toStdString().c_str());
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

}  // namespace

BENCHMARK(BM_MontageMerge)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MontageApply)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    Canvas();  // made before timing
    Apply();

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
            // Apply: alpha added to each layer file, grown (and turned), then
            // composited at the render's places.
            std::string chain, inputs = bg, xs, ys;
            for (int i = 0; i < 4; ++i) {
                const std::string n = std::to_string(i);
                const std::string alpha = w.File(("apply_a" + n + ".v").c_str());
                const std::string shaped = w.File(("apply_s" + n + ".v").c_str());
                chain += q + "bandjoin_const '" + LayerFile(i) + "' '" + alpha + "' " + (i == 2 ? "102" : "255") + " && ";
                chain += q + "similarity '" + alpha + "' '" + shaped + "' --scale 1.5" + (i == 1 ? " --angle 30" : "") + " && ";
                inputs += " " + shaped;
                xs += (i ? " " : "") + std::to_string(Apply().places[size_t(i)].x());
                ys += (i ? " " : "") + std::to_string(Apply().places[size_t(i)].y());
            }
            chain += q + "composite '" + inputs + "' '" + w.File("o_apply.v") + "' '2 2 16 2' --x '" + xs + "' --y '" + ys + "'";
            RegisterCommand("vips_apply", chain);
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveVips)
    {
        PrintToolRatio(reporter, "BM_MontageMerge", "vips_composite",
                       "Montage merge vs vips composite (want <= 2): ours / reference");
        PrintToolRatio(reporter, "BM_MontageApply", "vips_apply",
                       "Montage apply vs vips similarity + composite (want <= 2): ours / reference");
    }
    benchmark::Shutdown();
    return 0;
}
