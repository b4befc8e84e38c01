/*
 * Runs lighting, automatic-fix and filter operations on pictures built in memory and checks the
 * pixels that come back. The input comes from hand-filled bitmaps or from two fixed-seed
 * generators, so a failure repeats exactly. Expected values are either worked out by hand,
 * recomputed by a slow direct method, or stated as properties such as rising tones or untouched
 * alpha. The thread tests share one helper that runs an operation twice under different settings
 * of the process-wide thread count and then puts that count back to 0.
 */
#include <gtest/gtest.h>

#include <functional>

#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// A linear congruential generator fills the picture; its unsigned arithmetic wraps by definition,
// so the same size and seed give the same pixels on any platform. The median test relies on this
// when it rebuilds its input instead of keeping a copy.
TBitmap32 Noisy(int w, int h, uint32_t seed = 3)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The whole 32-bit state becomes the pixel, so alpha is as random as the colours and
            // tests can tell whether an operation touches it.
            b.SetPixel(x, y, seed);
        }
    return b;
}

// A photo-like picture of a given brightness: smooth shapes plus grain.
TBitmap32 Scene(int w, int h, int base, int spread)
{
    TBitmap32 b(w, h);
    uint32_t s = 11;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // Adds a left-to-right ramp, a row pattern from -18 to 18 and grain from 0 to 7. With
            // base 160, spread 60 and width 400 the largest value is 160 + 59 + 18 + 7 = 244, and
            // green at 254 still fits; with base 10 the first pixel falls below zero and is
            // clamped to 0.
            const int v = std::clamp(base + (x * spread) / w + (y % 37) - 18 + int(s >> 29), 0, 255);
            b.SetPixel(x, y, Color32(uint8_t(v), uint8_t(std::min(255, v + 10)), uint8_t(std::max(0, v - 10))));
        }
    return b;
}

// The weights add up to 256, so a grey pixel keeps its own level after the shift and the result
// stays within 0 to 255.
int Luma(TColor32 c) { return (61 * RedComponent(c) + 174 * GreenComponent(c) + 21 * BlueComponent(c)) >> 8; }

// Ranks positions by the brightness of ref but averages the pixels of b at those positions, so the
// same spots are compared before and after an adjustment. Both bitmaps need the same size, and at
// least ten pixels, because a smaller picture makes the tenth zero and the mean 0/0.
double MeanOfTenth(const TBitmap32& ref, const TBitmap32& b, bool darkest)
{
    // Level first and index second: equal levels are ordered by position, which keeps the
    // selection deterministic.
    std::vector<std::pair<int, size_t>> order;
    for (size_t i = 0; i < ref.PixelCount(); ++i)
        order.emplace_back(Luma(ref.Bits()[i]), i);
    std::sort(order.begin(), order.end());
    const size_t tenth = order.size() / 10;
    double sum = 0;
    for (size_t k = 0; k < tenth; ++k)
        sum += Luma(b.Bits()[order[darkest ? k : order.size() - 1 - k].second]);
    return sum / double(tenth);
}

// Compares a single-threaded run with a four-threaded one, bit for bit. The callback must work on
// the bitmap it is given and carry no state from the first run to the second.
void ExpectThreadIndependent(const TBitmap32& input, const std::function<void(TBitmap32&)>& run)
{
    TBitmap32 one = input, many = input;
    qv::SetParallelThreadCount(1);
    run(one);
    qv::SetParallelThreadCount(4);
    run(many);
    // The count is global, so it is reset before the check and does not leak into later tests.
    qv::SetParallelThreadCount(0);
    EXPECT_TRUE(one == many);
}

}  // namespace

// ---- lighting ---------------------------------------------------------------

TEST(ShadowsHighlights, PresetsLiftDarkPhotosAndLowerBrightOnes)
{
    const TBitmap32 dark = Scene(420, 400, 10, 60);
    TBitmap32 out;
    AdjustShadowsHighlights(dark, out, FixedLightingParams(0, 150));
    // The end of the tone range that the preset aims at must move by more than 10 levels; the
    // opposite end only has to move in the same direction.
    EXPECT_GT(MeanOfTenth(dark, out, true), MeanOfTenth(dark, dark, true) + 10);
    EXPECT_GT(MeanOfTenth(dark, out, false), MeanOfTenth(dark, dark, false));

    const TBitmap32 bright = Scene(400, 420, 160, 60);  // bright but not clipped
    AdjustShadowsHighlights(bright, out, FixedLightingParams(150, 0));
    EXPECT_LT(MeanOfTenth(bright, out, false), MeanOfTenth(bright, bright, false) - 10);
    EXPECT_LT(MeanOfTenth(bright, out, true), MeanOfTenth(bright, bright, true));
}

