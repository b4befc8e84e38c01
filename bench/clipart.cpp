// The clip-art panel's OK: ten clip-art layers (256 x 256 pictures with
// soft transparent edges, each stretched into a third of the photo's
// height, as placed) flattened onto the 24 MP photo by FlattenLayers, the
// routine OK calls. The reference is libvips's composite in this process
// laying the same ten clips, already at their placed size, over the same
// photo at the same places; one thread against one, then all cores.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

#include "bench/support/BenchPicture.h"

#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"
#include "platform/parallel/ParallelFor.h"

#include <QImage>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kClips = 10;
constexpr int kClipSide = 256;

// Clip i: a disc of its own colour with a soft edge, transparent around it.
TBitmap32 Clip(int i)
{
    TBitmap32 clip(kClipSide, kClipSide);
    const double c = (kClipSide - 1) / 2.0, radius = kClipSide * 0.45;
    for (int y = 0; y < kClipSide; ++y)
        for (int x = 0; x < kClipSide; ++x) {
            const double d = std::hypot(x - c, y - c);
            const double a = std::clamp((radius - d) / 12.0, 0.0, 1.0);
            clip.SetPixel(x, y, Color32(uint8_t(40 + i * 20), uint8_t(220 - i * 15), uint8_t((x + y) / 2),
                                        uint8_t(std::lround(a * 255))));
        }
    clip.SetDrawMode(TDrawMode::dmBlend);
    return clip;
}

// Where clip i goes: a third of the photo's height square, spread over it.
TLayerRect Place(int i)
{
    const double side = kHeight / 3;
    const double left = (i % 5) * (kWidth - side) / 4, top = (i / 5) * (kHeight - side) * 0.6 + (i % 2) * 300;
    return {std::floor(left), std::floor(top), std::floor(left) + side, std::floor(top) + side};
}

struct TScene {
    TLayerCollection layers;
    TScene()
    {
        for (int i = 0; i < kClips; ++i) {
            auto* layer = new TImageLayer(&layers);
            layer->IsClipart = true;
            layer->Bitmap() = Clip(i);
            layer->SetLocation(Place(i));
        }
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

void BM_ClipArtFlatten(benchmark::State& state)
{
    TScene& scene = Scene();
    TBitmap32 out;
    for (auto _ : state) {
        FlattenLayers(Picture(), scene.layers, out);
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

// Clip i stretched to its placed size as the layer draws it, for vips.
TBitmap32 PlacedClip(int i)
{
    TBitmap32 clip = Clip(i);
    clip.SetDrawMode(TDrawMode::dmOpaque);
    const TLayerRect r = Place(i);
    TBitmap32 placed(int(r.Width()), int(r.Height()));
    placed.Clear(0);
    StretchDrawLayer(placed, {0, 0, r.Width(), r.Height()}, clip, true);
    return placed;
}

}  // namespace

BENCHMARK(BM_ClipArtFlatten)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    Picture();  // made before timing
    Scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: the ten clips at their placed size laid over
    // the photo in one vips_composite.
    std::vector<TBitmap32> placed;
    std::vector<VipsRef> clips;
    std::vector<int> xs, ys;
    for (int i = 0; i < kClips; ++i) {
        placed.push_back(PlacedClip(i));
        xs.push_back(int(Place(i).Left));
        ys.push_back(int(Place(i).Top));
    }
    for (const TBitmap32& clip : placed)
        clips.push_back(VipsWrap(clip));
    const VipsRef picture = VipsWrap(Picture());
    TBitmap32 out;
    Compare("clip-art OK, ten clips (FlattenLayers)", [&] { FlattenLayers(Picture(), Scene().layers, out); },
            "vips_composite of the ten clips", VipsWork([&](VipsImage** result) {
                std::vector<VipsImage*> in{picture};
                for (const VipsRef& c : clips)
                    in.push_back(c);
                std::vector<int> modes(kClips, VIPS_BLEND_MODE_OVER);
                VipsArrayInt* x = vips_array_int_new(xs.data(), kClips);
                VipsArrayInt* y = vips_array_int_new(ys.data(), kClips);
                const int rc = vips_composite(in.data(), result, int(in.size()), modes.data(), "x", x, "y", y, nullptr);
                vips_area_unref(VIPS_AREA(x));
                vips_area_unref(VIPS_AREA(y));
                return rc;
            }),
            1.5, kVipsThreads, 3);
    return 0;
}
