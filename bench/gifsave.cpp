// The palette and error diffusion a GIF save of a photo runs (QuantizeColours,
// 256 colours, as the GIF writer calls it) on a 1200 x 900 photo-like picture,
// beside ImageMagick's quantizer (MagickQuantizeImage, 256 colours,
// dithering on) on the same pixels, in this process, one thread
// each. Both work on a fresh copy every run (ImageMagick's changes its
// picture in place; a picture already reduced would quantize faster).
#include "bench/support/Compare.h"
#include "bench/support/MagickReference.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ColourQuantizer.h"
#include "platform/imagesuite/TIEBitmap.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchTiming.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace benchsupport;

namespace {

// Smooth fields of several colours crossing each other, with a little grain
// (the kind of photo whose GIF shows banding when the palette is poor).
TIEBitmap PlasmaPhoto()
{
    const int w = 1200, h = 900;
    TIEBitmap b(w, h);
    uint32_t state = 12345u;
    for (int y = 0; y < h; ++y) {
        uint8_t* d = b.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 3) {
            state = state * 1664525u + 1013904223u;
            const double fx = x / double(w), fy = y / double(h);
            const double grain = double(int(state >> 28) - 8) * 0.6;
            const double r = 128 + 90 * std::sin(6.1 * fx + 2.3 * fy) + 30 * std::sin(3.0 * fx * fy) + grain;
            const double g = 128 + 80 * std::sin(4.7 * fy - 3.1 * fx) + 35 * std::cos(2.5 * fx) + grain;
            const double bl = 128 + 85 * std::cos(5.3 * (fx + fy)) + 30 * std::sin(3.5 * fy) + grain;
            d[0] = uint8_t(std::clamp(r, 0.0, 255.0));
            d[1] = uint8_t(std::clamp(g, 0.0, 255.0));
            d[2] = uint8_t(std::clamp(bl, 0.0, 255.0));
        }
    }
    return b;
}

const TIEBitmap& Photo()
{
    static const TIEBitmap photo = PlasmaPhoto();
    return photo;
}

void BM_GifPaletteAndDiffusion(benchmark::State& state)
{
    for (auto _ : state) {
        TQuantizedPicture q = QuantizeColours(Photo(), 256);
        benchmark::DoNotOptimize(q.Indices.data());
    }
}

}  // namespace

BENCHMARK(BM_GifPaletteAndDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();
    if (!StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32 pixels = IEBitmapToNewBitmap32(Photo());
    std::unique_ptr<MagickPicture> magick;
    // Error diffusion runs pixel after pixel on one thread by nature; the
    // target leaves room for the palette search being ours, and is what a
    // save of a screen-sized photo can take without being felt.
    CompareOneThread("GIF palette and error diffusion, 256 colours (QuantizeColours)",
                     [&] { QuantizeColours(Photo(), 256); },
                     "ImageMagick MagickQuantizeImage 256, dithering on",
                     Task([&] { magick = std::make_unique<MagickPicture>(pixels, false); },
                          [&] { MagickQuantize(*magick, 256); }),
                     1.5, kMagickThreads, 5);
    return 0;
}
