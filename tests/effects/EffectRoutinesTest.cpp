// The effect routines on small drawn pictures: the values their definitions
// give, the neutral overlays, and the odd sizes and presets they must survive.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "corrections/filters/FilterOps.h"
#include "effects/filters/Emboss.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/MirrorEffects.h"
#include "effects/filters/OverlayEffects.h"
#include "effects/filters/TileImage.h"
#include "effects/filters/ToneEffects.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/imagesuite/JpegEncoder.h"

namespace {

// The casts keep only the low eight bits, so callers must pass 0 to 255; 256 would come out as
// black. The tests compare whole pixels, so the alpha that the three-argument Color32 sets is part
// of every exact match against Grey.
TColor32 Grey(int v) { return Color32(uint8_t(v), uint8_t(v), uint8_t(v)); }

// A picture with something in every pixel: gradients in each channel.
TBitmap32 Drawn(int w, int h)
{
    // Red rises from 0 to 255 across the width and green does the same down the height, so for w =
    // 5 the reds are 0, 63, 127, 191 and 255. Blue is masked to a byte and wraps on larger
    // pictures. The max(1, ...) keeps one-column and one-row pictures from dividing by zero.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)),
                                     uint8_t((x * 7 + y * 13) & 0xFF)));
    return b;
}

TBitmap32 Flat(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Sorting drops the positions and keeps each colour with its number of repeats, so two equal
// results mean that pixels were only moved, with none lost, invented or duplicated.
std::vector<TColor32> SortedPixels(const TBitmap32& b)
{
    std::vector<TColor32> v(b.ConstBits(), b.ConstBits() + b.PixelCount());
    std::sort(v.begin(), v.end());
    return v;
}

// ---- tone -------------------------------------------------------------------

TEST(ToneEffects, SolarisWrapsPastWhite)
{
    // The expected values are the nearest multiple of the amount, halves going to the even
    // multiple, cut to eight bits. With amount 20, 255 / 20 = 12.75 rounds to 13, and 13 * 20 =
    // 260 wraps to 4. For 30, 8.5 goes to 8 and gives 240; 10 / 20 = 0.5 goes to 0, while 30 / 20
    // = 1.5 goes to 2 and gives 40.
    struct Case {
        int amount, in, out;
    } cases[] = {{20, 255, 4}, {30, 255, 240}, {20, 0, 0}, {20, 9, 0}, {20, 10, 0}, {20, 30, 40}, {100, 150, 200}};
    for (const Case& c : cases) {
        TBitmap32 b = Flat(3, 2, Color32(uint8_t(c.in), uint8_t(c.in), uint8_t(c.in), 90));
        Solaris(c.amount, b);
        EXPECT_EQ(b.Pixel(1, 1), Color32(uint8_t(c.out), uint8_t(c.out), uint8_t(c.out), 90)) << c.amount << " " << c.in;
    }
    // Amounts of zero and below mean no effect, for the full routine and for the preview alike.
    // Zero in particular cannot be used as a step to round to.
    TBitmap32 b = Drawn(5, 5), kept = b;
    Solaris(0, b);
    PreviewSolaris(-3, b);
    EXPECT_EQ(b, kept);
}

TEST(ToneEffects, SolarisReportsRowsAndFinishes)
{
    // The callbacks keep only the latest position, so last == max == 700 says that the final
    // report covers the full height, and done == 1 that the finish call comes exactly once.
    TBitmap32 b = Drawn(20, 700);
    int last = -1, max = 0, done = 0;
    TEffectProgress p{[&](int pos, int m) { last = pos, max = m; }, [&] { ++done; }};
    Solaris(40, b, p);
    EXPECT_EQ(last, 700);
    EXPECT_EQ(max, 700);
    EXPECT_EQ(done, 1);
}

TEST(ToneEffects, LitographColoursAndTwoTones)
{
    // Half dark, half light: the automatic threshold falls between.
    TBitmap32 src(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            src.SetPixel(x, y, x < 4 ? Grey(40) : Grey(220));
    // Presets 1..3 tint the dark parts with the hues 65, 170 and 240 at half
    // saturation and half lightness; 4..7 fill them with their colours. The
    // light parts turn white.
    const std::pair<int, TColor32> dark[] = {
        {1, Color32(181, 191, 64)}, {2, Color32(64, 191, 170)}, {3, Color32(64, 64, 191)},
        {4, Color32(0, 0, 255)},    {5, Color32(37, 164, 19)},  {6, Color32(255, 100, 26)},
        {7, Color32(0, 0, 160)},
    };
    // The tints can be worked out by hand. Half saturation at half lightness puts the channels
    // between 64 and 191. Hue 65 lies 5 degrees past yellow, so red drops by 5/60 of that span,
    // from 191 to 181. OR-ing in 0xFF000000 leaves alpha out of the comparison.
    for (auto [num, colour] : dark) {
        TBitmap32 b = src;
        Litograph(b, {num, true});
        EXPECT_EQ(b.Pixel(0, 0) | 0xFF000000u, colour) << num;
        EXPECT_EQ(b.Pixel(3, 2) | 0xFF000000u, colour) << num;
        EXPECT_EQ(b.Pixel(7, 3) | 0xFF000000u, clWhite32) << num;
    }
    // num 0: plain black and white; num 8: threshold 110, no colour.
    TBitmap32 b = src;
    Litograph(b, {0, true});
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);
    EXPECT_EQ(b.Pixel(7, 0), clWhite32);
    // Greys of 110 and 112 lie on the two sides of the fixed threshold: a pixel equal to 110 still
    // counts as dark. An automatic threshold would depend on the picture, this one must not.
    TBitmap32 t(2, 1);
    t.SetPixel(0, 0, Grey(110));
    t.SetPixel(1, 0, Grey(112));
    Litograph(t, {8, true});
    EXPECT_EQ(t.Pixel(0, 0), clBlack32);
    EXPECT_EQ(t.Pixel(1, 0), clWhite32);
}

TEST(ToneEffects, LitographFullSizeWorksOnTheWindowPicture)
{
    // With the second field false the routine works on ctx.WindowImage and must leave the bitmap
    // passed as its argument alone. The two pictures differ in size, so mixing them up would also
    // show.
    TBitmap32 thumb = Drawn(6, 6), kept = thumb, window = Drawn(10, 10);
    TEffectContext ctx;
    ctx.WindowImage = &window;
    Litograph(thumb, {0, false}, ctx);
    EXPECT_EQ(thumb, kept);
    EXPECT_EQ(window.Pixel(0, 0), clBlack32);
}

TEST(ToneEffects, PresetsOutsideTheirTablesChangeNothing)
{
    // The calls run one after another on the same bitmap, so a single comparison at the end covers
    // them all. An index outside a preset table must be turned away before the lookup, on the
    // negative side as well as past the end.
    const TBitmap32 src = Drawn(9, 7);
    TBitmap32 b = src;
    NightEffect(b, 12);
    NightEffect(b, -1);
    BaseBrid(b, 12);
    BaseBrid(b, -1);
    Litograph(b, {-1, true});
    TNoiseRandom rng(3);
    MyNoise(b, 40, 3, rng);
    MyBlur(b, {0, 0, 33});
    EXPECT_EQ(b, src);
    // Preset 0 takes 150 from red and green and 110 from blue, stopping at 0. The last pixel of
    // the 9 x 7 picture has red and green at 255 and blue at 8 * 7 + 6 * 13 = 134, so it becomes
    // (105, 105, 24).
    NightEffect(b, 0);
    EXPECT_EQ(b.Pixel(8, 6), Color32(uint8_t(std::max(0, 255 - 150)), uint8_t(std::max(0, 255 - 150)),
                                     uint8_t(std::max(0, int(BlueComponent(src.Pixel(8, 6))) - 110))));
}

TEST(ToneEffects, MyBlurKindChoosesThePicture)
{
    TBitmap32 clip = Drawn(12, 12), kept = clip, window = Drawn(12, 12), windowKept = window;
    TEffectContext ctx;
    ctx.WindowImage = &window;
    MyBlur(clip, {300, 1, 0}, ctx);  // radius 12 / 300 * 300 = 12 on the window picture
    EXPECT_EQ(clip, kept);
    EXPECT_NE(window, windowKept);
    // Kind 0 blurs the bitmap passed in even though the context still holds a window picture, so
    // the kind decides the target, not the presence of WindowImage.
    MyBlur(clip, {2, 0, 0}, ctx);
    EXPECT_NE(clip, kept);
}

// ---- suite operations and blends --------------------------------------------

TEST(ImageProcOps, OtsuSplitsTwoPeaks)
{
    // Each cut between the two peaks separates them equally well, so the test accepts a range. The
    // bounds say that the threshold itself belongs to the dark side: 30 is allowed, 200 is not. An
    // empty histogram has no classes to compare and falls back to 127.
    std::array<int64_t, 256> h{};
    h[30] = 100;
    h[200] = 100;
    const int t = OtsuThreshold(h);
    EXPECT_GE(t, 30);
    EXPECT_LT(t, 200);
    EXPECT_EQ(OtsuThreshold({}), 127);
}

TEST(ImageProcOps, ChannelOperations)
{
    // The three offsets show both limits and a plain sum: 100 - 150 stops at 0, 150 + 10 gives
    // 160, and 200 + 80 stops at 255. Alpha 60 must come through untouched.
    TBitmap32 b = Flat(4, 4, Color32(100, 150, 200, 60));
    IntensityRGBall(b, -150, 10, 80);
    EXPECT_EQ(b.Pixel(2, 2), Color32(0, 160, 255, 60));
    b = Flat(2, 2, Color32(100, 100, 100));
    WhiteBalance_coef(b, 1.5, 0.5, 3);
    EXPECT_EQ(b.Pixel(0, 0), Color32(150, 50, 255));
    // Contrast 10 moves a channel a tenth further from mid-grey: 78 is 50 below and drops by 5 to
    // 73, 228 is 100 above and rises by 10 to 238, and 128 stays.
    b = Flat(2, 2, Color32(78, 128, 228));
    Contrast(b, 10);
    EXPECT_EQ(b.Pixel(1, 1), Color32(73, 128, 238));
    // A hue turn keeps greys; a full turn changes nothing.
    b = Flat(3, 3, Grey(120));
    AdjustTint(b, 77);
    EXPECT_EQ(b.Pixel(1, 1), Grey(120));
    TBitmap32 d = Drawn(8, 8), kept = d;
    AdjustTint(d, 360);
    EXPECT_EQ(d, kept);
    AdjustTint(d, 120);  // a third of a turn takes red to green
    TBitmap32 red = Flat(1, 1, Color32(200, 0, 0));
    AdjustTint(red, 120);
    EXPECT_EQ(red.Pixel(0, 0), Color32(0, 200, 0));
}

TEST(ImageProcOps, FiltersOnFlatAndTinyPictures)
{
    // The sizes include an empty picture and ones smaller than a 3 x 3 window, where the
    // neighbours must be found without reading outside. On a flat picture a blur or a shift has to
    // return the same colour, so a border that mixed in some other colour would be noticed.
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {2, 1}, {5, 4}}) {
        TBitmap32 flat = Flat(w, h, Grey(90)), kept = flat;
        BoxFilter3x3(flat);
        EXPECT_EQ(flat, kept);
        Wave(flat, 0, 10, 0);
        EXPECT_EQ(flat, kept);
        Wave(flat, 3, 5, 30);
        EXPECT_EQ(flat, kept);
        // A flat picture has no gradient, so the edge strength is 0 and the result is black. The
        // empty picture goes through the filter too but has no pixel to look at, hence the guard
        // on w.
        EdgeDetect_Sobel(flat);
        if (w > 0) {
            EXPECT_EQ(flat.Pixel(0, 0), Grey(0));
        }
    }
    TBitmap32 d = Drawn(16, 16);
    ConvertTo(d, 8);
    for (size_t i = 0; i < d.PixelCount(); ++i)
        for (int v : {int(RedComponent(d.ConstBits()[i])), int(GreenComponent(d.ConstBits()[i]))})
            ASSERT_TRUE(v == 0 || v == 255);
}

