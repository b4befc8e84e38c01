// The rules that keep a text and its sticker backing together.
#include <gtest/gtest.h>

#include <limits>

#include "text/sticker/StickerGeometry.h"

namespace {

// Only the type is set, so the colour cases depend on nothing but the rectangles, sizes and ratios
// passed with it.
TStickerShape Colour() { TStickerShape s; s.Type = sttyColorSolid; return s; }

// The four insets are all different, so a swapped side shows up as a wrong edge. Cases that need a
// zero divisor change one field of a fresh copy.
TStickerShape Picture()
{
    TStickerShape s;
    s.Type = sttyPicture;
    s.Wp = 600;
    s.Hp = 200;
    s.PXLeft = 100;
    s.PXRight = 100;
    s.PXLeftTxt = 20;
    s.PXRightTxt = 30;
    s.PXTopTxt = 40;
    s.PXBottomTxt = 60;
    return s;
}

// Expected edges come in the order left, top, right, bottom; the tolerance leaves room for
// rounding in scaled edges.
void ExpectRect(const TLayerRect& r, double l, double t, double rr, double b)
{
    EXPECT_NEAR(r.Left, l, 1e-4);
    EXPECT_NEAR(r.Top, t, 1e-4);
    EXPECT_NEAR(r.Right, rr, 1e-4);
    EXPECT_NEAR(r.Bottom, b, 1e-4);
}

// The halves decide: 0.3 x 55 = 16.5 goes down to 16 and 0.3 x 15 = 4.5 down to 4, where rounding
// halves up would give 17 and 5.
TEST(StickerGeometry, MarginIsThreeTenthsOfTheZeroRoundedToEven)
{
    const struct {
        double h;
        int m;
    } cases[] = {{40, 12}, {45, 14}, {55, 16}, {0, 0}, {15, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(StickerMargin(c.h), c.m) << c.h;
}

TEST(StickerGeometry, ColourBackingAroundTheTextCentre)
{
    TLayerRect backing{1, 2, 3, 4};
    // Centre (150.4, 60.6) rounds to (150, 61).
    ASSERT_TRUE(StickerAroundText(Colour(), {100.4, 40.6, 200.4, 80.6}, 90, 30, 12, backing));
    // The half sizes 45 and 15 come from the 90 x 30 passed in; the 100 x 40 rectangle supplies
    // only the centre.
    ExpectRect(backing, 150 - 45 - 12, 61 - 15 - 12, 150 + 45 + 12, 61 + 15 + 12);
    TStickerShape none;
    EXPECT_FALSE(StickerAroundText(none, {0, 0, 10, 10}, 10, 10, 3, backing));
    // The same edges in plain numbers: the refused call must leave the earlier result in place.
    ExpectRect(backing, 93, 34, 207, 88);
}

TEST(StickerGeometry, PictureBackingScalesCapsAndInsets)
{
    // Text area: 600-100-30-100-20 = 350 wide, 200-60-40 = 100 high.
    const TLayerRect text{100, 100, 450, 150};  // SX = 1, SY = 0.5
    TLayerRect backing;
    ASSERT_TRUE(StickerAroundText(Picture(), text, 0, 0, 0, backing));
    // Insets scale with their own axis, but the caps, although widths, scale with SY and so keep
    // their proportions: 100 x 0.5 = 50.
    ExpectRect(backing, 100 - 20 - 50, 100 - 20, 450 + 30 + 50, 150 + 30);
    // And the text comes back from that backing at the same place.
    TLayerRect back;
    TStickerOffsets offsets;
    TStickerShape noInsets = Picture();
    noInsets.PXLeftTxt = noInsets.PXRightTxt = noInsets.PXTopTxt = noInsets.PXBottomTxt = 0;
    // K is the backing height over the picture height, 100 / 200, so each cap of 100 takes 50
    // columns.
    ASSERT_TRUE(TextInBacking(noInsets, {0, 0, 1000, 100}, text, 1, back, &offsets));
    // All insets 0: exactly between the scaled caps (K = 0.5).
    ExpectRect(back, 50, 0, 950, 100);
    EXPECT_DOUBLE_EQ(offsets.Left, 50);
    EXPECT_DOUBLE_EQ(offsets.Top, 0);
}

// A ratio is one width divided by the difference of both: 100 / 40 = 2.5 and 140 / 40 = 3.5. Equal
// widths would divide by zero, so the width itself comes back.
TEST(StickerGeometry, ClickRatios)
{
    EXPECT_DOUBLE_EQ(TextClickKoef(100, 100), 100);
    EXPECT_DOUBLE_EQ(TextClickKoef(100, 140), 2.5);
    EXPECT_DOUBLE_EQ(BackingClickKoef(140, 100), 3.5);
    EXPECT_DOUBLE_EQ(BackingClickKoef(140, 140), 140);
    // Equal widths: the next placement by ratio adds half a pixel a side.
    TLayerRect backing;
    ASSERT_TRUE(StickerByKoef(Colour(), {10, 10, 110, 50}, TextClickKoef(100, 100), backing));
    ExpectRect(backing, 9.5, 9.5, 110.5, 50.5);
    // 100 / 2.5 = 40 extra columns, 20 a side, and the same 20 goes above and below.
    ASSERT_TRUE(StickerByKoef(Colour(), {10, 10, 110, 50}, 2.5, backing));
    ExpectRect(backing, -10, -10, 130, 70);
    EXPECT_FALSE(StickerByKoef(Picture(), {10, 10, 110, 50}, 2.5, backing));
}

TEST(StickerGeometry, ColourTextInResizedBacking)
{
    TLayerRect text;
    // Text 100 x 50, backing 200 wide: C = 200 / 1.25 = 160, G = 20.
    ASSERT_TRUE(TextInBacking(Colour(), {0, 0, 200, 120}, {0, 0, 100, 50}, 1.25, text, nullptr));
    // The result, 160 x 80, keeps the text's 2:1 shape and leaves G free at all four edges.
    ExpectRect(text, 20, 20, 180, 100);
}

// The refused calls share `keep`, so the one check at the end covers them all.
TEST(StickerGeometry, ZeroDivisorsKeepTheRectangle)
{
    const double inf = std::numeric_limits<double>::infinity();
    TLayerRect keep{1, 2, 3, 4};
    TStickerShape flat = Picture();
    flat.Hp = 100;  // 100 - 60 - 40: no text area height
    EXPECT_FALSE(StickerAroundText(flat, {0, 0, 10, 10}, 0, 0, 0, keep));
    flat = Picture();
    flat.Wp = 250;  // 250 - 100 - 30 - 100 - 20 = 0 wide
    EXPECT_FALSE(StickerAroundText(flat, {0, 0, 10, 10}, 0, 0, 0, keep));
    flat = Picture();
    flat.Hp = 0;
    EXPECT_FALSE(TextInBacking(flat, {0, 0, 10, 10}, {0, 0, 5, 5}, 1, keep, nullptr));
    flat = Picture();
    // D is the width left between the caps, 200 - 100 - 100; the insets take no part in it.
    flat.Wp = 200;  // D = 0
    EXPECT_FALSE(TextInBacking(flat, {0, 0, 10, 10}, {0, 0, 5, 5}, 1, keep, nullptr));
    EXPECT_FALSE(StickerByKoef(Colour(), {0, 0, 10, 10}, 0, keep));
    EXPECT_FALSE(StickerByKoef(Colour(), {0, 0, 10, 10}, inf, keep));
    EXPECT_FALSE(TextInBacking(Colour(), {0, 0, 10, 10}, {0, 0, 5, 0}, 1, keep, nullptr));
    EXPECT_FALSE(TextInBacking(Colour(), {0, 0, 10, 10}, {0, 0, 5, 5}, 0, keep, nullptr));
    EXPECT_FALSE(TextInBacking(Colour(), {0, 0, 10, 10}, {0, 0, 0, 5}, 1, keep, nullptr));
    ExpectRect(keep, 1, 2, 3, 4);
}

TEST(StickerGeometry, MovesKeepSizesAndOffsets)
{
    // The backing keeps its 200 x 100 and is centred on the text's centre, (100, 65).
    ExpectRect(BackingFollowsText({0, 0, 200, 100}, {50, 50, 150, 80}), 0, 15, 200, 115);
    TStickerOffsets offsets;
    const TLayerRect colour = TextFollowsBacking(Colour(), {100, 100, 300, 200}, {0, 0, 60, 20}, 1, offsets);
    ExpectRect(colour, 170, 140, 230, 160);
    // A picture: the first move computes the offsets, later moves keep them.
    const TLayerRect first = TextFollowsBacking(Picture(), {0, 0, 1000, 100}, {0, 0, 10, 10}, 1, offsets);
    EXPECT_GT(offsets.Left, 0);
    // The copy is needed because the next call receives `offsets` itself and could change it.
    const TStickerOffsets kept = offsets;
    const TLayerRect later = TextFollowsBacking(Picture(), {30, 40, 1030, 140}, first, 1, offsets);
    EXPECT_DOUBLE_EQ(offsets.Left, kept.Left);
    // The backing moved by (30, 40): the text's corner is the new backing corner plus the kept
    // offsets, and its size stays that of `first`.
    ExpectRect(later, 30 + kept.Left, 40 + kept.Top, 30 + kept.Left + first.Width(), 40 + kept.Top + first.Height());
    // Type none: the text never moves.
    TStickerShape none;
    ExpectRect(TextFollowsBacking(none, {500, 500, 600, 600}, {1, 2, 3, 4}, 1, offsets), 1, 2, 3, 4);
}

}  // namespace
