// Every full-size pixel routine gives the same bits on one thread and on many.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "compositions/montage/LayerGeometry.h"
#include "corrections/crop/CropPresets.h"
#include "corrections/fade/FadeOps.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/levels/GimpHistogram.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "effects/filters/BlurPasses.h"
#include "effects/filters/DisplaceMap.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/HueSatLight.h"
#include "effects/filters/TileShrunk.h"
#include "effects/filters/Watercolor.h"
#include "effects/geometry/Geometry.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/BandAccessCounts.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/LayerFinishing.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Odd sizes, so bands split unevenly; random alpha, so blending paths run.
TBitmap32 Noise(int w, int h, uint32_t seed, bool opaque = false)
{
    // The loop below writes each pixel, so the picture needs no clearing first.
    TBitmap32 bmp;
    bmp.SetSizeUninitialized(w, h);
    // The same seed gives the same sequence on each call, so a second call with the same arguments
    // yields an equal picture. The tests rely on this to rebuild their source for comparison.
    std::mt19937 rng(seed);
    TColor32* p = bmp.Bits();
    for (size_t i = 0; i < bmp.PixelCount(); ++i)
        p[i] = TColor32(rng()) | (opaque ? 0xFF000000u : 0u);
    return bmp;
}

// One routine under test. The name becomes part of the test's own name, so it must be unique and
// made of letters, digits or underscores. run must give the same picture each time for the same
// source, since its results at different thread counts are compared bit by bit.
struct RoutineCase {
    std::string name;
    std::function<TBitmap32(const TBitmap32&)> run;
};

