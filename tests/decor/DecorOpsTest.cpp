#include <gtest/gtest.h>

#include "compositions/decor/DecorOps.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/imagesuite/LayerFinishing.h"

namespace {

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

TBitmap32 Pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3)));
    return b;
}

// ---- Photo frame -------------------------------------------------------------------

struct GeometryCase {
    int w, h;
    bool keep;
    int t, v, rw, rh, px, py;
};

TEST(FrameGeometry, SizesAndPlacementByMode)
{
    const GeometryCase cases[] = {
        {1000, 800, true, 70, 70, 1140, 940, 70, 70},
        {1000, 800, false, 70, 56, 1138, 912, 69, 56},
        {800, 1000, false, 43, 54, 886, 1108, 42, 54},
        {800, 1000, true, 56, 56, 912, 1112, 56, 56},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.keep ? " checked" : " unchecked"));
        const TFrameGeometry g = FrameGeometry(c.w, c.h, 64, 7, c.keep);
        EXPECT_EQ(g.t, c.t);
        EXPECT_EQ(g.v, c.v);
        EXPECT_EQ(g.result, QSize(c.rw, c.rh));
        EXPECT_EQ(g.photoAt, QPoint(c.px, c.py));
    }
    // A picture too narrow for a whole pixel still gets a frame (no division by zero).
    const TFrameGeometry tiny = FrameGeometry(3, 2, 64, 2, false);
    EXPECT_GE(tiny.t, 1);
    EXPECT_GE(tiny.v, 1);
}

