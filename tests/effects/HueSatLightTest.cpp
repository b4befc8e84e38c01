/*
 * Checks the colour adjustment in two ways: exact expected bytes for single pixels, and properties
 * that must hold across a 64 x 64 spread of colours. The single-pixel checks go through a helper
 * that wraps one colour in a 1 x 1 picture; the others compare source and result pictures by the
 * same pixel index. Each test builds its own pictures, so the tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "effects/filters/HueSatLight.h"

#include <cstdlib>

namespace {

TColor32 Adjust(TColor32 c, int hue, int sat, int light)
{
    TBitmap32 src(1, 1), dst;
    src.SetPixel(0, 0, c);
    AdjustHueSatLight32(src, dst, hue, sat, light);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(dst.Width(), 1);
    return dst.Pixel(0, 0);
}

// A spread of colours over the cube, alpha varying too.
TBitmap32 ColourSweep()
{
    // Red runs from 3 to 255 and green from 0 to 252. Blue wraps through the mask, while alpha
    // peaks at 63 + 3 * 63 = 252 and needs none.
    TBitmap32 bmp(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x * 4 + 3), uint8_t(y * 4), uint8_t((x * 7 + y * 13) & 0xFF),
                                       uint8_t(x + y * 3)));
    return bmp;
}

} // namespace

TEST(AdjustHueSatLight32, KnownValuesOfPureRed)
{
    // Red 255 has lightness 255 shr 1 = 127, and 127 * (255 + 255) / 255 gives back 254. With
    // saturation gone, that 127 fills all three channels.
    struct Case {
        int hue, sat, light;
        TColor32 expected;
    } cases[] = {
        {0, 0, 0, Color32(254, 0, 0, 0x80)},      // the integer round trip loses a step
        {120, 0, 0, Color32(0, 254, 0, 0x80)},
        {-120, 0, 0, Color32(0, 0, 254, 0x80)},
        {180, 0, 0, Color32(0, 254, 254, 0x80)},
        {500, 0, 0, Color32(0, 254, 254, 0x80)},  // hue clamped to 180
        {0, -255, 0, Color32(127, 127, 127, 0x80)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Adjust(Color32(255, 0, 0, 0x80), c.hue, c.sat, c.light), c.expected)
            << c.hue << " " << c.sat << " " << c.light;
}

TEST(AdjustHueSatLight32, GreyGoesThroughTheLightnessTable)
{
    // 100 + (128 * 155) shr 8 = 177; 100 - (100 * 128) shr 8 = 50.
    EXPECT_EQ(Adjust(Color32(100, 100, 100, 7), 90, 200, 128), Color32(177, 177, 177, 7));
    EXPECT_EQ(Adjust(Color32(100, 100, 100, 7), 0, 0, -128), Color32(50, 50, 50, 7));
    // 100 + (255 * 155) shr 8 = 254, so even the top setting stops one short of white.
    EXPECT_EQ(Adjust(Color32(100, 100, 100), 0, 0, 255), Color32(254, 254, 254));
    EXPECT_EQ(Adjust(Color32(100, 100, 100), 0, 0, 9999), Adjust(Color32(100, 100, 100), 0, 0, 255));
    // 100 - (100 * 255) shr 8 = 1, one short of black.
    EXPECT_EQ(Adjust(Color32(100, 100, 100), 0, 0, -255), Color32(1, 1, 1));
}

TEST(AdjustHueSatLight32, NeutralSettingsMoveColoursByAFewStepsAndKeepAlpha)
{
    const TBitmap32 src = ColourSweep();
    TBitmap32 dst;
    // The 511 factor and the hue kept in whole degrees cost a few steps: a
    // degree of hue is up to 255 / 60 steps of a fully saturated colour.
    AdjustHueSatLight32(src, dst, 0, 0, 0);
    // Fatal, since the loop below indexes dst by the pixel count of src.
    ASSERT_EQ(dst.Width(), src.Width());
    ASSERT_EQ(dst.Height(), src.Height());
    for (size_t i = 0; i < src.PixelCount(); ++i) {
        const TColor32 a = src.Bits()[i], b = dst.Bits()[i];
        ASSERT_EQ(AlphaComponent(a), AlphaComponent(b));
        ASSERT_LE(std::abs(RedComponent(a) - RedComponent(b)), 6) << i;
        ASSERT_LE(std::abs(GreenComponent(a) - GreenComponent(b)), 6) << i;
        ASSERT_LE(std::abs(BlueComponent(a) - BlueComponent(b)), 6) << i;
    }
}

TEST(AdjustHueSatLight32, SaturationExtremesAndMonotonicResponse)
{
    const TBitmap32 src = ColourSweep();
    TBitmap32 grey, vivid;
    AdjustHueSatLight32(src, grey, 0, -255, 0);
    // The scalar reference turns 255 into 727, so a saturation of 67 already gives 67 + 67 * 727 /
    // 255 = 258, clamped to 255.
    AdjustHueSatLight32(src, vivid, 0, 255, 0);
    int saturatedCount = 0;
    for (size_t i = 0; i < src.PixelCount(); ++i) {
        const TColor32 g = grey.Bits()[i];
        ASSERT_EQ(RedComponent(g), GreenComponent(g));
        ASSERT_EQ(GreenComponent(g), BlueComponent(g));
        const TColor32 v = vivid.Bits()[i];
        const int mx = std::max({RedComponent(v), GreenComponent(v), BlueComponent(v)});
        const int mn = std::min({RedComponent(v), GreenComponent(v), BlueComponent(v)});
        const int l = (mx + mn) / 2;
        // Greys have no saturation to raise and are not counted; the one-step margins allow for
        // integer rounding.
        if (mx != mn && (mn <= 1 || mx >= 254 || l < 2 || l > 253))
            ++saturatedCount;
    }
    // Almost every colour ends up fully saturated at the top of the slider.
    EXPECT_GT(saturatedCount, int(src.PixelCount() * 9 / 10));

    // Chroma of a muted colour grows with saturation; lightness raises every byte.
    int lastChroma = -1;
    // Steps of 15 land exactly on -255, 0 and 255. Red is the largest byte and blue the smallest,
    // so their difference is the chroma.
    for (int s = -255; s <= 255; s += 15) {
        const TColor32 c = Adjust(Color32(150, 110, 100), 0, s, 0);
        const int chroma = RedComponent(c) - BlueComponent(c);
        EXPECT_GE(chroma, lastChroma) << s;
        lastChroma = chroma;
    }
    int lastRed = -1;
    for (int l = -255; l <= 255; l += 15) {
        const int red = RedComponent(Adjust(Color32(150, 110, 100), 0, 0, l));
        EXPECT_GE(red, lastRed) << l;
        lastRed = red;
    }
}

TEST(AdjustHueSatLight32, InPlaceMatchesCopyAndDstTakesSrcSize)
{
    TBitmap32 src = ColourSweep();
    TBitmap32 dst(3, 5);
    AdjustHueSatLight32(src, dst, 40, 100, -30);
    EXPECT_EQ(dst.Width(), 64);
    EXPECT_EQ(dst.Height(), 64);
    // This overwrites src, so the separate copy in dst has to be made first.
    AdjustHueSatLight32(src, src, 40, 100, -30);
    EXPECT_EQ(src, dst);

    // An empty source must also empty a destination that already had a size.
    TBitmap32 empty, out(4, 4);
    AdjustHueSatLight32(empty, out, 10, 10, 10);
    EXPECT_TRUE(out.Empty());
}