// The entries only hold closures; pixels are worked on when a test calls run. Any engine,
// generator or mask a routine needs is therefore made inside its closure, so that no state passes
// from one run to the next.
std::vector<RoutineCase> Routines()
{
    // Adapts a routine that changes its argument: f works on a copy, and the copy is the result.
    // The source must stay as it was, because the same one is given to each later run.
    auto inPlace = [](std::function<void(TBitmap32&)> f) {
        return [f](const TBitmap32& src) {
            TBitmap32 b = src;
            f(b);
            return b;
        };
    };
    return {
        {"BrightnessContrast", inPlace([](TBitmap32& b) { ApplyBrightnessContrast(b, {40, -60}); })},
        {"ColorBalance", inPlace([](TBitmap32& b) { ApplyColorBalance(b, {20, -30, 50}); })},
        {"ColorBalanceLarge", [](const TBitmap32& s) {
             // Past a million pixels the tone tables take another path.
             TBitmap32 big(s.Width() * 4, s.Height() * 4);
             // Tiles the source four times each way. From 301 by 257 this makes 1204 by 1028, or
             // 1,237,712 pixels, enough to pass the million. Column 301 reads source column 0
             // again.
             for (int y = 0; y < big.Height(); ++y)
                 for (int x = 0; x < big.Width(); ++x)
                     big.SetPixel(x, y, s.Pixel(x % s.Width(), y % s.Height()));
             ApplyColorBalance(big, {20, -30, 50});
             return big;
         }},
        {"HueSatLight", [](const TBitmap32& s) { TBitmap32 d; AdjustHueSatLight32(s, d, 37, 120, -40); return d; }},
        {"HueSatLightInPlace", inPlace([](TBitmap32& b) { AdjustHueSatLight32(b, b, -90, -70, 60); })},
        {"HueSatLightEightLanes", [](const TBitmap32& s) {
             // The lane count outlives the call, so the current one is kept here and put back
             // afterwards, or the cases that follow would run with 8 too.
             const int machine = HueSatLightLanes();
             SetHueSatLightLanes(8);
             TBitmap32 d;
             AdjustHueSatLight32(s, d, 37, 120, -40);
             SetHueSatLightLanes(machine);
             return d;
         }},
        {"BlurPasses", inPlace([](TBitmap32& b) { BlurBitmapPasses(b, 2); })},
        {"BlurPassOffset7", inPlace([](TBitmap32& b) { BlurBitmapPass(b, 7); })},
        {"GaussianBlurRadius2", inPlace([](TBitmap32& b) { GaussianBlurBitmap32(b, 2); })},
        {"GaussianBlurRadius10", inPlace([](TBitmap32& b) { GaussianBlurBitmap32(b, 10); })},
        {"ResizeDraftHalf", [](const TBitmap32& s) { TBitmap32 d; ResizeBitmap32(s, d, s.Width() / 2, s.Height() / 2, TDraftResampler()); return d; }},
        {"ResizeKernelGrow", [](const TBitmap32& s) { TBitmap32 d; ResizeBitmap32(s, d, s.Width() * 3 / 2, s.Height() + 41, TKernelResampler()); return d; }},
        {"ResizeLinear", [](const TBitmap32& s) { TBitmap32 d; ResizeBitmap32(s, d, 120, 333, TLinearResampler()); return d; }},
        {"ResizeNearest", [](const TBitmap32& s) { TBitmap32 d; ResizeBitmap32(s, d, 500, 90, TNearestResampler()); return d; }},
        {"ResizeBitmap32Fill", inPlace([](TBitmap32& b) { b.SetDrawMode(TDrawMode::dmBlend); ResizeBitmap32(&b, 200, 170, true, 0xFF336699u); })},
        {"RotateFreeSmooth", inPlace([](TBitmap32& b) { RotateFree(b, 17, true); })},
        {"RotateFreeNearest", inPlace([](TBitmap32& b) { RotateFree(b, -33, false); })},
        {"RotateAndCrop", inPlace([](TBitmap32& b) { RotateAndCrop(b, 4.5); })},
        {"TransformCubicOpaque", [](const TBitmap32& s) {
             TBitmap32 d(s.Width(), s.Height());
             TAffineTransformation t;
             // For the 301 by 257 source the turn is about 150.5, 128.5; dividing by 2.0 keeps the
             // half that integer division would drop.
             t.Rotate(s.Width() / 2.0, s.Height() / 2.0, 11);
             t.Scale(1.1);
             Transform(d, s, t, TKernelResampler());
             return d;
         }},
        {"Rotate90", inPlace([](TBitmap32& b) { Rotate90(b); })},
        {"Rotate270", inPlace([](TBitmap32& b) { Rotate270(b); })},
        {"Rotate180", inPlace([](TBitmap32& b) { Rotate180(b); })},
        {"FlipHorizontal", inPlace([](TBitmap32& b) { FlipHorizontal(b); })},
        {"FlipVertical", inPlace([](TBitmap32& b) { FlipVertical(b); })},
        {"MakeOpaque", inPlace([](TBitmap32& b) { MakeOpaque(b); })},
        {"CopyOpaque", [](const TBitmap32& s) { TBitmap32 d; CopyOpaque(s, d); return d; }},
        {"FlattenOnto", inPlace([](TBitmap32& b) { FlattenOnto(b, clWhite32); })},
        {"Clear", inPlace([](TBitmap32& b) { b.Clear(0x80112233u); })},
        {"IEBitmapRoundTrip", [](const TBitmap32& s) { return IEBitmapToNewBitmap32(Bitmap32ToNewIEBitmap(s)); }},
        {"BrightnessContrastSaturation", inPlace([](TBitmap32& b) { AdjustBrightnessContrastSaturation32(b, 20, 35, -40); })},
        {"MaskToAlpha", inPlace([](TBitmap32& b) { ApplyMaskToAlpha(b, Noise(b.Width(), b.Height(), 9), true); })},
        {"ReduceBox", [](const TBitmap32& s) { TBitmap32 d; ReduceBitmapBox(s, 3, d); return d; }},
        {"TileShrunk", inPlace([](TBitmap32& b) { TileShrunkCopy(b, 37); })},
        {"RotateBitmapAA", [](const TBitmap32& s) { return RotateBitmapAA(s, 23.5); }},
        {"HistogramCounts", [](const TBitmap32& s) {
             // The counts of the four channels, one row each.
             TGimpHistogram32 h;
             h.gimp_histogram_calculate(s);
             // The counts are carried as pixels, the level as column and the channel as row, so
             // the same picture comparison serves for them. A count is at most 301 * 257 = 77,357
             // here, which fits a pixel's 32 bits.
             TBitmap32 d(256, 4);
             for (int ch = 0; ch < 4; ++ch)
                 for (int i = 0; i < 256; ++i)
                     d.SetPixel(i, ch, TColor32(h.gimp_histogram_get_value(ch, i)));
             return d;
         }},
        {"HistogramCountsOpenedOnRed", [](const TBitmap32& s) {
             // Red counted on opening, the others when read, the sum channel first.
             TGimpHistogram32 h;
             h.gimp_histogram_calculate(s, 1);
             TBitmap32 d(256, 2);
             for (int i = 0; i < 256; ++i) {
                 // Channel 5 is read before channel 0 at each level, so at level 0 it is this read
                 // that meets channels not yet counted.
                 d.SetPixel(i, 0, TColor32(h.gimp_histogram_get_value(5, i)));
                 d.SetPixel(i, 1, TColor32(h.gimp_histogram_get_value(0, i)));
             }
             return d;
         }},
        {"HistogramCountsNearNeighbours", [](const TBitmap32& s) {
             // Neighbours within a few levels of each other, as in a photo.
             TBitmap32 smooth(s.Width(), s.Height());
             for (int y = 0; y < s.Height(); ++y)
                 for (int x = 0; x < s.Width(); ++x) {
                     // The ramp rises by at most 1 from one pixel to the next and the noise adds 0
                     // to 7, so neighbours in a row differ by 8 at most, except where the value
                     // wraps. At x = 300, y = 256 the ramp is 270, which the 8-bit cast turns into
                     // 14 before any noise.
                     const uint8_t v = uint8_t((x + 2 * y) / 3 + (s.Pixel(x, y) & 7));
                     // The other two channels follow v at half the slope and in reverse: 200 gives
                     // 100 and 55. The three histograms thus differ while neighbours stay close in
                     // each.
                     smooth.SetPixel(x, y, Color32(v, uint8_t(v / 2), uint8_t(255 - v)));
                 }
             TGimpHistogram32 h;
             h.gimp_histogram_calculate(smooth);
             TBitmap32 d(256, 1);
             for (int i = 0; i < 256; ++i)
                 d.SetPixel(i, 0, TColor32(h.gimp_histogram_get_value(0, i)));
             return d;
         }},
        {"LensGeometry", [](const TBitmap32& s) {
             // The result's size comes back through w and h, so the picture can be made only after
             // the call. The copy needs it to have room for every returned pixel.
             int w = 0, h = 0;
             const auto px = geometry(s.Width(), s.Height(), s.ConstBits(), &w, &h, 35, -25, 15, 20, 4.0f, true, false, true);
             TBitmap32 d(w, h);
             std::copy(px.begin(), px.end(), d.Bits());
             return d;
         }},
        {"SoftShadow", inPlace([](TBitmap32& b) { AddSoftShadow32(b, 0xFF204060u, 9, 23); })},
        {"Watercolor", inPlace([](TBitmap32& b) {
             TMainWater engine;
             engine.Setting = WaterPreset(1);
             // Seeded anew for each run, so the painting draws the same random numbers whatever
             // the thread count. A generator kept between runs would make the pictures differ by
             // itself.
             TNoiseRandom rng(6);
             engine.RunClick(b, 3, rng);  // the painting engine's run, no window
         })},
        {"FadeTowards", inPlace([](TBitmap32& b) { FadeTowards(b, Noise(b.Width(), b.Height(), 3, true), 90); })},
        {"MaskerFromAMask", inPlace([](TBitmap32& b) { Masker(b, Noise(b.Width() / 2, b.Height() / 2, 4)); })},
        {"MaskingStretched", inPlace([](TBitmap32& b) {
             // A third of 301 by 257 is 100 by 85 after rounding down, so the mask has to be
             // stretched by a factor that is not whole in either direction.
             TBitmap32 mask = Noise(b.Width() / 3, b.Height() / 3, 7);
             Masking(mask, b);
         })},
        {"DimOutsideFrame", inPlace([](TBitmap32& b) {
             // The second rectangle lies within the first, and both lie within the 301 by 257
             // source.
             DimOutsideFrame(b, TLayerRect{5, 7, 290, 250}, TLayerRect{40, 30, 200, 180}, 0x80000000u);
         })},
        {"CropPicture", [](const TBitmap32& s) {
             TBitmap32 d;
             CropPicture(s, TLayerRect{13, 9, 250, 201}, d);
             return d;
         }},
        {"DisplaceByMap", [](const TBitmap32& s) {
             // The result is given its size beforehand. The map has the source's size but another
             // seed, so the shifts are unrelated to the pixels they move.
             TBitmap32 d(s.Width(), s.Height());
             DisplaceByMap(s, Noise(s.Width(), s.Height(), 5), d, 12, 30);
             return d;
         }},
    };
}

