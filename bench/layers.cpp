// Flattening a 24 MP picture with three picture layers (one turned, one
// with a soft shadow), as the merge command does, against vips (one thread)
// scaling and turning the same layers (affine) and compositing them over the
// same picture, in this process. One thread against one, then all cores
// against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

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


}  // namespace

BENCHMARK(BM_FlattenThreeLayers)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    UseProgramFolder();  // the turned layer draws the program's marker picture
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process scaling and turning the same layers (affine)
    // and compositing them over the same picture; the shadowed layer as the
    // layer holds it once finished (its shadow is made then, not when
    // flattening).
    Scene& scene = TheScene();
    const VipsRef picture = VipsWrap(Picture());
    const VipsRef a = VipsWrap(scene.plainA), b = VipsWrap(scene.plainB),
                  c = VipsWrap(static_cast<TBitmapLayer*>(scene.layers.Items(2))->Bitmap());
    const double r = Scene::kTurn * std::numbers::pi / 180.0, s = 1.5;
    const Work reference = VipsWork([&](VipsImage** out) {
        VipsRef a2, b2, c2;
        if (vips_affine(a, a2.out(), 2, 0, 0, 2, nullptr) ||
            vips_affine(b, b2.out(), s * std::cos(r), s * std::sin(r), -s * std::sin(r), s * std::cos(r), nullptr) ||
            vips_affine(c, c2.out(), 2, 0, 0, 2, nullptr))
            return -1;
        VipsImage* in[] = {picture, a2, b2, c2};
        int modes[] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER};
        VipsArrayInt* x = vips_array_int_newv(3, 300, 3000, 1500);
        VipsArrayInt* y = vips_array_int_newv(3, 300, 500, 2000);
        const int rc = vips_composite(in, out, 4, modes, "x", x, "y", y, nullptr);
        vips_area_unref(VIPS_AREA(x));
        vips_area_unref(VIPS_AREA(y));
        return rc;
    });
    TBitmap32 out;
    Compare("flatten three picture layers", [&] { FlattenLayers(Picture(), scene.layers, out); },
            "vips_affine x 3 + vips_composite", reference, kNoTarget, kVipsThreads, 3);
    return 0;
}