TEST(ShadowsHighlights, GreyRampStaysMonotonicForEveryPreset)
{
    // Column x holds grey level x, so neighbouring columns differ by exactly one level and any
    // reversal of tones shows up as a falling step.
    TBitmap32 ramp(256, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.SetPixel(x, y, Color32(uint8_t(x), uint8_t(x), uint8_t(x)));
    const TParams presets[] = {{0, 20, 60, 50, 50, 50, 100},    {0, 150, 60, 100, 100, 50, 100},
                               {150, 0, 60, 100, 100, 50, 100}, {70, 70, 80, 100, 100, 50, 100},
                               {180, 180, 80, 100, 100, 50, 100}, {200, 200, 100, 200, 200, 0, 1}};
    for (const TParams& p : presets) {
        TBitmap32 out;
        AdjustShadowsHighlights(ramp, out, p);
        // Equal neighbours are accepted, since strong presets may merge levels; only a darker
        // pixel to the right of a lighter one fails.
        for (int x = 1; x < 256; ++x)
            ASSERT_LE(RedComponent(out.Pixel(x - 1, 4)), RedComponent(out.Pixel(x, 4))) << x;
    }
}

TEST(ShadowsHighlights, KeepsSourceSizeAlphaAndHandlesTinyPictures)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {374, 20}, {500, 380}}) {
        TBitmap32 src = Noisy(w, h);
        const TBitmap32 before = src;
        // Starts with a wrong size on purpose, so the size checks below prove that the output is
        // resized to match the source.
        TBitmap32 out(3, 3);
        AdjustShadowsHighlights(src, out, FixedLightingParams(100, 100));
        EXPECT_TRUE(src == before);
        // These must be fatal checks: the loop below indexes the source with the output's pixel
        // count.
        ASSERT_EQ(out.Width(), w);
        ASSERT_EQ(out.Height(), h);
        for (size_t i = 0; i < out.PixelCount(); ++i)
            ASSERT_EQ(AlphaComponent(out.Bits()[i]), AlphaComponent(src.Bits()[i]));
    }
    TBitmap32 flat(30, 30);
    flat.Clear(Color32(128, 128, 128));
    TBitmap32 out;
    AdjustShadowsHighlights(flat, out, TParams{});  // all amounts 0: nothing moves
    EXPECT_TRUE(out == flat);
    // The seventh parameter sets the radius, and both points fit 0.1 * value + 0.01: 1 gives 0.11
    // and 200 gives 20.01.
    EXPECT_DOUBLE_EQ(LightingMaskRadius(TParams{0, 0, 0, 0, 0, 0, 1}), 0.11);
    EXPECT_DOUBLE_EQ(LightingMaskRadius(TParams{0, 0, 0, 0, 0, 0, 200}), 20.01);
}

TEST(ShadowsHighlights, SameResultForAnyThreadCount)
{
    ExpectThreadIndependent(Scene(600, 400, 40, 150), [](TBitmap32& b) {
        // The adjustment takes separate source and destination bitmaps, so the input is copied
        // before b is overwritten.
        TBitmap32 src = b;
        AdjustShadowsHighlights(src, b, FixedLightingParams(120, 80));
    });
}

// ---- automatic fixes -------------------------------------------------------