// Runs each test once for every entry of Routines(). The thread count is shared by the whole
// process, so the tests set it themselves and the fixture puts it back.
class ParallelRoutines : public ::testing::TestWithParam<RoutineCase> {
protected:
    // Runs also when a failed ASSERT has left the test early. A count of 0 returns to the number
    // of usable cores, so a forced count does not reach later tests.
    void TearDown() override { qv::SetParallelThreadCount(0); }
};

// The one-thread result is the reference. This shows that the bits do not depend on how the work
// is cut, not that the picture itself is right.
TEST_P(ParallelRoutines, OneThreadAndManyGiveTheSameBits)
{
    const TBitmap32 src = Noise(301, 257, 42);
    qv::SetParallelThreadCount(1);
    const TBitmap32 single = GetParam().run(src);
    // None of these counts divides 257 rows evenly: 2 and 8 leave one row over, 3 leaves two.
    for (int threads : {2, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        // The bands write through pointers taken before them: a writing
        // access inside a band takes a lock on every row, and copies a shared
        // picture on one band while the others wait.
        const long accessesBefore = qv::InBandWriteAccesses();
        const TBitmap32 many = GetParam().run(src);
        // The counter runs on across calls, so only its growth during this run is checked.
        EXPECT_EQ(qv::InBandWriteAccesses() - accessesBefore, 0) << GetParam().name << " with " << threads << " threads";
        // Sizes come first and end the test on a mismatch, so a wrong size is reported with its
        // numbers and not just as differing pictures.
        ASSERT_EQ(single.Width(), many.Width());
        ASSERT_EQ(single.Height(), many.Height());
        EXPECT_TRUE(single == many) << GetParam().name << " with " << threads << " threads";
    }
    // The source is never changed through memory it shares with a result.
    EXPECT_TRUE(src == Noise(301, 257, 42));
}

// Out of memory or of threads the system refuses new workers: the routine
// runs on the threads there are (the calling one at least), with the same bits.
TEST_P(ParallelRoutines, WorkersThatCannotStartLeaveTheSameBits)
{
    // The reference is made before the starter is replaced, so the refusals can affect only the
    // second run.
    const TBitmap32 src = Noise(301, 257, 42);
    qv::SetParallelThreadCount(1);
    const TBitmap32 single = GetParam().run(src);
    // The return type has to be written out: a lambda that only throws would be deduced to return
    // void, which does not fit a starter returning std::thread.
    qv::SetParallelThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    // The starter is shared by the process; the guard puts the default back however the test ends,
    // or later tests would be refused workers too.
    auto restore = qScopeGuard([] { qv::SetParallelThreadStarter({}); });
    // Workers from earlier tests stay in the pool, so a small count might be met without asking
    // the starter at all.
    qv::SetParallelThreadCount(64);  // more threads than the pool has
    // Declared outside the macro, whose statement has a scope of its own. If the routine throws,
    // this stays empty and the comparison below fails as well.
    TBitmap32 many;
    EXPECT_NO_THROW(many = GetParam().run(src)) << GetParam().name;
    EXPECT_TRUE(single == many) << GetParam().name;
}

// Without the name function the cases would be numbered; with it a failure names its routine, and
// one routine can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(All, ParallelRoutines, ::testing::ValuesIn(Routines()),
                         [](const ::testing::TestParamInfo<RoutineCase>& info) { return info.param.name; });

}  // namespace
