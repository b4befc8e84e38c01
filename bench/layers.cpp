// Flattening a 24 MP picture with three picture layers (one turned, one
// with a soft shadow), as the merge command does, against vips (one thread)
// scaling and turning the same layers (affine) and compositing them over the
// same picture. Prints our time over vips's time less its plain copy.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "platform/imagesuite/LayerFinishing.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"

#include <QImage>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

using namespace benchsupport;

TBitmap32 LayerPicture(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(seed >> 24)));
        }
    b.SetDrawMode(TDrawMode::dmBlend);
    return b;
}

// The layers as the view holds them: screen-sized bitmaps shown larger.
struct Scene {
    TLayerCollection layers;
    TBitmap32 plainA, plainB, plainC;  // before turning and finishing, for vips
    static constexpr double kTurn = 30.0;
    Scene()
    {
        plainA = LayerPicture(1024, 768, 1);
        auto* a = new TBitmapLayer(&layers);
        a->Bitmap() = plainA;
        a->SetLocation({300, 300, 300 + 2048, 300 + 1536});
        a->Smooth = true;  // picture layers sample smoothly

        plainB = LayerPicture(1024, 683, 2);
        auto* b = new TVqBitmapLayer(&layers);
        b->Bitmap() = plainB;
        b->Sx = b->Sy = 1.5;
        b->SetLocation({3000, 500, 3000 + 1536, 500 + 1024.5});
        b->SetAngle(int(kTurn));
        b->Kostil = true;
        b->RepaintBitmap(true);
        b->Smooth = true;

        plainC = LayerPicture(900, 600, 3);
        auto* c = new TBitmapLayer(&layers);
        c->Bitmap() = plainC;
        AddSoftShadow32(c->Bitmap(), clBlack32, 10, 5);
        c->Smooth = true;
        c->SetLocation({1500, 2000, 1500 + 2.0 * c->Bitmap().Width(), 2000 + 2.0 * c->Bitmap().Height()});
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_FlattenThreeLayers(benchmark::State& state)
{
    const TBitmap32& picture = Picture();
    Scene& scene = TheScene();
    TBitmap32 out;
    for (auto _ : state) {
        FlattenLayers(picture, scene.layers, out);
        benchmark::DoNotOptimize(out.Bits());
    }
}

bool SaveRgba(const TBitmap32& b, const std::string& file) { return b.ToQImage().save(QString::fromStdString(file)); }

}  // namespace

BENCHMARK(BM_FlattenThreeLayers)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    const std::string vips = OneThreadVips();
    bool compared = false;
    if (!vips.empty()) {
        const Workspace& w = Files();
        Scene& scene = TheScene();
        const std::string v = w.File("picture.v");
        const std::string in = "'" + vips + "' ";
        bool ok = std::system((in + "copy '" + w.ppm + "' '" + v + "'").c_str()) == 0;
        for (const auto& [bmp, name] : {std::pair{&scene.plainA, "a"}, {&scene.plainB, "b"}, {&scene.plainC, "c"}}) {
            const std::string png = w.File((std::string(name) + ".png").c_str());
            ok = ok && SaveRgba(*bmp, png) &&
                 std::system((in + "copy '" + png + "' '" + w.File((std::string(name) + ".v").c_str()) + "'").c_str()) == 0;
        }
        // C's shadow is made when the layer is finished, not when flattening:
        // vips gets the finished layer, as our flatten does.
        const std::string cpng = w.File("cs.png");
        ok = ok && SaveRgba(static_cast<TBitmapLayer*>(scene.layers.Items(2))->Bitmap(), cpng) &&
             std::system((in + "copy '" + cpng + "' '" + w.File("cs.v") + "'").c_str()) == 0;
        if (ok) {
            const double r = Scene::kTurn * std::numbers::pi / 180.0, s = 1.5;
            char turn[128];
            std::snprintf(turn, sizeof turn, "%.6f %.6f %.6f %.6f", s * std::cos(r), s * std::sin(r), -s * std::sin(r),
                          s * std::cos(r));
            const std::string work =
                in + "affine '" + w.File("a.v") + "' '" + w.File("a2.v") + "' '2 0 0 2' && " +
                in + "affine '" + w.File("b.v") + "' '" + w.File("b2.v") + "' '" + turn + "' && " +
                in + "affine '" + w.File("cs.v") + "' '" + w.File("c2.v") + "' '2 0 0 2' && " +
                in + "composite '" + v + " " + w.File("a2.v") + " " + w.File("b2.v") + " " + w.File("c2.v") + "' '" +
                w.File("out.v") + "' '2 2 2' --x '300 3000 1500' --y '300 500 2000'";
            RegisterToolRuns("vips_affine_composite", in + "copy '" + v + "' '" + w.File("o_copy.v") + "'", work, 3);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare the pictures: comparison skipped\n");
        }
    }

    return RunAndPrintToolRatio(compared, "BM_FlattenThreeLayers", "vips_affine_composite",
                       "flatten / (vips affine + composite - copy)");
}