// The ielColorEdge values equal a * 255 / (255 - b), cut to a whole number and limited to 255: 50
// * 255 / 128 = 99.6 gives 99, and 100 * 255 / 100 gives 255. With b = 255 the divisor is 0, so
// that case needs its own answer, 255 even for a = 0.
TEST(LayerBlend, EffectBlends)
{
    EXPECT_EQ(BlendChannel(ielMAX, 40, 200), 200);
    EXPECT_EQ(BlendChannel(ielMIN, 40, 200), 40);
    EXPECT_EQ(BlendChannel(ielColorEdge, 100, 155), 255);
    EXPECT_EQ(BlendChannel(ielColorEdge, 100, 0), 100);
    EXPECT_EQ(BlendChannel(ielColorEdge, 51, 204), 255);
    EXPECT_EQ(BlendChannel(ielColorEdge, 50, 127), 99);
    EXPECT_EQ(BlendChannel(ielColorEdge, 0, 255), 255);
}

// ---- emboss and spread -------------------------------------------------------

TEST(Emboss, LightVectorAndFlatShade)
{
    // The expected light is a vector of length 255.9 at azimuth 30 and elevation 45: z = 255.9 *
    // sin 45 = 180.949, x = 255.9 * cos 45 * cos 30 = 156.706, and y takes sin 30 instead. Depth
    // enters through FNz, where 76.5 = 6 * 255 / 20.
    TEmbossFilter f;
    f.PrepareLight(20, 30, 45);
    EXPECT_NEAR(f.FLx, 156.706, 1e-3);
    EXPECT_NEAR(f.FLy, 90.474, 1e-3);
    EXPECT_NEAR(f.FLz, 180.949, 1e-3);
    EXPECT_DOUBLE_EQ(f.FNz, 76.5);
    // On a flat picture the normal points straight up, so the shade is the light's z part, 180.949
    // rounded to 181, whatever the photo's colour. Alpha 77 is carried over.
    TBitmap32 b = Flat(6, 5, Color32(10, 200, 30, 77));
    TEmbossFilter().Emboss(b);
    EXPECT_EQ(b.Pixel(2, 2), Color32(181, 181, 181, 77));
    // The first and last columns turn grey by intensity in relief mode.
    const TColor32 g = IntensityGray(Color32(10, 200, 30, 77));
    EXPECT_EQ(b.Pixel(0, 3), g);
    EXPECT_EQ(b.Pixel(5, 0), g);
}

