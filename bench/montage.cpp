// The montage's merge of a 24 MP background with four full-size upper
// layers (overlay, soft light, normal, normal; partly transparent), against
// vips_composite with the matching modes on the same pictures, libvips
// called in this process; one thread against one thread, then all cores
// against all cores.
//
// And "Применить" itself: the 24 MP main photo with four upper layers read
// from 3 MP JPEG files, grown 1.5 times, one turned 30 degrees, one at 40 %
// opacity in overlay, rendered at full size and flattened over white
// (RenderMontageForApply), against vips reading the same files, adding
// alpha, scaling and turning them (similarity) and compositing them over the
// background at the same places, one pipeline from the files.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageRender.h"
#include "platform/imagesuite/BitmapConversions.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// vips_composite of the layers, `in` first the background, through the
// blend modes and at the places given (none: all at 0, 0).
int VipsLayers(std::vector<VipsImage*> in, std::vector<int> modes, std::vector<int> xs, std::vector<int> ys,
               VipsImage** out)
{
    if (xs.empty())
        return vips_composite(in.data(), out, int(in.size()), modes.data(), nullptr);
    VipsArrayInt* x = vips_array_int_new(xs.data(), int(xs.size()));
    VipsArrayInt* y = vips_array_int_new(ys.data(), int(ys.size()));
    const int rc = vips_composite(in.data(), out, int(in.size()), modes.data(), "x", x, "y", y, nullptr);
    vips_area_unref(VIPS_AREA(x));
    vips_area_unref(VIPS_AREA(y));
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    PinOneThread();  // the targets are set for one thread
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    Canvas();  // made before timing
    Apply();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The merge: the canvas's own pictures, no copy.
    std::vector<VipsRef> layers;
    for (const TMontageLayer& l : Canvas().Layers)
        layers.push_back(VipsWrap(l.Bitmap));
    Compare("montage merge of four full-size layers (MergeWithAlpha)", [] {
        TBitmap32 merged = Canvas().MergeWithAlpha();
        benchmark::DoNotOptimize(merged.ConstBits());
    }, "vips_composite overlay, soft light, over, over", VipsWork([&](VipsImage** out) {
        return VipsLayers({layers[0], layers[1], layers[2], layers[3], layers[4]},
                          {VIPS_BLEND_MODE_OVERLAY, VIPS_BLEND_MODE_SOFT_LIGHT, VIPS_BLEND_MODE_OVER,
                           VIPS_BLEND_MODE_OVER},
                          {}, {}, out);
    }), 2.0, kVipsThreads, 3);

    // Apply: each layer file read, given its alpha, grown (and turned), and
    // composited over the background at the render's places.
    ApplyMontage& a = Apply();
    const VipsRef background = VipsWrap(Picture());
    Compare("montage apply, four layers from files (RenderMontageForApply)", Task([&] { a.start->RestoreTo(*a.model); }, [&] {
        TBitmap32 out;
        QString error;
        if (!RenderMontageForApply(*a.model, out, &error)) {
            std::fprintf(stderr, "montage apply failed: %s\n", qPrintable(error));
            std::exit(2);
        }
        benchmark::DoNotOptimize(out.ConstBits());
    }), "vips read + bandjoin_const + similarity + composite", VipsWork([&](VipsImage** out) {
        std::vector<VipsRef> shaped(4);
        std::vector<VipsImage*> in{background};
        std::vector<int> xs, ys;
        for (int i = 0; i < 4; ++i) {
            VipsRef file(vips_image_new_from_file(LayerFile(i).c_str(), nullptr)), alpha;
            if (!file.get() || vips_bandjoin_const1(file, alpha.out(), i == 2 ? 102 : 255, nullptr) != 0 ||
                vips_similarity(alpha, shaped[size_t(i)].out(), "scale", 1.5, "angle", i == 1 ? 30.0 : 0.0, nullptr) != 0)
                return -1;
            in.push_back(shaped[size_t(i)]);
            xs.push_back(a.places[size_t(i)].x());
            ys.push_back(a.places[size_t(i)].y());
        }
        return VipsLayers(in, {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVERLAY, VIPS_BLEND_MODE_OVER},
                          xs, ys, out);
    }), 2.0, kVipsThreads, 3);
    return 0;
}
