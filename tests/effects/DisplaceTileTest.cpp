#include <gtest/gtest.h>

#include "effects/filters/DisplaceMap.h"
#include "effects/filters/TileShrunk.h"

namespace {

TBitmap32 Numbered(int w, int h)
{
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x * 3 + y), 200));
    return bmp;
}

TBitmap32 UniformMap(int w, int h, uint8_t v)
{
    TBitmap32 map(w, h);
    map.Clear(Color32(0, 0, v));
    return map;
}

} // namespace

TEST(DisplaceByMap, UniformMapShiftsTheWholePictureAndKeepsTheBorder)
{
    // v = 8, Amplitude 5, Period 10: dx = round(-5 sin 0.8) = -4, dy = round(5 cos 0.8) = 3.
    const TBitmap32 src = Numbered(12, 9);
    const TBitmap32 map = UniformMap(12, 9, 8);
    TBitmap32 dst(12, 9);
    dst.Clear(Color32(1, 2, 3, 40));
    DisplaceByMap(src, map, dst, 5, 10);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const int sx = x - 4, sy = y + 3;
            const TColor32 expected = (sx >= 0 && sy < 9) ? (src.Pixel(sx, sy) & 0x00FFFFFFu) | 0x28000000u
                                                         : Color32(1, 2, 3, 40);
            ASSERT_EQ(dst.Pixel(x, y), expected) << x << "," << y;
        }

    // Too small a period or amplitude is raised to 10 and 5.
    TBitmap32 raised(12, 9);
    raised.Clear(Color32(1, 2, 3, 40));
    DisplaceByMap(src, map, raised, 0.03, 0.03);
    EXPECT_EQ(raised, dst);
}

TEST(DisplaceByMap, InPlaceReadsSeeEarlierWrites)
{
    // v = 16, Period 10, Amplitude 5: dx = round(-5 sin 1.6) = -5, dy = round(5 cos 1.6) = 0.
    // Each pixel takes the one five columns to its left, already moved, so
    // the first five columns repeat along the row.
    TBitmap32 bmp = Numbered(20, 2);
    const TBitmap32 original = bmp;
    DisplaceByMap(bmp, UniformMap(20, 2, 16), bmp, 5, 10);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(bmp.Pixel(x, y), original.Pixel(x % 5, y)) << x;
}

TEST(DisplaceByMap, SmallerMapOrDestinationLimitsTheVisitedArea)
{
    const TBitmap32 src = Numbered(10, 10);
    TBitmap32 dst(6, 4);
    dst.Clear(clBlack32);
    DisplaceByMap(src, UniformMap(3, 10, 16), dst, 5, 10);  // dx = -5: all sources outside
    DisplaceByMap(src, UniformMap(3, 10, 0), dst, 5, 10);   // dx = 0, dy = 5
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(dst.Pixel(x, y), x < 3 ? (src.Pixel(x, y + 5) | 0xFF000000u) : clBlack32);
}

TEST(TileShrunkCopy, TilesAShrunkCopyFromTheTopLeft)
{
    TBitmap32 bmp = Numbered(8, 6);
    const TBitmap32 original = bmp;
    TileShrunkCopy(bmp, 100);  // side min(100, 4, 3) = 3
    ASSERT_EQ(bmp.Width(), 8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Tile pixel (i, j) samples the source at the centre it covers.
            const int i = x % 3, j = y % 3;
            const int sx = int((i + 0.5) * 8 / 3), sy = int((j + 0.5) * 6 / 3);
            ASSERT_EQ(bmp.Pixel(x, y), original.Pixel(sx, sy)) << x << "," << y;
        }
}

TEST(TileShrunkCopy, NoTileSideLeavesThePictureUnchanged)
{
    for (auto [w, h, size] : {std::tuple{1, 10, 4}, std::tuple{10, 1, 4}, std::tuple{10, 10, 0}, std::tuple{10, 10, -3}}) {
        TBitmap32 bmp = Numbered(w, h);
        const TBitmap32 before = bmp;
        TileShrunkCopy(bmp, size);
        EXPECT_EQ(bmp, before) << w << "x" << h << " " << size;
    }
}