TEST(Emboss, ChannelEdgesAndBumpMap)
{
    // Differences in green only are flat for the red channel.
    TBitmap32 b(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            b.SetPixel(x, y, Color32(100, uint8_t(x * 40), 50));
    // The default filter takes its slopes from red, which is constant here, so the inner columns
    // get the flat shade 181 despite the green ramp. The loop skips columns 0 and 5 because the
    // edge columns do not follow the shading rule.
    TBitmap32 e = b;
    TEmbossFilter().Emboss(e);
    for (int y = 0; y < 6; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(e.Pixel(x, y), Grey(181));
    // A step from bright (left) to dark facing away from the light: black.
    TBitmap32 s(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            s.SetPixel(x, y, x < 3 ? Grey(0) : Grey(255));
    TBitmap32 bump = s;
    TEmbossFilter f;
    f.Emboss(s);
    // Column 2 lies next to the step, so its window sees both greys. A flat spot would give 181,
    // so the 0 here comes from the slope. Column 0 is an edge column and is black because the
    // picture is black there.
    EXPECT_EQ(s.Pixel(2, 2), Grey(0));
    EXPECT_EQ(s.Pixel(0, 2), Grey(0));
    f.FEmbossP = TFunctionMode::fmBumpmap;
    f.Emboss(bump);
    EXPECT_EQ(bump.Pixel(5, 2), Grey(255));  // the edge column keeps its colour
    // In bump mode the shade scales the pixel's own colour in place of replacing it. Columns 3 to
    // 5 are all white, so column 4 gets the flat shade: 255 * 181 = 46155, shifted down by 8 bits,
    // is 180.
    EXPECT_EQ(bump.Pixel(4, 2), Grey((255 * 181) >> 8));
    // Rows 0 and 1 share one window, and so do the last two.
    TBitmap32 d = Drawn(7, 9);
    TEmbossFilter().Emboss(d);
    for (int x = 1; x < 6; ++x) {
        EXPECT_EQ(d.Pixel(x, 0), d.Pixel(x, 1));
        EXPECT_EQ(d.Pixel(x, 7), d.Pixel(x, 8));
    }
}

TEST(Emboss, SmallPicturesAndDepthZeroStayUnchanged)
{
    // The filter needs at least three columns and three rows for its window. Below that in either
    // direction it must leave the picture as it is, so 2 x 8 and 8 x 2 are tested separately.
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {2, 8}, {8, 2}}) {
        TBitmap32 b = Drawn(w, h), kept = b;
        TEmbossFilter().Emboss(b);
        EXPECT_EQ(b, kept);
    }
    TBitmap32 b = Drawn(8, 8), kept = b;
    TEmbossFilter f;
    f.FDepth = 0;
    f.Emboss(b);
    EXPECT_EQ(b, kept);
    f.FDepth = 65536;  // 0 as a 16-bit value
    f.Emboss(b);
    EXPECT_EQ(b, kept);
    // Three by three is the smallest size that is really processed, with one window for all rows.
    // Nothing is asserted about the values; the call only has to finish.
    TBitmap32 three = Drawn(3, 3);
    TEmbossFilter().Emboss(three);  // reads only inside
}

TEST(SpreadPixels, IsASeededPermutation)
{
    // Two generators with the same seed must give the same picture, so the routine may draw on no
    // other source of randomness. Equal sorted pixels show that it swaps pixels and does not copy
    // one over another.
    TBitmap32 b = Drawn(40, 30), again = b;
    const auto before = SortedPixels(b);
    TNoiseRandom r1(7), r2(7);
    SpreadPixels(b, 5, r1);
    SpreadPixels(again, 5, r2);
    EXPECT_EQ(b, again);
    EXPECT_EQ(SortedPixels(b), before);
    EXPECT_NE(b, Drawn(40, 30));
    // Radius 0 swaps every pixel with itself; tiny pictures are safe.
    TBitmap32 z = Drawn(9, 9), kept = z;
    SpreadPixels(z, 0, r1);
    EXPECT_EQ(z, kept);
    // A radius of 30 is far larger than these pictures, so the partner of each swap has to be kept
    // inside. Only the set of colours is compared, which makes the state left in r1 by the earlier
    // calls irrelevant.
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {1, 5}}) {
        TBitmap32 t = Drawn(w, h), tk = t;
        SpreadPixels(t, 30, r1);
        EXPECT_EQ(SortedPixels(t), SortedPixels(tk));
    }
}

