// The feathered cut-out of a montage layer at full size: a 24 MP photo cut
// out with an ellipse drawn on its 1344 pixels wide work copy, the border
// blur at 11 (radius 6000 / 1000 x 2 x 11 = 132, sigma 66), exactly what the
// full-size render calls (CutOutFromStream). The reference is libvips in
// this process blurring an 8-bit ellipse mask of the same size with the same
// sigma (gaussblur) and joining it to the photo as its alpha (bandjoin); one
// thread against one, then all cores against all cores.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"
#include "bench/support/BenchTiming.h"

#include "compositions/montage/cutout/MontageSelection.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

constexpr int kWorkW = 1344;

double Koef() { return double(Picture().Width()) / kWorkW; }

const QByteArray& Stream()
{
    static const QByteArray stream = [] {
        const int workH = int(std::lround(Picture().Height() / Koef()));
        TMontageSelection s;
        s.AddPolygon(EllipsePolygon(QRect(kWorkW / 10, workH / 10, kWorkW * 8 / 10, workH * 8 / 10)));
        return WriteSelectionStream(s);
    }();
    return stream;
}

void BM_CutOutFeathered(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 out;
        if (!CutOutFromStream(Picture(), Stream(), Koef(), 11, out))
            state.SkipWithError("cut-out failed");
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

// The full-size mask, for vips.
TSelectionMask FullMask()
{
    TMontageSelection s;
    ReadSelectionStream(Stream(), s);
    ResizeSelection(s, Koef());
    return RasterizeSelection(s, Picture().Width(), Picture().Height());
}

}  // namespace

BENCHMARK(BM_CutOutFeathered)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    Stream();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: the mask blurred (sigma 66) and joined to the
    // photo as its alpha.
    const TSelectionMask m = FullMask();
    std::vector<uint8_t> maskBytes(size_t(m.Width()) * m.Height());
    for (int y = 0; y < m.Height(); ++y)
        std::memcpy(maskBytes.data() + size_t(y) * m.Width(), m.Row(y), size_t(m.Width()));
    StartVips();
    const VipsRef mask(vips_image_new_from_memory(maskBytes.data(), maskBytes.size(), m.Width(), m.Height(), 1,
                                                  VIPS_FORMAT_UCHAR));
    const TBitmap32 photo = Picture();
    const VipsRef picture = VipsWrap(photo);
    VipsRef rgb;
    VipsCheck(vips_extract_band(picture, rgb.out(), 0, "n", 3, nullptr), "bands");
    Compare("feathered cut-out (CutOutFromStream)", [] {
        TBitmap32 out;
        CutOutFromStream(Picture(), Stream(), Koef(), 11, out);
    }, "vips_gaussblur 66 + vips_bandjoin", VipsWork([&](VipsImage** out) {
        VipsRef blurred;
        if (vips_gaussblur(mask, blurred.out(), 66.0, nullptr))
            return -1;
        return vips_bandjoin2(rgb, blurred, out, nullptr);
    }), 1.5, kVipsThreads, 3);
    return 0;
}