TEST(AutoFixes, ClipCountAndLimits)
{
    // The values noted below fit n / 200 + 0.5 with halves rounded to even; one pixel gives 0.505,
    // which rounds to 1.
    EXPECT_EQ(TImaBest::ClipCount(1), 1);
    EXPECT_EQ(TImaBest::ClipCount(100), 1);    // 1.0 -> 1
    EXPECT_EQ(TImaBest::ClipCount(300), 2);    // 2.0 -> 2
    EXPECT_EQ(TImaBest::ClipCount(200), 2);    // 1.5 -> 2 (halves to even)
    EXPECT_EQ(TImaBest::ClipCount(600), 4);    // 3.5 -> 4
    EXPECT_EQ(TImaBest::ClipCount(400), 2);    // 2.5 -> 2
    std::array<int64_t, 256> h{};
    h[10] = 5;
    h[200] = 5;
    // Both occupied levels hold 5 pixels, more than the clip count of 4, so neither is skipped and
    // they become the limits.
    const auto l = TImaBest::StretchLimits(h, 4);
    EXPECT_EQ(l.low, 10);
    EXPECT_EQ(l.high, 200);
    // With no pixels the limits come back crossed, low 255 above high 0, so they cannot be
    // mistaken for a usable range.
    const auto none = TImaBest::StretchLimits(std::array<int64_t, 256>{}, 0);
    EXPECT_EQ(none.low, 255);
    EXPECT_EQ(none.high, 0);
}

TEST(AutoFixes, AutoContrastSpreadsByLuminanceAndKeepsAlpha)
{
    TBitmap32 b(51, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 51; ++x)
            b.SetPixel(x, y, Color32(uint8_t(100 + x), uint8_t(100 + x), uint8_t(100 + x), uint8_t(x + 1)));
    // Replaces one grey pixel with a coloured one whose weighted luminance is 98 although its red
    // is 120. The dark-end check therefore reads row 1, where column 1 is still plain grey 101.
    b.SetPixel(0, 0, Color32(120, 90, 110, 9));
    TImaBest::AutoContrast(b);
    // Spreading levels 100 to 150 over the full range moves each level about 5 steps, so a
    // tolerance of 10 leaves room for roughly two clipped levels at either end.
    EXPECT_LE(RedComponent(b.Pixel(1, 1)), 10);
    EXPECT_GE(RedComponent(b.Pixel(50, 1)), 245);
    EXPECT_EQ(AlphaComponent(b.Pixel(7, 2)), 8);
    EXPECT_EQ(AlphaComponent(b.Pixel(0, 0)), 9);
}