// The photo sits where the geometry says, the frame fills the rest: no pixel
// of the result is left bare (black) around the photo in any mode.
TEST(SuperFraming, PhotoPlacedAndFrameLeavesNoBareStrip)
{
    const TColor32 wood = Color32(150, 90, 40), photoColour = Color32(40, 200, 90);
    const TBitmap32 tile = Solid(32, 32, wood);
    for (const auto& [w, h, keep] : {std::tuple{1000, 800, true}, std::tuple{1000, 800, false},
                                     std::tuple{800, 1000, false}, std::tuple{801, 599, false},
                                     std::tuple{333, 777, true}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " keep " << keep);
        TBitmap32 pic = Solid(w, h, photoColour);
        const TFrameGeometry g = FrameGeometry(w, h, 32, 7, keep);
        QString error;
        ASSERT_TRUE(SuperFraming(pic, tile, 7, keep, &error)) << error.toStdString();
        ASSERT_EQ(QSize(pic.Width(), pic.Height()), g.result);
        EXPECT_TRUE(IsOpaque(pic));
        EXPECT_EQ(pic.Pixel(g.photoAt.x() + w / 2, g.photoAt.y() + h / 2), photoColour);
        EXPECT_EQ(pic.Pixel(0, 0), wood);
        EXPECT_EQ(pic.Pixel(pic.Width() - 1, pic.Height() - 1), wood);
        int bare = 0;
        for (int y = 0; y < pic.Height(); ++y)
            for (int x = 0; x < pic.Width(); ++x)
                bare += (pic.Pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_EQ(bare, 0);
    }
    // checked: the photo is drawn whole over the frame
    TBitmap32 pic = Pattern(200, 160);
    const TBitmap32 original = pic;
    ASSERT_TRUE(SuperFraming(pic, tile, 7, true, nullptr));
    for (int y = 0; y < 160; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(pic.Pixel(14 + x, 14 + y), original.Pixel(x, y) | 0xFF000000u);
}

// A soft frame over the photo: a one-colour tile of alpha A, (200, 100, 40),
// frames a 100 x 50 photo of (20, 60, 240) at 10 %. Unchecked, the frame's
// top ring reaches rows 0..10 and the photo starts at row 5, so the frame
// lies over the photo there; checked, the photo starts below the ring.
// Worked out by hand: the frame is stretched on premultiplied samples
// p = Round(C * A / 255); over the photo the result is p + Round(P * (255 - A) / 255),
// over nothing (black) it is p, and in checked mode the frame shows its own
// colour Round(p * 255 / A). Row 9 is the ring's inner edge: it mixes canvas
// row 3 (weight 179 of 256) with the transparent row 4, so A and p shrink by
// 179 / 256 there before the blend.
TEST(SuperFraming, SoftFrameBlendsOverThePhotoByItsAlpha)
{
    struct Case {
        uint8_t alpha;
        TColor32 overPhoto;   // (50, 6): frame over the photo
        TColor32 innerEdge;   // (50, 9): the ring's inner edge over the photo
        TColor32 overNothing; // (50, 2): frame above the photo, unchecked
        TColor32 checked;     // (50, 2): checked mode, the frame alone
    };
    const Case cases[] = {
        // p = (0, 0, 0): the photo shows, nothing above it
        {0, Color32(20, 60, 240), Color32(20, 60, 240), Color32(0, 0, 0), Color32(0, 0, 0)},
        // p = (50, 25, 10); 255 - A = 191: (15, 45, 180) of the photo.
        // Edge: A' = 45, p' = (35, 17, 7), 210: (16, 49, 198)
        {64, Color32(65, 70, 190), Color32(51, 66, 205), Color32(50, 25, 10), Color32(199, 100, 40)},
        // p = (100, 50, 20); 127: (10, 30, 120). Edge: A' = 90, p' = (70, 35, 14), 165: (13, 39, 155)
        {128, Color32(110, 80, 140), Color32(83, 74, 169), Color32(100, 50, 20), Color32(199, 100, 40)},
        // p = (151, 75, 30); 63: (5, 15, 59). Edge: A' = 134, p' = (106, 52, 21), 121: (9, 28, 114)
        {192, Color32(156, 90, 89), Color32(115, 80, 135), Color32(151, 75, 30), Color32(201, 100, 40)},
        // opaque: the frame's colour. Edge: A' = 178, p' = (140, 70, 28), 77: (6, 18, 72)
        {255, Color32(200, 100, 40), Color32(146, 88, 100), Color32(200, 100, 40), Color32(200, 100, 40)},
    };
    const TColor32 photoColour = Color32(20, 60, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << int(c.alpha));
        const TBitmap32 tile = Solid(4, 4, Color32(200, 100, 40, c.alpha));
        TBitmap32 pic = Solid(100, 50, photoColour);
        ASSERT_TRUE(SuperFraming(pic, tile, 10, false, nullptr));
        ASSERT_EQ(QSize(pic.Width(), pic.Height()), QSize(118, 60));
        EXPECT_EQ(pic.Pixel(50, 6), c.overPhoto);
        EXPECT_EQ(pic.Pixel(50, 9), c.innerEdge);
        EXPECT_EQ(pic.Pixel(50, 2), c.overNothing);
        EXPECT_EQ(pic.Pixel(50, 30), photoColour);  // the photo's middle, no frame there

        TBitmap32 kept = Solid(100, 50, photoColour);
        ASSERT_TRUE(SuperFraming(kept, tile, 10, true, nullptr));
        ASSERT_EQ(QSize(kept.Width(), kept.Height()), QSize(120, 70));
        EXPECT_EQ(kept.Pixel(50, 2), c.checked);
        EXPECT_EQ(kept.Pixel(50, 12), photoColour);  // the photo covers the frame's inside
    }
}

TEST(SuperFraming, EmptyTileOrHugeResultIsRefused)
{
    TBitmap32 pic = Pattern(20, 10);
    const TBitmap32 before = pic;
    QString error;
    EXPECT_FALSE(SuperFraming(pic, TBitmap32(), 7, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(pic == before);
    TBitmap32 wide(29000, 1);
    error.clear();
    EXPECT_FALSE(SuperFraming(wide, Solid(8, 8, clWhite32), 30, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(wide.Width(), 29000);
}

// Corners are mitred on the diagonal: at the top corners the diagonal is the
// top edge's, at the bottom corners the side edges'. A tile whose every
// pixel differs shows which tile each corner pixel came from.
TEST(FrameCanvas, MitredCornersOwnTheirDiagonals)
{
    const int s = 6;
    TBitmap32 P(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            P.SetPixel(x, y, Color32(uint8_t(10 + x * 30), uint8_t(10 + y * 30), uint8_t(x * 7 + y * 11)));
    TBitmap32 down = P, cw = P, ccw = P;
    FlipVertical(down);
    Rotate90(cw);
    Rotate270(ccw);
    TBitmap32 F;
    BuildFrameCanvas(P, QSize(4 * s, 5 * s), F);
    const int hl = 2 * s, vl = 3 * s;
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c) {
            SCOPED_TRACE(testing::Message() << "c " << c << " r " << r);
            EXPECT_EQ(F.Pixel(c, r), c >= r ? P.Pixel(c, r) : ccw.Pixel(c, r));
            EXPECT_EQ(F.Pixel(s + hl + c, r), c + r <= s - 1 ? P.Pixel(c, r) : cw.Pixel(c, r));
            EXPECT_EQ(F.Pixel(s + hl + c, s + vl + r), c >= r ? cw.Pixel(c, r) : down.Pixel(c, r));
            EXPECT_EQ(F.Pixel(c, s + vl + r), c + r <= s - 1 ? ccw.Pixel(c, r) : down.Pixel(c, r));
        }
    // The outer edge faces out on every side: the tile's top row is the
    // canvas's top row, the flipped tile's bottom row the canvas's bottom.
    EXPECT_EQ(GreenComponent(F.Pixel(s + 1, 0)), GreenComponent(P.Pixel(0, 0)));
    EXPECT_EQ(GreenComponent(F.Pixel(s + 1, F.Height() - 1)), GreenComponent(P.Pixel(0, 0)));
    // the left edge shows the tile's top row in its first column, the right in its last
    EXPECT_EQ(GreenComponent(F.Pixel(0, s + 1)), GreenComponent(P.Pixel(0, 0)));
    EXPECT_EQ(GreenComponent(F.Pixel(F.Width() - 1, s + 1)), GreenComponent(P.Pixel(0, 0)));
    // the inside is transparent
    EXPECT_EQ(AlphaComponent(F.Pixel(F.Width() / 2, F.Height() / 2)), 0);
}

// ---- Mask ----------------------------------------------------------------------------

TEST(AdvMask, WhiteKeepsBlackShowsTheBackground)
{
    const TBitmap32 photo = Pattern(40, 30);
    const TColor32 bg = Color32(200, 10, 60);
    TBitmap32 p = photo;
    ASSERT_TRUE(AdvMask(p, Solid(4, 3, clWhite32), TMaskBackground::Plain, bg, nullptr));
    EXPECT_TRUE(p == photo);

    p = photo;
    ASSERT_TRUE(AdvMask(p, Solid(4, 3, clBlack32), TMaskBackground::Plain, bg, nullptr));
    EXPECT_TRUE(p == Solid(40, 30, bg));

    for (auto [back, master] : {std::pair{TMaskBackground::Translucent, 50}, std::pair{TMaskBackground::Toned, 80}}) {
        p = photo;
        ASSERT_TRUE(AdvMask(p, Solid(4, 3, clBlack32), back, bg, nullptr));
        for (int y = 0; y < 30; y += 5)
            for (int x = 0; x < 40; x += 5)
                ASSERT_EQ(p.Pixel(x, y), BlendOver(photo.Pixel(x, y), bg, uint8_t(master)));
        EXPECT_NE(p.Pixel(20, 15), bg);  // a faint photo shows
    }
    // A half-and-half mask is stretched over the picture: left kept, right hidden.
    TBitmap32 half(2, 1);
    half.SetPixel(0, 0, clWhite32);
    half.SetPixel(1, 0, clBlack32);
    p = photo;
    ASSERT_TRUE(AdvMask(p, half, TMaskBackground::Plain, bg, nullptr));
    EXPECT_EQ(p.Pixel(2, 10), photo.Pixel(2, 10));
    EXPECT_EQ(p.Pixel(37, 10), bg);
    QString error;
    EXPECT_FALSE(AdvMask(p, TBitmap32(), TMaskBackground::Plain, bg, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The mask's intensity (61 R + 174 G + 21 B) / 256 is the photo's opacity
// over the background; worked out by hand for a photo of (20, 60, 240) over
// (200, 100, 40): out = Round((P * k + U * (255 - k)) / 255) with U the
// background, which is the colour itself (plain) or the photo over it at
// 50 ("Полупрозрачный": U = (165, 92, 79)) or 80 ("Тонирование": U = (144, 87, 103)).
TEST(AdvMask, MaskIntensityIsThePhotosOpacityOverTheBackground)
{
    struct Case {
        TMaskBackground background;
        TColor32 mask;
        TColor32 expected;
    };
    const Case cases[] = {
        {TMaskBackground::Plain, Color32(0, 0, 0), Color32(200, 100, 40)},
        {TMaskBackground::Plain, Color32(128, 128, 128), Color32(110, 80, 140)},    // k 128
        {TMaskBackground::Plain, Color32(255, 255, 255), Color32(20, 60, 240)},
        {TMaskBackground::Plain, Color32(255, 0, 0), Color32(158, 91, 87)},         // k 60
        {TMaskBackground::Plain, Color32(0, 255, 0), Color32(78, 73, 176)},         // k 173
        {TMaskBackground::Translucent, Color32(0, 0, 0), Color32(165, 92, 79)},
        {TMaskBackground::Translucent, Color32(128, 128, 128), Color32(92, 76, 160)},
        {TMaskBackground::Translucent, Color32(255, 255, 255), Color32(20, 60, 240)},
        {TMaskBackground::Toned, Color32(0, 0, 0), Color32(144, 87, 103)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << int(c.background) << " mask " << std::hex << c.mask);
        TBitmap32 p = Solid(6, 4, Color32(20, 60, 240));
        ASSERT_TRUE(AdvMask(p, Solid(3, 2, c.mask), c.background, Color32(200, 100, 40), nullptr));
        EXPECT_EQ(p.Pixel(0, 0), c.expected);
        EXPECT_EQ(p.Pixel(5, 3), c.expected);
    }
}

// ---- Borders ------------------------------------------------------------------------

TEST(DrawBorder, WidthsFollowThePictureWidth)
{
    TBorderParams p;  // 20 everywhere
    TBitmap32 pic = Pattern(2000, 50);
    ASSERT_TRUE(DrawBorder(pic, p, nullptr));
    EXPECT_EQ(pic.Width(), 2200);
    EXPECT_EQ(pic.Height(), 250);
    EXPECT_EQ(pic.Pixel(99, 100), p.color);
    EXPECT_EQ(pic.Pixel(100, 100), Pattern(2000, 50).Pixel(0, 0));

    TBitmap32 portrait = Solid(1000, 3000, clBlack32);
    ASSERT_TRUE(DrawBorder(portrait, p, nullptr));
    EXPECT_EQ(portrait.Width(), 1100);
    EXPECT_EQ(portrait.Height(), 3100);
    EXPECT_EQ(portrait.Pixel(549, 49), p.color);
    EXPECT_EQ(portrait.Pixel(549, 50), clBlack32);

    TBorderParams zero;
    zero.up = zero.down = zero.left = zero.right = 0;
    TBitmap32 same = Pattern(30, 20);
    ASSERT_TRUE(DrawBorder(same, zero, nullptr));
    EXPECT_TRUE(same == Pattern(30, 20));
    EXPECT_EQ(PlatformColorToColor32(10467325), Color32(0xFD, 0xB7, 0x9F));
    EXPECT_EQ(Color32ToPlatformColor(Color32(0xFD, 0xB7, 0x9F)), 10467325);
}

TEST(DrawBorder, ContourHugsThePhotoAndMayCoverTheBorder)
{
    TBorderParams p;
    p.up = p.down = p.left = p.right = 8;   // 8 px on 400
    p.right = 4;                           // 4 px
    p.contour = 6;                         // 6 px: wider than the right border
    p.contourColor = Color32(1, 2, 3);
    TBitmap32 pic = Solid(400, 100, clWhite32);
    ASSERT_TRUE(DrawBorder(pic, p, nullptr));
    ASSERT_EQ(pic.Width(), 8 + 400 + 4);
    EXPECT_EQ(pic.Pixel(1, 50), p.color);
    EXPECT_EQ(pic.Pixel(2, 50), p.contourColor);
    EXPECT_EQ(pic.Pixel(7, 50), p.contourColor);
    for (int x = 408; x < 412; ++x)
        EXPECT_EQ(pic.Pixel(x, 50), p.contourColor);
}

TEST(DrawBorder, HugeResultIsRefusedAndThePictureKept)
{
    TBorderParams p;
    p.up = p.down = p.left = p.right = 1000;  // 2.5 widths per side
    TBitmap32 pic = Pattern(5001, 2);
    const TBitmap32 before = pic;
    QString error;
    EXPECT_FALSE(DrawBorder(pic, p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(pic == before);
}

// ---- Drop shadow ------------------------------------------------------------------

TEST(DropShadow, RadiusOffsetAndSize)
{
    EXPECT_EQ(ShadowRadius(700), 10);
    EXPECT_EQ(ShadowOffset(10), 8);
    TBitmap32 pic = Pattern(700, 40);
    ASSERT_TRUE(AddDropShadow(pic, nullptr));
    EXPECT_EQ(pic.Width(), 700 + 2 + 18);
    EXPECT_EQ(pic.Height(), 40 + 2 + 18);
    EXPECT_EQ(pic.Pixel(0, 0), clWhite32);
    EXPECT_EQ(pic.Pixel(2, 2), Pattern(700, 40).Pixel(0, 0));
    // under the shadow, bottom right: darker than white
    EXPECT_LT(RedComponent(pic.Pixel(705, 45)), 150);

    TBitmap32 tiny = Pattern(30, 20);  // radius and offset 0: nothing to add
    ASSERT_TRUE(AddDropShadow(tiny, nullptr));
    EXPECT_TRUE(tiny == Pattern(30, 20));
}

// A 70-pixel-wide photo casts a shadow of radius 1 and offset 1: Gaussian
// weights of sigma 0.5, exp(-2) / (1 + 2 exp(-2)) = 0.1065 and 0.7870 of
// 65536, i.e. 6980 and 51576. Worked out by hand: a column just past the
// moved rectangle gets one outer tap, 255 * 6980 / 65536 = 27; its last
// column gets the centre and one outer tap, 228; in a row past it the
// strengths multiply: 228 * 6980 / 65536 = 24, 27 * 6980 / 65536 = 3.
// Black at strength m over white is 255 - m.
TEST(DropShadow, ShadowPixelsByHand)
{
    TBitmap32 pic = Solid(70, 10, Color32(40, 200, 90));
    ASSERT_TRUE(AddDropShadow(pic, nullptr));
    ASSERT_EQ(pic.Width(), 72);
    ASSERT_EQ(pic.Height(), 12);
    const struct {
        int x, y;
        uint8_t grey;
    } cases[] = {
        {70, 5, 255 - 228}, {71, 5, 255 - 27}, {70, 11, 255 - 24}, {71, 11, 255 - 3}, {0, 11, 255 - 3},
        {71, 0, 255 - 3},   // above the moved rectangle's first row: one tap each way
    };
    for (const auto& c : cases)
        EXPECT_EQ(pic.Pixel(c.x, c.y), Color32(c.grey, c.grey, c.grey)) << c.x << "," << c.y;
    EXPECT_EQ(pic.Pixel(69, 9), Color32(40, 200, 90));  // the photo on top
}

// The shadow from its two profiles gives the pixels of the layer finishing's
// soft shadow of the opaque picture, flattened onto white.
TEST(DropShadow, SameAsTheSoftShadowFlattenedOntoWhite)
{
    for (const auto& [w, h] : {std::pair{140, 90}, std::pair{700, 50}, std::pair{75, 300}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TBitmap32 pic = Pattern(w, h);
        TBitmap32 expected = pic;
        MakeOpaque(expected);
        const int r = ShadowRadius(w);
        AddSoftShadow32(expected, clBlack32, ShadowOffset(r), r);
        FlattenOnto(expected, clWhite32);
        ASSERT_TRUE(AddDropShadow(pic, nullptr));
        EXPECT_TRUE(pic == expected);
    }
}

}  // namespace
