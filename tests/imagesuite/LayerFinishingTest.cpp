#include <gtest/gtest.h>

#include "platform/imagesuite/LayerFinishing.h"
#include "platform/parallel/ParallelFor.h"

namespace {

constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kBlue = 0xFF0000FFu;
constexpr TColor32 kPicture = 0xFF20A040u;

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

bool Reddish(TColor32 c) { return RedComponent(c) > 200 && BlueComponent(c) < 60 && AlphaComponent(c) == 255; }

}  // namespace

// The margin is a of the mean side, fully covered (no transparent seam or
// corner), the pattern's top edge outward on every side, the picture intact.
TEST(LayerFinishing, PictureBorderCoversTheMarginWithThePatternFacingOutward)
{
    TBitmap32 pattern(8, 8);
    pattern.FillRect(0, 0, 8, 4, kRed);   // top half: the outer side
    pattern.FillRect(0, 4, 8, 8, kBlue);  // bottom half: toward the picture
    for (const float size : {20.0f, 37.5f}) {
        SCOPED_TRACE(size);
        TBitmap32 bmp = Solid(41, 29, kPicture);
        AddPictureBorder32(bmp, pattern, size);
        const int a = int(std::nearbyint(size * (41 + 29) / 2.0 / 100.0));
        ASSERT_EQ(bmp.Width(), 41 + 2 * a);
        ASSERT_EQ(bmp.Height(), 29 + 2 * a);
        const int gw = bmp.Width(), gh = bmp.Height();
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                const bool inside = x >= a && x < gw - a && y >= a && y < gh - a;
                if (inside)
                    ASSERT_EQ(bmp.Pixel(x, y), kPicture) << x << "," << y;
                else
                    ASSERT_EQ(AlphaComponent(bmp.Pixel(x, y)), 255) << x << "," << y;
            }
        for (const int x : {0, a / 2, gw / 2, gw - 1 - a / 2, gw - 1}) {
            EXPECT_TRUE(Reddish(bmp.Pixel(x, 0))) << x;
            EXPECT_TRUE(Reddish(bmp.Pixel(x, gh - 1))) << x;
        }
        for (const int y : {0, gh / 2, gh - 1}) {
            EXPECT_TRUE(Reddish(bmp.Pixel(0, y))) << y;
            EXPECT_TRUE(Reddish(bmp.Pixel(gw - 1, y))) << y;
        }
        // The inner side of every edge is the pattern's bottom.
        EXPECT_EQ(bmp.Pixel(gw / 2, a - 1), kBlue);
        EXPECT_EQ(bmp.Pixel(gw / 2, gh - a), kBlue);
        EXPECT_EQ(bmp.Pixel(a - 1, gh / 2), kBlue);
        EXPECT_EQ(bmp.Pixel(gw - a, gh / 2), kBlue);
    }
    TBitmap32 bmp = Solid(20, 10, kPicture);
    const TBitmap32 before = bmp;
    AddPictureBorder32(bmp, TBitmap32(), 20);
    AddPictureBorder32(bmp, pattern, 0.5f);
    EXPECT_EQ(bmp, before);
}

// The shadow falls right and down by the offset, is soft at its edge, and
// the picture stays on top; any thread count gives the same pixels.
TEST(LayerFinishing, SoftShadowFallsByTheOffsetAndGrowsThePicture)
{
    {  // radius 0: a hard shadow
        TBitmap32 bmp = Solid(20, 10, kRed);
        AddSoftShadow32(bmp, 0x80000000u, 5, 0);
        ASSERT_EQ(bmp.Width(), 25);
        ASSERT_EQ(bmp.Height(), 15);
        EXPECT_EQ(bmp.Pixel(3, 3), kRed);
        EXPECT_EQ(bmp.Pixel(22, 12), 0xFF000000u);  // the colour's own alpha is ignored
        EXPECT_EQ(bmp.Pixel(22, 2), 0u);
        EXPECT_EQ(bmp.Pixel(2, 12), 0u);
    }
    TBitmap32 soft[2];
    for (int threads : {1, 0}) {
        qv::SetParallelThreadCount(threads);
        TBitmap32 bmp = Solid(60, 40, kRed);
        AddSoftShadow32(bmp, 0xFF102030u, 6, 4);
        soft[threads == 0] = bmp;
    }
    qv::SetParallelThreadCount(0);
    const TBitmap32& bmp = soft[0];
    EXPECT_EQ(soft[0], soft[1]);
    ASSERT_EQ(bmp.Width(), 60 + 10);
    ASSERT_EQ(bmp.Height(), 40 + 10);
    EXPECT_EQ(bmp.Pixel(30, 20), kRed);
    EXPECT_EQ(bmp.Pixel(60, 25), 0xFF102030u);           // well inside the shadow
    EXPECT_EQ(AlphaComponent(bmp.Pixel(69, 49)), 0);     // beyond the blur
    const uint8_t edge = AlphaComponent(bmp.Pixel(66, 40)); // on the shadow's moved edge
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 200);

    TBitmap32 same = Solid(10, 10, kRed);
    AddSoftShadow32(same, 0xFF000000u, 0, 7);
    EXPECT_EQ(same, Solid(10, 10, kRed));
}