// ---- lens -----------------------------------------------------------------

TEST(LensEffects, WrapSampler)
{
    TBitmap32 b = Drawn(5, 4);
    EXPECT_EQ(WrapBilinearSample(b, 2, 3), b.Pixel(2, 3));
    EXPECT_EQ(WrapBilinearSample(b, 7, 1), b.Pixel(2, 1));   // 7 mod 5
    // -1 truncates to column -1, which wraps to W - 1 - 1 = 3, and for a
    // negative position the whole weight goes to the column after it.
    EXPECT_EQ(WrapBilinearSample(b, -1, 0), b.Pixel(4, 0));
    // Column W reads W - 4 - 1 = 0 with weight 0 here; rows mix half and half.
    EXPECT_EQ(RedComponent(WrapBilinearSample(b, 4, 0.5f)), 255);
}

TEST(LensEffects, CentresStayAndTinyPicturesAreSafe)
{
    // With even sizes the lens centre falls exactly on a pixel, where the distance is 0. The
    // position formula divides by that distance, so this pixel needs separate handling and must
    // come back unchanged.
    TBitmap32 f = Drawn(40, 30);
    const TColor32 fc = f.Pixel(20, 15);  // (W / 2, H / 2)
    Fisha(f, {1, 0});
    EXPECT_EQ(f.Pixel(20, 15), fc);
    TBitmap32 t = Drawn(41, 31);
    const TColor32 tc = t.Pixel(20, 15);  // ((W - 1) / 2, (H - 1) / 2)
    MyTwist(t, {3, 0});
    EXPECT_EQ(t.Pixel(20, 15), tc);
    EXPECT_NE(t, Drawn(41, 31));
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {2, 3}, {10, 4}}) {
        TBitmap32 p = Drawn(w, h), kept = p;
        // T is (16 - amount) * round(W / 20). For W = 10 the quotient 0.5 rounds to 0, so there is
        // nothing to divide the radius by and the routine has to leave the picture alone. The
        // unchanged check comes before the other effects, which may alter p.
        MyTwist(p, {0, 0});  // W <= 10: T = 0, unchanged
        EXPECT_EQ(p, kept);
        Fisha(p, {1, 33});
        Multy(p, {1, 0});
        ApplyBloatDistortion(p, 0.2f);
        ApplyBloatDistortion(p, 10);
        EXPECT_EQ(p.Width(), w);
    }
    // Here the other factor of T vanishes: 16 - 16 = 0 at a width that would otherwise be twisted.
    TBitmap32 a16 = Drawn(40, 30), k16 = a16;
    MyTwist(a16, {16, 0});
    EXPECT_EQ(a16, k16);
}

TEST(LensEffects, BloatKeepsEdgesAndMovesTheMiddle)
{
    // Odd sizes give a middle pixel, (30, 20). It and the left edge must stay fixed while
    // something in between moves.
    TBitmap32 b = Drawn(61, 41), kept = b;
    ApplyBloatDistortion(b, 0.2f);
    EXPECT_EQ(b.Pixel(0, 20), kept.Pixel(0, 20));
    EXPECT_EQ(b.Pixel(30, 20), kept.Pixel(30, 20));
    EXPECT_NE(b, kept);
    // A strength of 10 and one just below it must not give the same picture.
    TBitmap32 fe = kept;
    ApplyBloatDistortion(fe, 10);
    TBitmap32 almost = kept;
    ApplyBloatDistortion(almost, 9.99f);
    EXPECT_NE(fe, almost);
}

TEST(LensEffects, MultyTilesOnlyForFiveAndSix)
{
    TBitmap32 b = Drawn(60, 40);
    TBitmap32 tiled = b;
    Multy(tiled, {5, 0});
    EXPECT_EQ(tiled.Pixel(0, 0), tiled.Pixel(6, 0));  // cells of round(60 / 10) = 6
    TBitmap32 lens = b;
    Multy(lens, {1, 0});
    EXPECT_NE(lens, tiled);
}

// ---- mirrors ------------------------------------------------------------------

TEST(MirrorEffects, SizesAndMirrors)
{
    TBitmap32 b = Drawn(300, 200);
    EXPECT_EQ(ArtRotate(b, {5}), QSize(200, 300));
    TBitmap32 c = Drawn(300, 200);
    EXPECT_EQ(ArtRotate(c, {6}), QSize(200, 300));
    // Mode numbers past the tables (8 for ArtRotate, 12 for FourColors) return the size they were
    // given and change no pixel. The returned size matters to callers because modes 5 and 6 swap
    // width and height.
    TBitmap32 d = Drawn(300, 200), kept = d;
    EXPECT_EQ(ArtRotate(d, {8}), QSize(300, 200));
    EXPECT_EQ(FourColors(d, {12}), QSize(300, 200));
    EXPECT_EQ(d, kept);
    // Mode 0: the right half mirrors the left.
    TBitmap32 m = Drawn(10, 6);
    ArtRotate(m, {0});
    for (int x = 5; x < 10; ++x)
        EXPECT_EQ(m.Pixel(x, 2), m.Pixel(9 - x, 2));
    // Mode 7: the top half shows the bottom upside down.
    TBitmap32 v = Drawn(10, 6), vk = v;
    ArtRotate(v, {7});
    EXPECT_EQ(v.Pixel(3, 0), vk.Pixel(3, 5));
    // Mode 0 puts two halves of 101 / 2 = 50 columns side by side, so the odd column is dropped
    // and the width is 100. The height is halved, with 25.5 going up to 26.
    TBitmap32 f = Drawn(101, 51);
    EXPECT_EQ(FourColors(f, {0}), QSize(100, 26));
    TBitmap32 f1 = Drawn(10, 8), f1k = f1;
    FourColors(f1, {1});
    EXPECT_EQ(f1.Pixel(0, 0), f1k.Pixel(9, 0));  // the mirror on the left
    EXPECT_EQ(f1.Pixel(5, 0), f1k.Pixel(0, 0));
}

