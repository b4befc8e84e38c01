// The drop shadow and the photo frame on a 24 MP picture, with libvips in
// this process doing the reference's share of the same work: for the shadow
// a Gaussian blur of the shadow's alpha with the same sigma plus compositing
// the photo over it; for the frame a resize of an equal-sized frame canvas
// to the result size plus inserting the photo. One thread against one, then
// all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "compositions/decor/DecorOps.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

TBitmap32 FrameTile()
{
    TBitmap32 tile(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tile.SetPixel(x, y, Color32(uint8_t(120 + x), uint8_t(60 + y), uint8_t(40 + (x ^ y))));
    return tile;
}

void BM_DropShadow(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 bmp = Picture();
        AddDropShadow(bmp, nullptr);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_SuperFraming7(benchmark::State& state)
{
    const TBitmap32 tile = FrameTile();
    for (auto _ : state) {
        TBitmap32 bmp = Picture();
        SuperFraming(bmp, tile, 7, state.range(0) != 0, nullptr);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}


// vips's share of the drop shadow: blur of the alpha, composite of the photo.
}  // namespace

BENCHMARK(BM_DropShadow)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperFraming7)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process. The shadow: the photo's alpha blurred at half
    // the shadow's radius, and the photo laid over a canvas of the grown size.
    // The frame: the frame canvas resized to the result's size and the photo
    // inserted into it.
    const TBitmap32& picture = Picture();
    const VipsRef photo = VipsWrap(picture);
    const int r = ShadowRadius(kWidth), o = ShadowOffset(r);
    const int before = std::max(0, r - o), gw = kWidth + before + o + r, gh = kHeight + before + o + r;
    std::vector<uint8_t> alphaBytes(size_t(gw) * gh, 0);
    for (int y = before + o; y < before + o + kHeight; ++y)
        std::fill_n(alphaBytes.begin() + size_t(y) * gw + before + o, kWidth, uint8_t(255));
    const VipsRef alpha(vips_image_new_from_memory(alphaBytes.data(), alphaBytes.size(), gw, gh, 1, VIPS_FORMAT_UCHAR));
    VipsRef black, srgb;
    VipsCheck(vips_black(black.out(), gw, gh, "bands", 4, nullptr), "black");
    VipsCheck(vips_copy(black, srgb.out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), "copy");
    const VipsRef canvas = VipsMaterialize(srgb);
    Compare("drop shadow (AddDropShadow)", [] {
        TBitmap32 bmp = Picture();
        AddDropShadow(bmp, nullptr);
    }, "vips_gaussblur of the alpha + vips_composite2 over",
            VipsSteps({VipsGaussBlur(alpha, std::max(0.5, r / 2.0)), [&](VipsImage** out) {
                           return vips_composite2(canvas, photo, out, VIPS_BLEND_MODE_OVER, "x", before, "y", before,
                                                  nullptr);
                       }}),
            1.5, kVipsThreads, 3);

    const TBitmap32 tile = FrameTile();
    const TFrameGeometry g = FrameGeometry(kWidth, kHeight, 64, 7, true);
    TBitmap32 F;
    BuildFrameCanvas(tile, g.canvas, F);
    const VipsRef frame = VipsWrap(F);
    const double sx = double(g.result.width()) / F.Width(), sy = double(g.result.height()) / F.Height();
    Compare("frame 7 % (SuperFraming)", [&] {
        TBitmap32 bmp = Picture();
        SuperFraming(bmp, tile, 7, true, nullptr);
    }, "vips_resize of the frame + vips_insert of the photo", VipsWork([&](VipsImage** out) {
        VipsRef big;
        if (vips_resize(frame, big.out(), sx, "vscale", sy, nullptr))
            return -1;
        return vips_insert(big, photo, out, g.t, g.t, nullptr);
    }), 1.5, kVipsThreads, 3);
    return 0;
}