TEST(AutoFixes, UnchangedWhenAChannelCannotBeStretched)
{
    struct Case {
        const char* name;
        std::function<TBitmap32()> make;
    };
    // Each picture has at least one channel without a usable range. The lone black pixel is below
    // the clip count of 2 for 400 pixels, and in the flat red picture green and blue vary while
    // red stays at 77, which shows that one blocked channel holds back all three.
    const Case cases[] = {
        {"one colour", [] { TBitmap32 b(20, 20); b.Clear(Color32(30, 140, 200)); return b; }},
        {"white with one black pixel", [] { TBitmap32 b(20, 20); b.Clear(Color32(255, 255, 255)); b.SetPixel(3, 3, Color32(0, 0, 0)); return b; }},
        {"flat red", [] { TBitmap32 b(30, 30); for (int y = 0; y < 30; ++y) for (int x = 0; x < 30; ++x) b.SetPixel(x, y, Color32(77, uint8_t(x * 8), uint8_t(y * 8))); return b; }},
        {"1x1", [] { TBitmap32 b(1, 1); b.Clear(Color32(1, 2, 3)); return b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 b = c.make();
        const TBitmap32 before = b;
        TImaBest::AutoLevels(b);
        EXPECT_TRUE(b == before);
        // Flat red is left out here because its luminance does vary, so a stretch by luminance may
        // change it.
        if (std::string(c.name) != "flat red") {
            TImaBest::AutoContrast(b);
            EXPECT_TRUE(b == before);
        }
    }
}

TEST(AutoFixes, AutoLevelsStretchesEachChannelOnItsOwn)
{
    // Every level present fills at least one column of 4 pixels, above the clip count of 2 for 256
    // pixels, so the end levels survive clipping. Red runs from 50 to 113 and must reach exactly 0
    // and 255.
    TBitmap32 b(64, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            b.SetPixel(x, y, Color32(uint8_t(50 + x), uint8_t(100 + x / 2), uint8_t(x * 2)));
    TImaBest::AutoLevels(b);
    EXPECT_EQ(RedComponent(b.Pixel(0, 0)), 0);
    EXPECT_EQ(RedComponent(b.Pixel(63, 0)), 255);
    EXPECT_EQ(GreenComponent(b.Pixel(0, 0)), 0);
    EXPECT_EQ(BlueComponent(b.Pixel(63, 0)), 255);
}

TEST(AutoFixes, WhiteBalanceEqualisationAndSaturationProperties)
{
    TBitmap32 cast = Scene(60, 40, 60, 100);
    for (size_t i = 0; i < cast.PixelCount(); ++i) {
        const TColor32 c = cast.Bits()[i];
        // Red tops out at 183 + 40 = 223, so the added cast is not clipped. Alpha 100 is a marker
        // that must survive the correction.
        cast.Bits()[i] = Color32(uint8_t(std::min(255, RedComponent(c) + 40)), GreenComponent(c), BlueComponent(c), 100);
    }
    AutoWhiteBalance(cast);
    double sum[3] = {};
    for (size_t i = 0; i < cast.PixelCount(); ++i) {
        sum[0] += RedComponent(cast.Bits()[i]);
        sum[1] += GreenComponent(cast.Bits()[i]);
        sum[2] += BlueComponent(cast.Bits()[i]);
        ASSERT_EQ(AlphaComponent(cast.Bits()[i]), 100);
    }
    // All three sums cover the same pixels, so their ratios equal the ratios of the channel means:
    // 1.0 means the cast is gone, within 3 percent.
    EXPECT_NEAR(sum[0] / sum[1], 1.0, 0.03);
    EXPECT_NEAR(sum[2] / sum[1], 1.0, 0.03);

    // 32 levels with 8 pixels each: equalisation must stretch 100 to 131 over 0 to 255 while
    // keeping every level distinct, hence the strict comparison.
    TBitmap32 narrow(32, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            narrow.SetPixel(x, y, Color32(uint8_t(100 + x), uint8_t(100 + x), uint8_t(100 + x)));
    EqualizeHistogram(narrow);
    EXPECT_EQ(RedComponent(narrow.Pixel(0, 0)), 0);
    EXPECT_EQ(RedComponent(narrow.Pixel(31, 0)), 255);
    for (int x = 1; x < 32; ++x)
        EXPECT_LT(RedComponent(narrow.Pixel(x - 1, 0)), RedComponent(narrow.Pixel(x, 0)));

    // A uniform neutral grey has no colour to strengthen, no spread to equalise and no cast to
    // remove, so the three operations in a row must leave it alone.
    TBitmap32 grey(4, 4);
    grey.Clear(Color32(90, 90, 90));
    const TBitmap32 greyBefore = grey;
    AdjustSaturation(grey, 55);
    EqualizeHistogram(grey);
    AutoWhiteBalance(grey);
    EXPECT_TRUE(grey == greyBefore);
    TBitmap32 colour(1, 1);
    colour.Clear(Color32(150, 100, 100));
    AdjustSaturation(colour, 100);
    EXPECT_GT(RedComponent(colour.Pixel(0, 0)), 150);
    EXPECT_LT(GreenComponent(colour.Pixel(0, 0)), 100);
}

TEST(AutoFixes, SameResultForAnyThreadCount)
{
    ExpectThreadIndependent(Scene(300, 200, 40, 120), [](TBitmap32& b) {
        TImaBest::AutoLevels(b);
        EqualizeHistogram(b);
        AutoWhiteBalance(b);
    });
}

// ---- filters ------------------------------------------------------------------

TEST(FilterOps, NegativeTwiceIsTheIdentityAndMonochromeKeepsAlpha)
{
    TBitmap32 b = Noisy(13, 7);
    const TBitmap32 before = b;
    NegativeBitmap(b);
    // Without this check an operation that does nothing would also pass the round trip.
    EXPECT_FALSE(b == before);
    NegativeBitmap(b);
    EXPECT_TRUE(b == before);
    MonochromeBitmap(b);
    for (size_t i = 0; i < b.PixelCount(); ++i) {
        const TColor32 c = b.Bits()[i];
        ASSERT_EQ(AlphaComponent(c), AlphaComponent(before.Bits()[i]));
        ASSERT_EQ(RedComponent(c), GreenComponent(c));
        // Ties the conversion to the exact weights and truncation of Luma above; a change to
        // rounding on either side breaks this.
        ASSERT_EQ(RedComponent(c), Luma(before.Bits()[i]));
    }
}

TEST(FilterOps, SharpenKeepsFlatAreasCopiesBordersAndMakesOpaque)
{
    TBitmap32 flat(10, 10);
    // The weights in the formula below sum to 3 - 5 * 0.4 = 1, which is why a uniform area keeps
    // its colours; only alpha 20 becomes opaque.
    flat.Clear(Color32(90, 30, 200, 20));
    SharpenBitmap24(flat, 5);
    for (size_t i = 0; i < flat.PixelCount(); ++i)
        ASSERT_EQ(flat.Bits()[i], Color32(90, 30, 200));
    TBitmap32 b = Noisy(8, 6);
    const TBitmap32 before = b;
    SharpenBitmap24(b, 3);
    // One pixel from the left column and one from the bottom row: border pixels lack a full set of
    // neighbours, so their colours are copied and only alpha is set.
    EXPECT_EQ(b.Pixel(0, 3), before.Pixel(0, 3) | 0xFF000000u);
    EXPECT_EQ(b.Pixel(5, 5), before.Pixel(5, 5) | 0xFF000000u);
    // A dot on grey gets stronger: 3*200 - 0.4*(200 + 4*100) = 360 -> 255.
    TBitmap32 dot(5, 5);
    dot.Clear(Color32(100, 100, 100));
    dot.SetPixel(2, 2, Color32(200, 200, 200));
    SharpenBitmap24(dot, 3);
    EXPECT_EQ(RedComponent(dot.Pixel(2, 2)), 255);
    EXPECT_EQ(RedComponent(dot.Pixel(2, 1)), 60);  // 300 - 0.4 * 600
    TBitmap32 tiny = Noisy(2, 2);
    SharpenBitmap24(tiny, 3);  // too small: only made opaque
    EXPECT_EQ(AlphaComponent(tiny.Pixel(1, 1)), 255);
}

TEST(FilterOps, MedianRemovesSpecklesAndKeepsEdges)
{
    TBitmap32 b(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            b.SetPixel(x, y, x < 20 ? Color32(20, 20, 20) : Color32(220, 220, 220));
    b.SetPixel(5, 5, Color32(255, 0, 255));
    b.SetPixel(30, 20, Color32(0, 0, 0));
    MedianFilter(b, 3, 3);
    EXPECT_EQ(b.Pixel(5, 5), Color32(20, 20, 20));
    EXPECT_EQ(b.Pixel(30, 20), Color32(220, 220, 220));
    // At column 19 a 3x3 window holds six dark and three bright pixels, so the median stays dark;
    // column 20 is the mirror case. The edge neither moves nor blurs.
    EXPECT_EQ(b.Pixel(19, 10), Color32(20, 20, 20));
    EXPECT_EQ(b.Pixel(20, 10), Color32(220, 220, 220));

    // Against a direct sort on a random picture, even and odd windows.
    const TBitmap32 src = Noisy(23, 17);
    // The even 4x2 window has no true centre, and 30x30 is larger than the 23x17 picture, so every
    // window there depends on border handling.
    for (const auto& [wx, wy] : std::vector<std::pair<int, int>>{{3, 3}, {4, 2}, {5, 1}, {30, 30}}) {
        TBitmap32 got = src;
        MedianFilter(got, wx, wy);
        for (int y = 0; y < 17; y += 4)
            for (int x = 0; x < 23; x += 3)
                for (int shift = 0; shift <= 16; shift += 8) {
                    std::vector<int> v;
                    for (int j = 0; j < wy; ++j)
                        for (int i = 0; i < wx; ++i) {
                            // The window starts wx / 2 before the pixel, so a width of 4 covers x
                            // - 2 to x + 1. Positions outside the picture repeat the nearest
                            // border pixel.
                            const int sx = std::clamp(x - wx / 2 + i, 0, 22), sy = std::clamp(y - wy / 2 + j, 0, 16);
                            v.push_back(int((src.Pixel(sx, sy) >> shift) & 0xFF));
                        }
                    std::sort(v.begin(), v.end());
                    // Takes the lower of the two middle values for an even count: 8 samples give
                    // index 3, 9 samples give index 4.
                    ASSERT_EQ(int((got.Pixel(x, y) >> shift) & 0xFF), v[(v.size() - 1) / 2]) << wx << "x" << wy;
                }
    }
    EXPECT_EQ(NoiseWindowSide(24), 0);
    EXPECT_EQ(NoiseWindowSide(1000), 20);
    EXPECT_EQ(NoiseWindowSide(1600), 30);
    TBitmap32 one = Noisy(1, 1);
    MedianFilter(one, 0, 3);  // a zero window leaves the colours alone
    EXPECT_EQ(one.Pixel(0, 0), Noisy(1, 1).Pixel(0, 0) | 0xFF000000u);
}

TEST(FilterOps, ColorizeTintsByLuminance)
{
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, Color32(0, 0, 0));
    b.SetPixel(1, 0, Color32(116, 116, 116));
    b.SetPixel(2, 0, Color32(255, 255, 255));
    ColorizeBitmap(b, 0, 100, 1.1);
    // Black and white must stay untinted, because no hue shows at either end of the lightness
    // scale.
    EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(b.Pixel(2, 0), Color32(255, 255, 255));
    EXPECT_GT(RedComponent(b.Pixel(1, 0)), 200);  // hue 0 at mid lightness is red
    EXPECT_LT(GreenComponent(b.Pixel(1, 0)), 20);
}

TEST(FilterOps, MaskerReadsASmallerMaskSafely)
{
    TBitmap32 pic(6, 5);
    pic.Clear(Color32(1, 2, 3));
    TBitmap32 mask(2, 2);
    mask.Clear(Color32(0, 0, 0));
    mask.SetPixel(1, 1, Color32(200, 0, 0));
    Masker(pic, mask);
    EXPECT_EQ(AlphaComponent(pic.Pixel(0, 0)), 0);
    // The position lies outside the 2x2 mask yet gets the value of its last pixel; a repeated mask
    // would read (1, 0) here and give 0. The 200 is the mask's red value, not its luminance.
    EXPECT_EQ(AlphaComponent(pic.Pixel(5, 4)), 200);
    EXPECT_EQ(pic.Pixel(5, 4) & 0xFFFFFFu, Color32(1, 2, 3) & 0xFFFFFFu);
    TBitmap32 maska(2, 2);
    // Colours are 255 but alpha is 0, so the expected 255 can only come from the mask's colours.
    // The mask is the first argument here, whereas Masker takes the picture first.
    maska.Clear(Color32(255, 255, 255, 0));
    Masking(maska, pic);
    EXPECT_EQ(AlphaComponent(pic.Pixel(3, 3)), 255);
}

TEST(FilterOps, SameResultForAnyThreadCount)
{
    ExpectThreadIndependent(Noisy(64, 90), [](TBitmap32& b) {
        // The sharpening works on the median's output, so a difference from the first step carries
        // through to the comparison.
        MedianFilter(b, 5, 7);
        SharpenBitmap24(b, 5);
    });
}

TEST(FilterOps, ContourDrawsOneRingPerPercentStep)
{
    TBitmap32 b(1000, 200);
    b.Clear(Color32(128, 128, 128));
    // 3 percent of 1000 gives 30 rings, so columns 0 to 29 change and column 30 keeps its grey.
    // Row 100 is far from the top and bottom edges, so it crosses only the vertical sides of the
    // rings.
    ButtonizeImage(b, 3, 30, true, 1000);
    for (int i = 0; i < 30; ++i)  // ring 15 has contrast 30 - 2 * 15 = 0: where raised turns sunken
        ASSERT_EQ(b.Pixel(i, 100) != Color32(128, 128, 128), i != 15) << i;
    EXPECT_EQ(b.Pixel(30, 100), Color32(128, 128, 128));
    EXPECT_GT(RedComponent(b.Pixel(0, 100)), 128);    // raised at the edge: light on the left
    EXPECT_LT(RedComponent(b.Pixel(999, 100)), 128);  // and dark on the right
    EXPECT_LT(RedComponent(b.Pixel(29, 100)), 128);   // the inner contour turns sunken
    // Nothing is asserted from here on: the calls pass by returning normally with a one-pixel
    // bitmap, a rectangle larger than it and an extreme negative contrast.
    TBitmap32 tiny(1, 1);
    tiny.Clear(Color32(10, 10, 10));
    ButtonizeImage(tiny, 9, 100, false, 1);
    RaiseRect(tiny, -5, -5, 10, 10, -300);  // clipped, never outside the bitmap
}
