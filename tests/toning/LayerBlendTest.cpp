#include <gtest/gtest.h>

#include <cmath>

#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Two-pixel pictures: every mode over a dark and a light base pixel.
struct BlendCase {
    TIELayerOp op;
    uint8_t b, c, expected;
};

TEST(LayerBlend, PerChannelFormulasOnTwoPixelPictures)
{
    const BlendCase cases[] = {
        {ielNormal, 10, 200, 200},     {ielNormal, 250, 3, 3},
        {ielAdd, 100, 100, 200},       {ielAdd, 200, 100, 255},
        {ielSub, 30, 200, 170},        {ielSub, 200, 30, 170},  // "Инверсия": the difference
        {ielAverage, 10, 21, 15},      {ielAverage, 255, 0, 127},
        {ielScreen, 0, 0, 0},          {ielScreen, 128, 128, 192},  // 255 - 127*127/255 = 191.75
        {ielOverlay, 100, 200, 156},   {ielOverlay, 200, 100, 189},  // 255 - 155*55 div 128 = 255 - 66
        {ielHardLight, 200, 100, 156}, {ielHardLight, 100, 200, 189},
        {ielSoftLight, 0, 200, 0},     {ielSoftLight, 255, 30, 255},
        // B = 100/255, C = 50/255: 2BC + B^2 (1 - 2C) = 0.2473 -> 63.05
        {ielSoftLight, 100, 50, 63},
        // C = 200/255: 2B (1 - C) + sqrt(B) (2C - 1) = 0.1692 + 0.3561 -> 133.9
        {ielSoftLight, 100, 200, 134},
        {ielMAX, 30, 200, 200},        {ielMAX, 200, 30, 200},
        {ielMIN, 30, 200, 30},         {ielMIN, 200, 30, 30},
        {ielColorEdge, 100, 55, 127},  // 100 * 255 / 200 = 127.5, cut
        {ielColorEdge, 100, 155, 255}, {ielColorEdge, 0, 200, 0}, {ielColorEdge, 1, 255, 255},
    };
    for (const BlendCase& k : cases) {
        // Both pixels of the picture carry the case on one channel each.
        TBitmap32 base(2, 1), top(2, 1);
        base.SetPixel(0, 0, Color32(k.b, 0, 0));
        base.SetPixel(1, 0, Color32(0, 0, k.b));
        top.SetPixel(0, 0, Color32(k.c, 0, 0));
        top.SetPixel(1, 0, Color32(0, 0, k.c));
        BlendLayer32(base, top, k.op, 255);
        EXPECT_EQ(RedComponent(base.Pixel(0, 0)), k.expected) << "op " << k.op << " b " << int(k.b) << " c " << int(k.c);
        EXPECT_EQ(BlueComponent(base.Pixel(1, 0)), k.expected) << "op " << k.op;
        EXPECT_EQ(BlendChannel(k.op, k.b, k.c), k.expected);
    }
}

TEST(LayerBlend, Properties)
{
    for (int b = 0; b < 256; b += 5)
        for (int c = 0; c < 256; c += 5) {
            const uint8_t B = uint8_t(b), C = uint8_t(c);
            // Screen and average are symmetric; screen never darkens.
            EXPECT_EQ(BlendChannel(ielScreen, B, C), BlendChannel(ielScreen, C, B));
            EXPECT_GE(BlendChannel(ielScreen, B, C), std::max(B, C));
            // Hard light is overlay with the layers swapped.
            EXPECT_EQ(BlendChannel(ielHardLight, B, C), BlendChannel(ielOverlay, C, B));
            // Soft light keeps black and white, and a mid-grey top is nearly neutral.
            EXPECT_NEAR(BlendChannel(ielSoftLight, B, 128), B, 2);
        }
    EXPECT_EQ(BlendChannel(ielSoftLight, 0, 255), 0);
    EXPECT_EQ(BlendChannel(ielSoftLight, 255, 0), 255);
}

TEST(LayerBlend, ColorTakesHueOfTopAndLuminosityOfBase)
{
    auto lum = [](TColor32 p) { return 0.3 * RedComponent(p) + 0.59 * GreenComponent(p) + 0.11 * BlueComponent(p); };
    const TColor32 bases[] = {Color32(20, 20, 20), Color32(128, 128, 128), Color32(240, 200, 220), Color32(0, 0, 0)};
    const TColor32 top = Color32(0, 120, 255);
    for (TColor32 b : bases) {
        const TColor32 m = BlendPixel(ielColor, b, top);
        EXPECT_NEAR(lum(m), lum(b), 1.5);
        if (lum(b) > 30 && lum(b) < 200) {  // away from the clipped ends the hue follows the top
            EXPECT_GT(BlueComponent(m), RedComponent(m));
        }
    }
    // A grey top over any pixel gives grey of that luminosity.
    const TColor32 g = BlendPixel(ielColor, Color32(200, 50, 10), Color32(90, 90, 90));
    EXPECT_EQ(RedComponent(g), GreenComponent(g));
    EXPECT_EQ(GreenComponent(g), BlueComponent(g));
}

