#include <gtest/gtest.h>

#include "effects/filters/BlurPasses.h"
#include "effects/filters/Noise.h"

namespace {
TColor32 Grey(int v, int a = 255) { return Color32(uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a)); }
} // namespace

TEST(Noise, ChannelNoiseDrawsBlueGreenRedInRangeAndRepeatsFromASeed)
{
    TBitmap32 bmp(50, 40);
    bmp.Clear(Color32(128, 128, 128, 77));
    TBitmap32 again = bmp;
    TNoiseRandom rng(1234), rng2(1234), probe(1234);
    AddChannelNoise(bmp, 40, rng);
    AddChannelNoise(again, 40, rng2);
    EXPECT_EQ(bmp, again);

    // First pixel: the first draw goes to blue, then green, then red.
    const int b = 128 + probe.Random(40) - 20;
    const int g = 128 + probe.Random(40) - 20;
    const int r = 128 + probe.Random(40) - 20;
    EXPECT_EQ(bmp.Pixel(0, 0), Color32(uint8_t(r), uint8_t(g), uint8_t(b), 77));

    long sum = 0;
    for (size_t i = 0; i < bmp.PixelCount(); ++i) {
        const TColor32 c = bmp.Bits()[i];
        ASSERT_EQ(AlphaComponent(c), 77);
        for (int v : {int(RedComponent(c)), int(GreenComponent(c)), int(BlueComponent(c))}) {
            ASSERT_GE(v, 108);
            ASSERT_LE(v, 147);
            sum += v - 128;
        }
    }
    // Random(40) - 20 averages -0.5.
    EXPECT_NEAR(double(sum) / (bmp.PixelCount() * 3), -0.5, 0.5);
}

TEST(Noise, GreyNoiseShiftsAllChannelsAlikeAndUpOnlyBrightens)
{
    TBitmap32 bmp(30, 30);
    bmp.Clear(Color32(100, 120, 140, 9));
    TNoiseRandom rng(7);
    AddGreyNoise(bmp, 30, true, rng);
    for (size_t i = 0; i < bmp.PixelCount(); ++i) {
        const TColor32 c = bmp.Bits()[i];
        const int shift = RedComponent(c) - 100;
        ASSERT_GE(shift, 15);
        ASSERT_LE(shift, 44);
        ASSERT_EQ(GreenComponent(c) - 120, shift);
        ASSERT_EQ(BlueComponent(c) - 140, shift);
        ASSERT_EQ(AlphaComponent(c), 9);
    }
    // Down, near black: clamps at 0 instead of wrapping.
    TBitmap32 dark(10, 10);
    dark.Clear(Grey(3));
    AddGreyNoise(dark, 30, false, rng);
    for (size_t i = 0; i < dark.PixelCount(); ++i)
        ASSERT_LE(RedComponent(dark.Bits()[i]), 3 + 14);

    // Amount 0 changes nothing.
    TBitmap32 same(5, 5);
    same.Clear(Grey(50));
    const TBitmap32 before = same;
    AddGreyNoise(same, 0, true, rng);
    AddChannelNoise(same, 0, rng);
    EXPECT_EQ(same, before);
}

TEST(BlurBitmapPass, SequentialInPlaceReadsAndOwnRowAtTheEdges)
{
    // One row: the rows above and below fall back to the row itself, so each
    // pixel becomes (2 left + 2 right) shr 2, reading values already written.
    TBitmap32 row(8, 1);
    row.Clear(Grey(0, 33));
    row.SetPixel(4, 0, Grey(200, 33));
    BlurBitmapPass(row, 3);
    const int expected[8] = {0, 100, 0, 0, 50, 0, 0, 25};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row.Pixel(x, 0), Grey(expected[x], 33)) << x;
}

TEST(BlurBitmapPass, BottomRowsAverageWithTheirOwnRowNotTheTop)
{
    // One column: each pixel becomes (upper + lower) div 2. The last three rows
    // have no row three below and use their own, never one near the top.
    TBitmap32 column(1, 8);
    const int values[8] = {0, 0, 0, 0, 0, 200, 200, 200};
    for (int y = 0; y < 8; ++y)
        column.SetPixel(0, y, Grey(values[y]));
    BlurBitmapPass(column, 3);
    const int expected[8] = {0, 0, 100, 100, 100, 150, 150, 150};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(column.Pixel(0, y), Grey(expected[y])) << y;

    // A tiny picture has only itself to average with.
    TBitmap32 tiny(2, 2);
    tiny.SetPixel(0, 0, Grey(10));
    tiny.SetPixel(1, 0, Grey(20));
    tiny.SetPixel(0, 1, Grey(30));
    tiny.SetPixel(1, 1, Grey(40));
    const TBitmap32 tinyBefore = tiny;
    BlurBitmapPasses(tiny, 5);
    EXPECT_EQ(tiny, tinyBefore);
}

TEST(BlurBitmapPasses, PassCountsAndFlatAreas)
{
    TBitmap32 bmp(20, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x * 12), uint8_t(y * 17), uint8_t((x * y) & 0xFF), uint8_t(x + 100)));
    const TBitmap32 original = bmp;

    TBitmap32 none = original;
    BlurBitmapPasses(none, -1);
    EXPECT_EQ(none, original);

    TBitmap32 one = original, pass = original;
    BlurBitmapPasses(one, 0);
    BlurBitmapPass(pass, 3);
    EXPECT_EQ(one, pass);
    EXPECT_NE(one, original);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(AlphaComponent(one.Pixel(x, y)), x + 100);

    TBitmap32 three = original;
    BlurBitmapPasses(three, 2);
    for (int i = 0; i < 3; ++i)
        BlurBitmapPass(pass, i == 0 ? 0 : 3);  // offset 0 does nothing
    EXPECT_EQ(three, pass);

    TBitmap32 flat(17, 11);
    flat.Clear(Color32(10, 200, 90, 255));
    const TBitmap32 flatBefore = flat;
    BlurBitmapPasses(flat, 4);
    EXPECT_EQ(flat, flatBefore);
}
