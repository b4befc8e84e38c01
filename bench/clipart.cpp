// The clip-art panel's OK: ten clip-art layers (256 x 256 pictures with
// soft transparent edges, each stretched into a third of the photo's
// height, as placed) flattened onto the 24 MP photo by FlattenLayers, the
// routine OK calls, on one thread. The reference is vips composite (one
// thread) laying the same ten clips, already at their placed size, over the
// same photo at the same places in the same run; the ratio printed at the
// end is our time over vips' run minus its plain copy of the photo.
#include <benchmark/benchmark.h>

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
bool WritePlacedClip(int i, const std::string& file)
{
    TBitmap32 clip = Clip(i);
    clip.SetDrawMode(TDrawMode::dmOpaque);
    const TLayerRect r = Place(i);
    TBitmap32 placed(int(r.Width()), int(r.Height()));
    placed.Clear(0);
    StretchDrawLayer(placed, {0, 0, r.Width(), r.Height()}, clip, true);
    const QImage image(reinterpret_cast<const uchar*>(placed.ConstBits()), placed.Width(), placed.Height(),
                       placed.Width() * 4, QImage::Format_ARGB32);
    return image.save(QString::fromStdString(file), "PNG");
}

}  // namespace

BENCHMARK(BM_ClipArtFlatten)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Picture();  // made before timing
    Scene();

    const std::string vips = OneThreadVips();
    bool compared = false;
    if (!vips.empty()) {
        const Workspace& w = Files();
        const std::string q = "'" + vips + "' ";
        const std::string bg = w.File("bg.v");
        bool ok = std::system((q + "copy '" + w.ppm + "' '" + bg + "'").c_str()) == 0;
        std::string inputs = bg, modes, xs, ys;
        for (int i = 0; ok && i < kClips; ++i) {
            const std::string n = std::to_string(i);
            const std::string png = w.File(("clip" + n + ".png").c_str());
            const std::string v = w.File(("clip" + n + ".v").c_str());
            ok = WritePlacedClip(i, png) && std::system((q + "copy '" + png + "' '" + v + "'").c_str()) == 0;
            inputs += " " + v;
            const std::string sep = i ? " " : "";
            modes += sep + "2";  // over
            xs += sep + std::to_string(int(Place(i).Left));
            ys += sep + std::to_string(int(Place(i).Top));
        }
        if (ok) {
            RegisterToolRuns("vips_composite",
                             q + "copy '" + bg + "' '" + w.File("o_copy.v") + "'",
                             q + "composite '" + inputs + "' '" + w.File("o_comp.v") + "' '" + modes + "' --x '" + xs +
                                 "' --y '" + ys + "'",
                             3);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    return RunAndPrintToolRatio(compared, "BM_ClipArtFlatten", "vips_composite",
                                "Clip-art OK (ten clips) vs vips composite (want <= 1.5): ours / reference");
}