TEST(MirrorEffects, OddWidthKeepsTheLastColumn)
{
    // Two halves of 50 columns cover 0 to 99 of a 101-column picture, and these modes keep its
    // full width. Column 100 belongs to neither half and must still hold the photo, not an
    // uninitialised value.
    for (int mode : {2, 3, 4, 11}) {
        TBitmap32 b = Drawn(101, 40), kept = b;
        FourColors(b, {mode});
        for (int y = 0; y < 40; ++y)
            ASSERT_EQ(b.Pixel(100, y), kept.Pixel(100, y)) << mode;
    }
    EXPECT_EQ(FourColorsHues(10).hue[2], 256);
    int steps = 0, done = 0;
    TBitmap32 q = Drawn(20, 10);
    // The full-size run reports four steps and one finish. The counters are not reset before the
    // thumbnail run, so a total that is still 5 shows that thumbnails report nothing.
    FourColors(q, {6, false}, {[&](int, int) { ++steps; }, [&] { ++done; }});
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(done, 1);
    FourColors(q, {6, true}, {[&](int, int) { ++steps; }, [&] { ++done; }});
    EXPECT_EQ(steps + done, 5);
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {1, 3}}) {
        for (int mode = 0; mode < 12; ++mode) {
            // These runs only have to finish: halving a width or height of 0 or 1 leaves nothing
            // to mirror. The remainder by 8 keeps ArtRotate inside its own eight modes while
            // FourColors goes through twelve.
            TBitmap32 b = Drawn(w, h);
            FourColors(b, {mode});
            TBitmap32 c = Drawn(w, h);
            ArtRotate(c, {mode % 8});
        }
    }
}

// ---- tiling -----------------------------------------------------------------

TEST(TileImageBT, RepeatsFromTheCornerAndClips)
{
    const TBitmap32 tile = Drawn(3, 2);
    // Neither 7 nor 5 is a multiple of the 3 x 2 tile, so the last column and row of tiles are cut
    // off. The later cases cover a tile larger than the target and an empty tile, which has no
    // size to step by and must leave the target alone.
    TBitmap32 target(7, 5);
    TileImageBT(tile, target);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(target.Pixel(x, y), tile.Pixel(x % 3, y % 2));
    TBitmap32 small(2, 1);
    TileImageBT(Drawn(5, 5), small);
    EXPECT_EQ(small.Pixel(1, 0), Drawn(5, 5).Pixel(1, 0));
    TBitmap32 none(4, 4), kept = none;
    TileImageBT(TBitmap32(), none);
    EXPECT_EQ(none, kept);
}

// ---- overlays -----------------------------------------------------------------