// Colour mode by hand: Lum = 0.3 R + 0.59 G + 0.11 B; the top moved by
// Lum(b) - Lum(c), then pulled towards Lum(b) until no channel leaves 0..255.
TEST(LayerBlend, ColorModeByHand)
{
    // half: at transparency 128, b + (m - b) * 128 / 255 rounded
    const struct {
        TColor32 b, c, expected, half;
    } cases[] = {
        // Lum 100 and 60: + 40, nothing to clip
        {Color32(100, 100, 100), Color32(200, 0, 0), Color32(240, 40, 40), Color32(170, 70, 70)},
        // Lum 20 and 28.05: (-8.05, -8.05, 246.95), the lowest pulled up to 0: blue 20 + 226.95 * 20 / 28.05
        {Color32(20, 20, 20), Color32(0, 0, 255), Color32(0, 0, 182), Color32(10, 10, 101)},
        // Lum 240 and 76.5: (418.5, 163.5, 163.5), the highest pulled down to 255: 240 - 76.5 * 15 / 178.5
        {Color32(240, 240, 240), Color32(255, 0, 0), Color32(255, 234, 234), Color32(248, 237, 237)},
    };
    for (const auto& k : cases) {
        TBitmap32 base(1, 1), top(1, 1);
        base.SetPixel(0, 0, k.b);
        top.SetPixel(0, 0, k.c);
        BlendLayer32(base, top, ielColor, 255);
        EXPECT_EQ(base.Pixel(0, 0), k.expected) << std::hex << k.b << " " << k.c;
        TBitmap32 half(1, 1);
        half.SetPixel(0, 0, k.b);
        BlendSolid32(half, k.c, ielColor, 128);
        EXPECT_EQ(half.Pixel(0, 0), k.half);
    }
}

TEST(LayerBlend, TransparencyMixesResultOverBase)
{
    TBitmap32 base(2, 1);
    base.SetPixel(0, 0, Color32(0, 100, 255, 77));
    base.SetPixel(1, 0, Color32(255, 0, 10));
    TBitmap32 zero(base);
    BlendSolid32(zero, Color32(255, 255, 255), ielNormal, 0);
    EXPECT_EQ(zero, base);
    TBitmap32 half(base);
    BlendSolid32(half, Color32(255, 0, 0), ielNormal, 51);  // 20 %
    // b + (m - b) * 51 / 255, rounded
    EXPECT_EQ(half.Pixel(0, 0), Color32(51, 80, 204, 77));  // alpha kept
    EXPECT_EQ(half.Pixel(1, 0), Color32(255, 0, 8));
}

TEST(LayerBlend, SolidMatchesLayerAndIsIdenticalOnAnyThreadCount)
{
    TBitmap32 photo(97, 53);
    uint32_t s = 7;
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x) {
            s = s * 1664525u + 1013904223u;
            photo.SetPixel(x, y, s | 0xFF000000u);
        }
    const TColor32 colour = Color32(172, 122, 51);
    TBitmap32 top(photo.Width(), photo.Height());
    top.Clear(colour);
    for (TIELayerOp op : {ielNormal, ielAdd, ielSub, ielAverage, ielScreen, ielOverlay, ielHardLight, ielSoftLight, ielColor}) {
        qv::SetParallelThreadCount(1);
        TBitmap32 one(photo);
        BlendSolid32(one, colour, op, 76);
        qv::SetParallelThreadCount(4);
        TBitmap32 many(photo), layered(photo);
        BlendSolid32(many, colour, op, 76);
        BlendLayer32(layered, top, op, 76);
        EXPECT_EQ(one, many) << op;
        EXPECT_EQ(layered, many) << op;
    }
    qv::SetParallelThreadCount(0);
}

TEST(LayerBlend, CopySharingMemoryKeepsTheOriginal)
{
    TBitmap32 original(16, 16);
    original.Clear(Color32(10, 200, 30));
    const TBitmap32 kept(original);
    TBitmap32 toned(original);
    BlendSolid32(toned, Color32(255, 0, 0), ielScreen, 128);
    EXPECT_EQ(original, kept);
    EXPECT_NE(toned, kept);
    TBitmap32 layered(original);
    BlendLayer32(layered, toned, ielAverage, 255);
    EXPECT_EQ(original, kept);
}

TEST(LayerBlend, KnownCodes)
{
    for (int code : {0, 1, 2, 10, 11, 14, 15, 16, 36})
        EXPECT_TRUE(IsKnownLayerOp(code));
    for (int code : {-1, 3, 5, 12, 37})
        EXPECT_FALSE(IsKnownLayerOp(code));
}

}  // namespace
