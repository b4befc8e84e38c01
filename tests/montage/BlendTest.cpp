// The montage's layer compositing: every blend operation against its
// textbook formula on a 2 x 2 case with partial alpha, and the merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compositions/montage/LayerGeometry.h"
#include "compositions/montage/LayeredCanvas.h"

namespace {

double Textbook(int op, double B, double C)
{
    switch (op) {
    case 1: return std::min(1.0, B + C);
    case 2: return std::abs(B - C);
    case 10: return (B + C) / 2;
    case 11: return 1 - (1 - B) * (1 - C);
    case 14: return B < 0.5 ? 2 * B * C : 1 - 2 * (1 - B) * (1 - C);
    case 15: return C < 0.5 ? 2 * B * C : 1 - 2 * (1 - B) * (1 - C);
    // Both halves give B at C = 0.5, so the switch of formula leaves no step there.
    case 16: return C < 0.5 ? 2 * B * C + B * B * (1 - 2 * C) : 2 * B * (1 - C) + std::sqrt(B) * (2 * C - 1);
    default: return C;
    }
}

struct Case {
    int op;
    const char* name;
};

class BlendModes : public ::testing::TestWithParam<Case> {};

TEST_P(BlendModes, TwoByTwoGivesTheTextbookValueWithPartialAlpha)
{
    const int op = GetParam().op;
    // Base: opaque on the top row, half transparent on the bottom one.
    TBitmap32 base(2, 2);
    base.SetPixel(0, 0, Color32(40, 120, 200, 255));
    base.SetPixel(1, 0, Color32(220, 90, 10, 255));
    base.SetPixel(0, 1, Color32(100, 180, 60, 128));
    // With a base alpha of 0 both terms holding ab vanish and the expected colour is C itself. The
    // division stays defined, since as is 64 / 255 * 200 / 255, about 0.2.
    base.SetPixel(1, 1, Color32(250, 30, 140, 0));
    TBitmap32 top(2, 2);
    top.SetPixel(0, 0, Color32(200, 60, 30, 255));
    top.SetPixel(1, 0, Color32(70, 160, 240, 100));
    top.SetPixel(0, 1, Color32(90, 210, 120, 200));
    top.SetPixel(1, 1, Color32(10, 250, 130, 64));
    const int opacity = 200;
    // BlendLayerAt writes into its first argument, and the formula still needs the untouched base.
    TBitmap32 out = base;
    BlendLayerAt(out, top, 0, 0, op, opacity);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const TColor32 b = base.Pixel(x, y), c = top.Pixel(x, y), o = out.Pixel(x, y);
            const double as = AlphaComponent(c) / 255.0 * opacity / 255.0, ab = AlphaComponent(b) / 255.0;
            // Coverage of source over base. At (0, 1) as is about 0.615 and ab about 0.502, so ao
            // is 0.808 and the stored alpha should be near 206.
            const double ao = as + ab * (1 - as);
            EXPECT_NEAR(AlphaComponent(o), ao * 255, 1.0) << x << "," << y;
            for (int shift : {16, 8, 0}) {
                const double B = ((b >> shift) & 0xFF) / 255.0, C = ((c >> shift) & 0xFF) / 255.0;
                const double m = Textbook(op, B, C);
                // The terms are top where the base is empty, the blend where both cover, and base
                // where the top does not. Their weights add up to ao, so dividing by it gives a
                // colour not multiplied by alpha.
                const double expected = (as * (1 - ab) * C + as * ab * m + (1 - as) * ab * B) / ao * 255;
                EXPECT_NEAR(int((o >> shift) & 0xFF), expected, 1.5) << GetParam().name << " at " << x << "," << y
                                                                      << " channel " << shift;
            }
        }
}