// A program folder of its own with flat overlay pictures.
class Overlays : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and QTemporaryDir deletes its folder when
    // destroyed, so overlay files written by one test cannot satisfy a load in another.
    QTemporaryDir dir;
    TEffectContext ctx;
    void SetUp() override { ctx.ProgramDir = dir.path(); }
    // Writes a flat JPEG to the place OverlayPath names, so the tests follow the same naming as
    // the loader. A flat picture keeps its value however it is stretched, which is why 16 x 16
    // serves every photo size. A failed ASSERT leaves only this helper, not the calling test.
    void Put(TOverlaySet set, int number, bool small, TColor32 colour)
    {
        const QString path = OverlayPath(dir.path(), set, number, small);
        // QFile does not create missing folders, so the set's folder has to exist before the file
        // is opened.
        QDir().mkpath(QFileInfo(path).path());
        TBitmap32 b = Flat(16, 16, colour);
        TJpegEncodeParams params;
        // JPEG is lossy, and the tests compare greys exactly, so the encoder runs at its best
        // quality. Coloured overlays still need a tolerance.
        params.Quality = 100;
        QByteArray data;
        ASSERT_TRUE(EncodeJpegToMemory(JpegRowsOf(b), params, data));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

// Every overlay here sits at its set's neutral level, 180 for the light sets and a base that
// depends on the number for textures, so overlay - neutral is 0 and even a full amount adds
// nothing. The effects run in sequence on one bitmap and a drift in one of them shows in the final
// comparison.
TEST_F(Overlays, NeutralPicturesLeaveThePhoto)
{
    const TBitmap32 photo = Drawn(13, 9);
    Put(TOverlaySet::Night, 2, false, Grey(180));
    Put(TOverlaySet::Spot, 0, true, Grey(180));
    Put(TOverlaySet::Stars, 1, false, Grey(180));
    Put(TOverlaySet::Gradients, 3, false, Grey(180));
    Put(TOverlaySet::Textures, 4, false, Grey(120));
    Put(TOverlaySet::Textures, 6, false, Grey(170));
    Put(TOverlaySet::Textures, 8, false, Grey(120));
    Put(TOverlaySet::Textures, 1, false, Grey(190));
    TBitmap32 b = photo;
    ASSERT_TRUE(DarkLight(b, {2, 80, 30, false}, ctx));
    ASSERT_TRUE(SpotFlash(b, {0, 100, 0, true}, ctx));
    ASSERT_TRUE(NatureStars(b, {1, 100, 30, false}, ctx));
    ASSERT_TRUE(NaturalLight(b, {3, 100, 0, false}, ctx));
    for (int k : {1, 4, 6, 8})
        ASSERT_TRUE(RealTexture(b, {k, 100, 0, false}, ctx)) << k;
    EXPECT_EQ(b, photo);
    DarkenPic(b, Flat(13, 9, Grey(185)), 100);
    EXPECT_EQ(b, photo);
    // Pack 31 brightens by 1.31.
    TBitmap32 p = Flat(4, 4, Grey(100));
    ASSERT_TRUE(DarkLight(p, {2, 100, 31, false}, ctx));
    EXPECT_EQ(p.Pixel(0, 0), Grey(131));
    EXPECT_DOUBLE_EQ(PackFactor(30), 1.0);
    EXPECT_EQ(RealTextureBase(0), 190);
    EXPECT_EQ(RealTextureBase(7), 120);
}

TEST_F(Overlays, BlendValues)
{
    Put(TOverlaySet::Night, 0, false, Grey(220));
    // The offset is (220 - 180) * 50 / 100 = 20, added to each channel: 100 becomes 120, 50
    // becomes 70, and 250 + 20 stops at 255.
    TBitmap32 b = Flat(4, 4, Color32(100, 50, 250));
    ASSERT_TRUE(DarkLight(b, {0, 50, 0, false}, ctx));
    EXPECT_EQ(b.Pixel(1, 1), Color32(120, 70, 255));
    // Gradient colours: a photo with R + G + B = 600 takes the overlay's colour.
    Put(TOverlaySet::Gradients, 0, true, Grey(90));
    TBitmap32 g = Flat(3, 3, Color32(200, 200, 200));
    ASSERT_TRUE(GradientColors(g, {0, true}, ctx));
    EXPECT_EQ(g.Pixel(0, 0), Grey(90));
    TBitmap32 black = Flat(3, 3, clBlack32);
    ASSERT_TRUE(GradientColors(black, {0, true}, ctx));
    EXPECT_EQ(black.Pixel(2, 2), clBlack32);
    Put(TOverlaySet::ColorLights, 0, true, Grey(100));
    TBitmap32 cl = Flat(2, 2, Color32(200, 200, 200));
    // An amount of -5 still gives the plain 100 * 600 / 600 = 100, while -6 scales it by 0.94 to
    // 94. Small amounts are therefore ignored here, not applied as a slight change.
    ASSERT_TRUE(ColorLights(cl, {0, -5, true}, ctx));
    EXPECT_EQ(cl.Pixel(0, 0), Grey(100));
    cl = Flat(2, 2, Color32(200, 200, 200));
    ASSERT_TRUE(ColorLights(cl, {0, -6, true}, ctx));
    EXPECT_EQ(cl.Pixel(0, 0), Grey(94));
    // Lights, method 0 adds the overlay's red scaled by Amount.
    Put(TOverlaySet::Lights, 0, true, Grey(100));
    TBitmap32 l = Flat(2, 2, Grey(10));
    // This set has neutral level 0, so the offset is 100 * 50 / 100 = 50 and 10 becomes 60. The
    // fourth field selects the overlay set: 1 reads Lights, and 2, used below, reads SpecLights.
    ASSERT_TRUE(DreamLight(l, {0, 0, 50, 1, true}, ctx));
    EXPECT_EQ(l.Pixel(0, 0), Grey(60));
    // Methods 1..4 with a black overlay (weight 0) change nothing.
    Put(TOverlaySet::SpecLights, 0, false, Grey(0));
    const TBitmap32 photo = Drawn(8, 8);
    for (int method = 1; method <= 4; ++method) {
        TBitmap32 d = photo;
        ASSERT_TRUE(DreamLight(d, {method, 0, 60, 2, false}, ctx));
        EXPECT_EQ(d, photo) << method;
    }
    // A white overlay lays the brightened copy fully (max keeps the lighter).
    Put(TOverlaySet::Lights, 1, false, Grey(255));
    TBitmap32 w = Flat(2, 2, Grey(100));
    ASSERT_TRUE(DreamLight(w, {1, 1, 40, 1, false}, ctx));
    EXPECT_GT(RedComponent(w.Pixel(0, 0)), 100);
}

TEST_F(Overlays, SpotTintsBlueFromGreen)
{
    // Only green lies above the neutral 180, by 75, yet it is blue that rises, to about 175. Red
    // and green both keep their level. The tolerances allow for what JPEG does to a strong colour.
    Put(TOverlaySet::Spot, 0, false, Color32(180, 255, 180));
    TBitmap32 b = Flat(3, 3, Grey(100));
    ASSERT_TRUE(SpotFlash(b, {0, 100, 0, false}, ctx));
    const TColor32 c = b.Pixel(1, 1);
    EXPECT_NEAR(RedComponent(c), 100, 3);
    EXPECT_NEAR(GreenComponent(c), 100, 3);
    EXPECT_GT(BlueComponent(c), 160);
}

// A black overlay adds no light in these blends, so whatever darkening appears comes from the Pack
// value. FireLight applies it to thumbnails and Atmosphere only to the full-size picture.
TEST_F(Overlays, ScreenOverlaysAndThumbnailDarkening)
{
    Put(TOverlaySet::Atmos, 0, true, clBlack32);
    Put(TOverlaySet::FireLight, 0, true, clBlack32);
    Put(TOverlaySet::Atmos, 0, false, clBlack32);
    TBitmap32 a = Flat(3, 3, Grey(100));
    ASSERT_TRUE(Atmosphere(a, {0, 0, 20, true}, ctx));
    EXPECT_EQ(a.Pixel(0, 0), Grey(100));  // thumbnails ignore Pack
    TBitmap32 f = Flat(3, 3, Grey(100));
    ASSERT_TRUE(FireLight(f, {0, 0, 20, true}, ctx));
    EXPECT_EQ(f.Pixel(0, 0), Grey(80));
    TBitmap32 full = Flat(3, 3, Grey(100)), window = Flat(5, 5, Grey(100));
    // The window picture is set only now, for the full-size call. The result must go to it, 100
    // darkened to 80, and the bitmap passed as the argument must keep its 100.
    ctx.WindowImage = &window;
    ASSERT_TRUE(Atmosphere(full, {0, 0, 20, false}, ctx));
    EXPECT_EQ(window.Pixel(4, 4), Grey(80));
    EXPECT_EQ(full.Pixel(0, 0), Grey(100));
}

TEST_F(Overlays, AncientPhotoMasksOverWhiteAndColourises)
{
    // A black mask hides the photo completely and leaves white, and a white mask lets all of it
    // through. The expected pictures go through the same ColorizeBitmap, so the test fixes the
    // mask direction and each preset's parameters, not the colouring itself. The exact match also
    // means the generator leaves no trace in thumbnails.
    Put(TOverlaySet::Ancient, 1, true, Grey(0));
    Put(TOverlaySet::Ancient, 2, true, Grey(255));
    TBitmap32 b = Drawn(6, 6);
    TNoiseRandom rng1(1);
    ASSERT_TRUE(AncientPhoto(b, {1, true}, rng1, ctx));
    TBitmap32 white = Flat(6, 6, clWhite32);
    ColorizeBitmap(white, 40, 45, 1.2);
    EXPECT_EQ(b, white);
    TBitmap32 c = Drawn(6, 6), expect = c;
    TNoiseRandom rng(2);
    ASSERT_TRUE(AncientPhoto(c, {2, true}, rng, ctx));
    ColorizeBitmap(expect, 35, 50, 1.1);
    EXPECT_EQ(c, expect);
}

TEST_F(Overlays, MissingPictureIsReportedAndChangesNothing)
{
    // Nothing has been written to the temporary folder yet, so the load must fail. The error has
    // to name the file, and the photo has to stay as it was, which means loading comes before the
    // first pixel is changed.
    const TBitmap32 photo = Drawn(7, 5);
    TBitmap32 b = photo;
    const TEffectResult r = DarkLight(b, {3, 100, 0, false}, ctx);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_TRUE(r.Error.contains(QStringLiteral("Night/3.jpg")));
    EXPECT_EQ(b, photo);
    // A damaged file and a number outside the set.
    const QString path = OverlayPath(dir.path(), TOverlaySet::Stars, 0, false);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin like a JPEG, so a check of the signature alone would accept them; the
    // failure has to come from decoding. Closing the file flushes them to disk before the effect
    // opens it.
    f.write("\xFF\xD8\xFF garbage");
    f.close();
    EXPECT_FALSE(NatureStars(b, {0, 100, 0, false}, ctx).Ok);
    EXPECT_FALSE(NatureStars(b, {12, 100, 0, false}, ctx).Ok);
    TNoiseRandom rng(1);
    EXPECT_FALSE(AncientPhoto(b, {0, false}, rng, ctx).Ok);
    EXPECT_EQ(b, photo);
}

// The loop counts each number twice, once per size, so 296 files stand for 148 overlays. Adding or
// removing an overlay means changing this total as well.
TEST(GeneratedOverlays, EverySetIsComplete)
{
    int files = 0;
    for (int s = 0; s < kOverlaySetCount; ++s)
        for (bool small : {false, true})
            for (int k = 0; k < OverlaySetSize(TOverlaySet(s)); ++k) {
                const QString path = OverlayPath(QString(), TOverlaySet(s), k, small);
                ASSERT_TRUE(QFileInfo(path).isFile()) << qPrintable(path);
                ++files;
            }
    EXPECT_EQ(files, 296);
    // Every small picture opens, and one full-size picture of each set.
    for (int s = 0; s < kOverlaySetCount; ++s) {
        const auto set = TOverlaySet(s);
        for (int k = 0; k < OverlaySetSize(set); ++k) {
            TBitmap32 b;
            // LoadOverlay must deliver the picture at the requested size, whatever its size on
            // disk. The direct reads at the end of the test bypass it to see the stored widths.
            ASSERT_TRUE(LoadOverlay({}, set, k, true, 30, 20, b)) << s << " " << k;
            EXPECT_EQ(b.Width(), 30);
        }
        TBitmap32 full;
        ASSERT_TRUE(LoadOverlay({}, set, OverlaySetSize(set) - 1, false, 40, 30, full)) << s;
    }
    // The full pictures are about 1600 pixels wide, the small ones about 200.
    TBitmap32 raw;
    QString error;
    ASSERT_TRUE(LoadImageFile32(OverlayPath(QString(), TOverlaySet::Stars, 0, false), raw, nullptr, &error, {}));
    EXPECT_EQ(raw.Width(), 1600);
    ASSERT_TRUE(LoadImageFile32(OverlayPath(QString(), TOverlaySet::Stars, 0, true), raw, nullptr, &error, {}));
    EXPECT_EQ(raw.Width(), 200);
}

}  // namespace

