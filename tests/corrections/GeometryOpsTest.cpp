/*
 * Tests the turning, cropping and mirroring functions directly on bitmaps, without a form. Free
 * turns are checked by size, sample pixels and opacity, while right angles and mirrors must move
 * pixels without changing them. A crop after a turn takes the size from before it and the negated
 * angle, an order and sign the tests keep throughout.
 */
#include <gtest/gtest.h>

#include "corrections/ops/GeometryOps.h"

namespace {

// At the small sizes used for exact comparisons (13 x 7 and 5 x 4) nothing wraps and no two pixels
// share a colour, so a misplaced pixel is noticed.
TBitmap32 Pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(y * 7), uint8_t(x ^ y)));
    return b;
}

}  // namespace

TEST(GeometryOps, TenDegreesGrowsTheCanvasAndAutoCropKeepsTheInnerRectangle)
{
    for (int angle : {10, -10}) {
        TBitmap32 b(400, 300);
        b.Clear(Color32(10, 20, 30));
        RotateFree(b, angle, false);
        // Width is 400 cos 10 + 300 sin 10 = 446.02, height 400 sin 10 + 300 cos 10 = 364.9,
        // giving 446 x 365.
        EXPECT_EQ(b.Width(), 446) << angle;
        EXPECT_EQ(b.Height(), 365) << angle;
        EXPECT_EQ(b.Pixel(0, 0), clWhite32);
        EXPECT_EQ(b.Pixel(445, 364), clWhite32);
        EXPECT_EQ(b.Pixel(223, 182), Color32(10, 20, 30));

        const QRect r = AutoCropRect(QSize(446, 365), QSize(400, 300), -angle);
        // The rectangle sits in the middle: (446 - 306) / 2 = 70 and (365 - 251) / 2 = 57.
        EXPECT_EQ(r, QRect(70, 57, 306, 251)) << angle;
        AutoCrop(b, QSize(400, 300), -angle);
        ASSERT_EQ(b.Width(), 306);
        ASSERT_EQ(b.Height(), 251);
        for (int y : {0, 250})
            for (int x : {0, 305})
                EXPECT_EQ(b.Pixel(x, y), Color32(10, 20, 30)) << angle << " " << x << "," << y;
    }
}

// The history's photos are known opaque: turned, they give the pixels a
// picture not known to be opaque gives, and the result is known opaque
// (white corners, the photo's edges mixed onto white).
TEST(GeometryOps, FreeTurnOfAKnownOpaquePhotoIsTheSameAndKnownOpaque)
{
    for (bool smooth : {true, false}) {
        TBitmap32 plain = Pattern(120, 80);
        TBitmap32 known = plain;
        MakeOpaque(known);
        RotateFree(plain, 13, smooth);
        RotateFree(known, 13, smooth);
        EXPECT_EQ(known, plain) << smooth;
        EXPECT_TRUE(KnownOpaque(known)) << smooth;
        // KnownOpaque can be false for a picture whose pixels are all opaque, which IsOpaque
        // confirms on the next line.
        EXPECT_FALSE(KnownOpaque(plain)) << smooth;
        EXPECT_TRUE(IsOpaque(plain)) << smooth;
    }
}

TEST(GeometryOps, RightAnglesAreExactAndAutoCropLeavesThem)
{
    const TBitmap32 src = Pattern(13, 7);
    TBitmap32 b = src;
    for (int i = 0; i < 4; ++i) {
        RotateFixed(b, 90);
        // Odd-numbered turns swap the sides: after the first (i = 0) the width is 7, after the
        // second 13 again.
        EXPECT_EQ(b.Width(), i % 2 == 0 ? 7 : 13);
    }
    EXPECT_EQ(b, src);
    RotateFixed(b, 270);
    RotateFixed(b, 90);
    EXPECT_EQ(b, src);
    RotateFixed(b, 45);  // any other value turns clockwise
    // Clockwise, the top left pixel moves to the top right, x = 6 in a picture now 7 wide.
    EXPECT_EQ(b.Pixel(6, 0), src.Pixel(0, 0));

    for (int a : {90, -90, 180, -180, 0}) {
        TBitmap32 t = src;
        // Smoothing is requested, yet right angles must still come out exact.
        RotateByAngle(t, a, true);
        AutoCrop(t, QSize(13, 7), -a);
        TBitmap32 expected = src;
        if (a == 90)
            RotateFixed(expected, 90);
        else if (a == -90)
            RotateFixed(expected, 270);
        else if (a != 0)
            RotateFixed(expected, 180);
        EXPECT_EQ(t, expected) << a;
    }
}

TEST(GeometryOps, MirrorsMoveEveryPixelExactly)
{
    const TBitmap32 src = Pattern(5, 4);
    TBitmap32 h = src;
    FlipHorizontal(h);
    TBitmap32 v = src;
    FlipVertical(v);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(h.Pixel(x, y), src.Pixel(4 - x, y));
            EXPECT_EQ(v.Pixel(x, y), src.Pixel(x, 3 - y));
        }
    FlipHorizontal(h);
    FlipVertical(v);
    EXPECT_EQ(h, src);
    EXPECT_EQ(v, src);
}

TEST(GeometryOps, StraighteningCutsAwayTheUncoveredCorners)
{
    TBitmap32 b(200, 100);
    b.Clear(Color32(0, 90, 0));
    RotateAndCrop(b, 7.5);
    EXPECT_LT(b.Width(), 200);
    // The crop keeps the 2:1 shape. The tolerance allows for whole-pixel sides: at a height of 80,
    // one pixel of width shifts the ratio by 0.0125.
    EXPECT_NEAR(double(b.Width()) / b.Height(), 2.0, 0.03);
    for (int y : {0, b.Height() - 1})
        for (int x : {0, b.Width() - 1})
            EXPECT_EQ(GreenComponent(b.Pixel(x, y)), 90) << x << "," << y;
}