// The case name becomes part of the test name, where GoogleTest takes letters, digits and
// underscores; a name with a space or a repeated one would be refused.
INSTANTIATE_TEST_SUITE_P(Montage, BlendModes,
                         ::testing::Values(Case{0, "normal"}, Case{1, "add"}, Case{2, "subtract"}, Case{10, "average"},
                                           Case{11, "screen"}, Case{14, "overlay"}, Case{15, "hardlight"},
                                           Case{16, "softlight"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MontageBlend, ColourTakesHueFromTopAndLuminosityFromBase)
{
    TBitmap32 base(2, 2);
    base.Clear(Color32(128, 128, 128));
    TBitmap32 top(2, 2);
    top.Clear(Color32(255, 0, 0));
    // Pure red has a luminosity of 0.3 * 255 = 76.5, so a result near 128 must have been raised to
    // that of the grey base. Red above equal green and blue shows that the hue is still the top's.
    BlendLayerAt(base, top, 0, 0, 36, 255);
    const TColor32 o = base.Pixel(0, 0);
    const double lum = 0.3 * RedComponent(o) + 0.59 * GreenComponent(o) + 0.11 * BlueComponent(o);
    EXPECT_NEAR(lum, 128, 1.5);
    EXPECT_GT(RedComponent(o), GreenComponent(o));
    EXPECT_EQ(GreenComponent(o), BlueComponent(o));
}

TEST(MontageBlend, ClipsToTheBaseAndUnknownOpsDrawNormal)
{
    TBitmap32 base(4, 4);
    base.Clear(clBlack32);
    TBitmap32 top(4, 4);
    top.Clear(clWhite32);
    // Placed at (2, -2), the top spans columns 2 to 5 and rows -2 to 1, of which columns 2 to 3
    // and rows 0 to 1 lie on the base. The last two checks sit just left of and just below that
    // corner.
    BlendLayerAt(base, top, 2, -2, 99, 255);
    EXPECT_EQ(base.Pixel(3, 1), clWhite32);
    EXPECT_EQ(base.Pixel(2, 0), clWhite32);
    EXPECT_EQ(base.Pixel(1, 1), clBlack32);
    EXPECT_EQ(base.Pixel(3, 2), clBlack32);
}

TEST(MontageCanvas, MergeScalesLayersToTheirShownRectAndKeepsTheBackground)
{
    TLayeredCanvas canvas;
    canvas.LayersAdd();
    canvas.Layers[0].Bitmap.SetSize(10, 10);
    canvas.Layers[0].Bitmap.Clear(clBlack32);
    const TBitmap32 background = canvas.Layers[0].Bitmap;
    canvas.LayersAdd();
    TMontageLayer& l = canvas.Layers[1];
    l.Bitmap.SetSize(2, 2);
    l.Bitmap.Clear(clWhite32);
    // The position is rounded to 2, so the 2 x 2 bitmap is stretched over columns 2 to 5 and rows
    // 3 to 6. Pixel (5, 6) is its last one and (6, 6) is already background.
    l.PosX = 2.4;
    l.PosY = 3;
    l.Width = 4;
    l.Height = 4;
    const TBitmap32 merged = canvas.MergeWithAlpha();
    EXPECT_EQ(merged.Pixel(2, 3), clWhite32);
    EXPECT_EQ(merged.Pixel(5, 6), clWhite32);
    EXPECT_EQ(merged.Pixel(6, 6), clBlack32);
    EXPECT_EQ(merged.Pixel(1, 3), clBlack32);
    EXPECT_EQ(canvas.Layers[0].Bitmap, background);  // the canvas is not changed

    canvas.Layers[1].Visible = false;
    EXPECT_EQ(canvas.MergeWithAlpha(), background);
    canvas.Layers[1].Visible = true;
    canvas.LayersMergeAll();
    ASSERT_EQ(canvas.LayersCount(), 1);
    EXPECT_EQ(canvas.Layers[0].Bitmap, merged);
}

TEST(MontageGeometry, TurnedPictureGrowsAndFadesAtTheEdges)
{
    TBitmap32 pic(40, 20);
    pic.Clear(Color32(200, 50, 50));
    const TBitmap32 turned = RotateBitmapAA(pic, 90);
    EXPECT_EQ(turned.Width(), 20);
    EXPECT_EQ(turned.Height(), 40);
    EXPECT_EQ(AlphaComponent(turned.Pixel(10, 20)), 255);
    const TBitmap32 diag = RotateBitmapAA(pic, 45);
    // 60 * 0.7071 is 42.43, rounded up to 43. The small deduction keeps floating-point noise on a
    // whole-number size from adding a pixel.
    EXPECT_EQ(diag.Width(), int(std::ceil((40 + 20) * std::sqrt(0.5) - 1e-6)));
    EXPECT_EQ(AlphaComponent(diag.Pixel(0, 0)), 0);
    EXPECT_EQ(AlphaComponent(diag.Pixel(diag.Width() / 2, diag.Height() / 2)), 255);
    bool partial = false;
    for (int x = 0; x < diag.Width(); ++x) {
        const int a = AlphaComponent(diag.Pixel(x, diag.Height() / 2));
        partial |= a > 0 && a < 255;
    }
    EXPECT_TRUE(partial);
}

// The fading edge of a turned layer keeps the layer's colour: no grey from
// the transparent surround, neither in the layer nor laid over white.
TEST(MontageGeometry, TurnedEdgesKeepTheLayersColour)
{
    TBitmap32 pic(60, 40);
    pic.Clear(Color32(255, 255, 200));
    for (double angle : {17.0, 30.0, 45.0, -62.5}) {
        const TBitmap32 turned = RotateBitmapAA(pic, angle);
        int edges = 0;
        for (int y = 0; y < turned.Height(); ++y)
            for (int x = 0; x < turned.Width(); ++x) {
                const TColor32 c = turned.Pixel(x, y);
                const int a = AlphaComponent(c);
                // Leaves out the opaque interior and pixels less than about a quarter covered;
                // alpha 64 to 254 counts as edge.
                if (a < 64 || a == 255)
                    continue;
                ++edges;
                ASSERT_NEAR(RedComponent(c), 255, 2) << angle << " at " << x << "," << y << " alpha " << a;
                ASSERT_NEAR(GreenComponent(c), 255, 2) << angle << " at " << x << "," << y;
                ASSERT_NEAR(BlueComponent(c), 200, 2) << angle << " at " << x << "," << y;
                const TColor32 onWhite = BlendOver(c, clWhite32);
                ASSERT_GE(RedComponent(onWhite), 253) << angle << " at " << x << "," << y;
                ASSERT_GE(BlueComponent(onWhite), 200) << angle << " at " << x << "," << y;
            }
        // Without a minimum count the loop would pass for a turn that has no soft edge at all.
        EXPECT_GT(edges, 40) << angle;
    }
}

TEST(MontageGeometry, UseabilityAngleGivesTheSameTurnWithinHalfATurn)
{
    const struct {
        double in;
        int out;
    } cases[] = {{0, 0}, {200, -160}, {-200, 160}, {180, 180}, {-180, -180}, {360, 0}, {725, 5}, {30.6, 31}, {-540, -180}};
    for (const auto& c : cases) {
        const int a = GetUseabilityAngle(c.in);
        EXPECT_GE(a, -180);
        EXPECT_LE(a, 180);
        // The remainder of a negative number is negative in C++, so 360 is added before the second
        // remainder: a difference of -5 becomes 355, and -360 becomes 0.
        EXPECT_EQ(((a - int(std::lround(c.in))) % 360 + 360) % 360, 0) << c.in;  // the same turn
        EXPECT_EQ(a, c.out) << c.in;
    }
}

TEST(MontageGeometry, WorkCopySizeBringsOnlyTheLongAxisToItsLimit)
{
    // Seven tenths of each side: 1344 x 756. For 3840 x 2160 that would be 2688 x 1512, but the
    // result stops at 1920 x 1080, which is also the answer for an invalid size.
    const QSize limits = MinPrevSize(QSize(1920, 1080));
    EXPECT_EQ(limits, QSize(1344, 756));
    EXPECT_EQ(MinPrevSize(QSize()), QSize(1920, 1080));
    EXPECT_EQ(MinPrevSize(QSize(3840, 2160)), QSize(1920, 1080));
    EXPECT_FALSE(IsNornmalSizeIE(QSize(4000, 3000), limits));
    // The width goes to 1344 and the height follows as 3000 * 1344 / 4000 = 1008, above the 756
    // limit. The upright picture below is led by its height instead: 3000 * 756 / 4000 = 567.
    // FitInBox, in contrast, keeps both sides inside the box.
    EXPECT_EQ(WorkCopySize(QSize(4000, 3000), limits), QSize(1344, 1008));
    EXPECT_TRUE(IsNornmalSizeIE(QSize(1000, 700), limits));
    EXPECT_EQ(WorkCopySize(QSize(3000, 4000), limits), QSize(567, 756));
    EXPECT_EQ(FitInBox(QSize(100, 50), QSize(32, 32)), QSize(32, 16));
}

}  // namespace

#include "platform/parallel/ParallelFor.h"

namespace {

TEST(MontageBlend, SameBitsOnOneThreadAndMany)
{
    TBitmap32 base(301, 203), top(280, 190);
    uint32_t s = 7;
    for (TBitmap32* b : {&base, &top})
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                s = s * 1664525u + 1013904223u;
                // Two of three base rows are made opaque and the rest keep the generator's alpha,
                // so both kinds of base are blended. The fixed seed gives the same pixels on each
                // run.
                b->SetPixel(x, y, s | (b == &base && y % 3 ? 0xFF000000u : 0u));
            }
    for (int op : {0, 1, 2, 10, 11, 14, 15, 16, 36}) {
        TBitmap32 results[2];
        const int threads[2] = {1, 8};
        for (int i = 0; i < 2; ++i) {
            qv::SetParallelThreadCount(threads[i]);
            results[i] = base;
            BlendLayerAt(results[i], top, 7, -3, op, 180);
        }
        qv::SetParallelThreadCount(0);
        EXPECT_EQ(results[0], results[1]) << op;
        // Equal results would also come from a blend that does nothing, so the output must differ
        // from the base too.
        EXPECT_NE(results[0], base) << op;
    }
}

}  // namespace