namespace {

TEST_F(Overlays, FarOutParametersSaturateAndStayInBounds)
{
    constexpr int kHuge = std::numeric_limits<int>::max(), kLow = std::numeric_limits<int>::min();
    for (TOverlaySet set : {TOverlaySet::Night, TOverlaySet::Spot, TOverlaySet::Textures, TOverlaySet::Lights,
                            TOverlaySet::Atmos, TOverlaySet::FireLight, TOverlaySet::ColorLights})
        for (bool small : {false, true})
            Put(set, 0, small, Grey(250));
    // The exact result in wide arithmetic: clamp(round(f * (channel + o))) with
    // o = round((overlay - neutral) * amount / 100). Far-out amounts and packs
    // must give what this gives (black or white), not a wrapped value.
    const auto offsetBlend = [](int overlay, int neutral, int amount, double f) {
        // The returned lambda outlives this call, so it captures the parameters by value;
        // references would dangle.
        return [=](int c) {
            // The difference becomes a double before the multiplication, because 70 times the
            // largest int does not fit an int. Rounding happens here and again after the factor,
            // and clamping comes last, so the order matches the blend being checked.
            const double o = std::nearbyint(double(overlay - neutral) * amount / 100.0);
            return int(std::clamp(std::nearbyint(f * (c + o)), 0.0, 255.0));
        };
    };
    // The photo's own alpha is part of the expected pixel, so an effect that touched alpha would
    // fail here too. An ASSERT inside the lambda ends only the lambda, and the remaining effects
    // are still checked.
    const auto expectChannels = [](const TBitmap32& before, const TBitmap32& after, const auto& want,
                                   const char* what, int amount) {
        ASSERT_EQ(after.Width(), before.Width());
        ASSERT_EQ(after.Height(), before.Height());
        for (int y = 0; y < before.Height(); ++y)
            for (int x = 0; x < before.Width(); ++x) {
                const TColor32 b = before.Pixel(x, y), a = after.Pixel(x, y);
                const TColor32 expected = Color32(uint8_t(want(RedComponent(b))), uint8_t(want(GreenComponent(b))),
                                                  uint8_t(want(BlueComponent(b))), uint8_t(b >> 24));
                ASSERT_EQ(a, expected) << what << " amount " << amount << " at " << x << "," << y;
            }
    };
    const TBitmap32 photo = Drawn(9, 6);
    for (int amount : {kHuge, kLow, 300, -300}) {
        TBitmap32 b = photo;
        // The pack is at its limit too, giving a factor of about 21 million: a positive sum of
        // channel and offset turns white and a negative one black. The later calls use pack 300,
        // for a factor of 4, and the lowest int, which leaves the factor at 1.
        ASSERT_TRUE(DarkLight(b, {0, amount, kHuge, false}, ctx));
        expectChannels(photo, b, offsetBlend(250, 180, amount, 1 + kHuge / 100.0), "night", amount);
        b = photo;
        ASSERT_TRUE(SpotFlash(b, {0, amount, 300, false}, ctx));
        expectChannels(photo, b, offsetBlend(250, 180, amount, 4.0), "spot", amount);
        b = photo;
        ASSERT_TRUE(RealTexture(b, {0, amount, kLow, false}, ctx));
        expectChannels(photo, b, offsetBlend(250, RealTextureBase(0), amount, 1.0), "texture", amount);
        b = photo;
        ASSERT_TRUE(DreamLight(b, {0, 0, amount, 1, false}, ctx));
        expectChannels(photo, b, offsetBlend(250, 0, amount, 1.0), "lights", amount);
        b = photo;
        DarkenPic(b, Flat(3, 3, Grey(0)), amount);  // a mask of another size is stretched
        expectChannels(photo, b, offsetBlend(0, 185, amount, 1.0), "darkening", amount);
        // Colour lights: every channel := round(overlay * (1 + amount / 100) * (R + G + B) / 600).
        b = photo;
        // The overlay is grey, so one value serves all three channels. At 300 the scale is 1 + 3 =
        // 4; at -300 it is -2, and the negative product has to stop at 0.
        ASSERT_TRUE(ColorLights(b, {0, amount, false}, ctx));
        for (int y = 0; y < photo.Height(); ++y)
            for (int x = 0; x < photo.Width(); ++x) {
                const TColor32 c = photo.Pixel(x, y);
                const double k = (1 + amount / 100.0) *
                                 double(RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 600.0;
                const uint8_t v = uint8_t(std::clamp(std::nearbyint(250 * k), 0.0, 255.0));
                ASSERT_EQ(b.Pixel(x, y), Color32(v, v, v, uint8_t(c >> 24))) << "colour lights " << amount;
            }
        // The blends through the layer routines: they run and keep the size.
        for (int method : {0, 2}) {
            b = photo;
            // The far-out number now goes into the field that selects the set. Only Lights exists
            // in this folder, so success shows that these values fall back to it.
            ASSERT_TRUE(DreamLight(b, {method, 0, 0, amount, false}, ctx));
            EXPECT_EQ(b.Width(), photo.Width());
        }
        b = photo;
        ASSERT_TRUE(FireLight(b, {0, 0, amount, true}, ctx));
        EXPECT_EQ(b.Height(), photo.Height());
    }
    // 250 is 70 over the neutral value: a large amount saturates to white.
    TBitmap32 w = Flat(2, 2, Grey(10));
    ASSERT_TRUE(DarkLight(w, {0, 1000, 0, false}, ctx));
    EXPECT_EQ(w.Pixel(0, 0), Grey(255));
}

TEST(ToneEffects, FarOutPresetsAndAmounts)
{
    constexpr int kHuge = std::numeric_limits<int>::max(), kLow = std::numeric_limits<int>::min();
    TBitmap32 b = Drawn(12, 12);
    // The checked corner has red and green at 255 and still turns black, so a huge number pushes
    // the threshold beyond bright pixels and does not wrap round to a low one. The calls that
    // follow on b only have to finish.
    Litograph(b, {kHuge, true});
    EXPECT_EQ(b.Pixel(11, 11), clBlack32);
    Solaris(kHuge, b);
    Solaris(300, b);
    MyBlur(b, {kHuge, 0, 0});
    MyBlur(b, {-5, 1, 0});
    // Around 16 the twist's factor 16 - amount passes through 0 and turns negative at 17. For the
    // lowest int the same subtraction no longer fits an int, so it needs wider arithmetic or a
    // limit first.
    for (int a : {kHuge, kLow, 16, 17, -1000}) {
        TBitmap32 t = Drawn(30, 20);
        MyTwist(t, {a, 0});
        TBitmap32 f = Drawn(30, 20);
        Fisha(f, {double(a), 0});
        Multy(f, {double(a), 0});
        Multy(f, {-5.0, 0});
        Multy(f, {-4.999999, 0});
    }
    TBitmap32 e = Drawn(8, 8);
    TEmbossFilter em;
    em.FAzimuth = 1e300;
    em.FElevation = -90;
    em.FDepth = kLow;
    em.FChannel = TColorChannel::ccIntensity;
    em.Emboss(e);
    TNoiseRandom rng(1);
    SpreadPixels(e, kHuge / 4, rng);
    SpreadPixels(e, -7, rng);
}

}  // namespace

namespace {

// The lens positions follow their formulas in every column (four at a time
// and the rest one by one): checked against the formulas written out here.
TEST(LensEffects, EveryColumnFollowsTheFormula)
{
    // A row of 23 columns makes five groups of four and three left over, so the grouped and the
    // single-pixel paths both run in each row.
    const TBitmap32 src = Drawn(23, 17);
    TBitmap32 f = src;
    Fisha(f, {2, 0});
    // The centre falls between pixels, so r is never 0 in the check below. r0 is 23 * 0.7 = 16.1
    // and the farthest corner is about 14.3 away, so q stays above 0 and 1 / q is finite.
    const float cx = 11.5f, cy = 8.5f, r0 = 23 * float(0.05 * 2 + 0.6);
    TBitmap32 t = src;
    MyTwist(t, {12, 0});
    // The twist turns about ((W - 1) / 2, (H - 1) / 2), unlike the lens above, so here the centre
    // is a pixel.
    const float tcx = 11, tcy = 8;
    const int T = (16 - 12) * 1;  // round(23 / 20) = 1
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float q = 1 - r / r0;
            // A point at half of r0 maps to itself: q = 0.5 gives k = r0 / 2 = r. Closer in, k is
            // smaller than r and the picture is magnified, about twice at the centre; farther out,
            // the source lies beyond the pixel.
            const float k = (1 / q - 1) * (r0 / 2);
            ASSERT_EQ(f.Pixel(x, y), WrapBilinearSample(src, cx + dx * k / r, cy + dy * k / r)) << x << " " << y;
            const float tx = float(x) - tcx, ty = float(y) - tcy;
            const float tr = std::sqrt(tx * tx + ty * ty);
            // The turn is a quarter circle at the centre and loses one radian every T = 4 pixels.
            // It reaches 0 near radius 6.3 and goes the other way beyond that.
            const float phi = 1.5707964f - tr / float(T);
            const TColor32 e = WrapBilinearSample(src, tcx + (tx * std::cos(phi) - ty * std::sin(phi)),
                                                  tcy + (tx * std::sin(phi) + ty * std::cos(phi)));
            const TColor32 g = t.Pixel(x, y);
            // The twist may differ by 2 levels per colour channel, which leaves room for a
            // slightly different sine and cosine in the routine. The lens above needs no
            // trigonometry and is compared exactly.
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int((g >> shift) & 0xFF), int((e >> shift) & 0xFF), 2) << x << " " << y;
        }
}

}  // namespace
