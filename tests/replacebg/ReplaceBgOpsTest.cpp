#include <gtest/gtest.h>

#include <QImage>

#include "platform/imagesuite/TSelectionMask.h"
#include "platform/parallel/ParallelFor.h"
#include "retouch/background/ReplaceBgOps.h"

namespace {

TBitmap32 Pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3)));
    return b;
}

std::vector<QPoint> Square(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

} // namespace

// ---- Selection mask --------------------------------------------------------------

TEST(SelectionMask, PolygonFillsInsideAndLeavesOutside)
{
    const auto m = TSelectionMask::FromPolygon(Square(10, 10, 50, 40), 80, 60);
    EXPECT_EQ(m.Value(30, 25), 255);
    EXPECT_EQ(m.Value(5, 5), 0);
    EXPECT_EQ(m.Value(70, 50), 0);
    const QRect box = m.Bounds();
    EXPECT_NEAR(box.left(), 10, 1);
    EXPECT_NEAR(box.right(), 50, 1);
    EXPECT_NEAR(box.top(), 10, 1);
    EXPECT_NEAR(box.bottom(), 40, 1);
    // Too few points select nothing.
    EXPECT_TRUE(TSelectionMask::FromPolygon({{1, 1}, {5, 5}}, 20, 20).Bounds().isEmpty());
}

TEST(SelectionMask, FeatherSoftensTheEdgeByRadiusAndKeepsTheInside)
{
    auto m = TSelectionMask::FromPolygon(Square(50, 50, 150, 150), 200, 200);
    auto sharp = m;
    m.Feather(8.0);
    EXPECT_EQ(m.Value(100, 100), 255);
    EXPECT_EQ(m.Value(5, 5), 0);
    // The edge ramps: a few pixels outside is partly selected, inside partly not.
    EXPECT_GT(m.Value(46, 100), 0);
    EXPECT_LT(m.Value(54, 100), 255);
    EXPECT_GT(m.Value(54, 100), m.Value(46, 100));
    EXPECT_EQ(sharp.Value(46, 100), 0);
    // Symmetric about the edge.
    EXPECT_NEAR(int(m.Value(46, 100)) + int(m.Value(54, 100)), 255, 8);
    // Tiny radii change nothing.
    auto same = sharp;
    same.Feather(0.2);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(same.Value(x, y), sharp.Value(x, y));
}

TEST(SelectionMask, FeatherAndCutAreTheSameOnAnyThreadCount)
{
    const TBitmap32 photo = Pattern(613, 401);
    std::vector<std::vector<uint8_t>> masks;
    std::vector<TBitmap32> cuts;
    for (int threads : {1, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        auto m = TSelectionMask::FromPolygon({{20, 30}, {500, 10}, {580, 380}, {40, 300}}, 613, 401);
        m.Feather(13.0);
        m.Invert();
        std::vector<uint8_t> copy;
        for (int y = 0; y < m.Height(); ++y)
            copy.insert(copy.end(), m.Row(y), m.Row(y) + m.Width());
        masks.push_back(copy);
        QPoint pos;
        cuts.push_back(LayersCreateFromSelection(photo, m, &pos));
    }
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(masks[0], masks[1]);
    EXPECT_EQ(masks[0], masks[2]);
    EXPECT_TRUE(cuts[0] == cuts[1]);
    EXPECT_TRUE(cuts[0] == cuts[2]);
}

TEST(SelectionMask, FeatherRadiusTable)
{
    struct Case { int w, pos; bool full; double koef, radius; };
    const Case cases[] = {
        {1000, 2, false, 1.0, 4.0},           // the slider's example
        {1000, 2, true, 1.0, 4.0},            // not reduced: no widening
        {2000, 11, false, 3.0, 44.0},         // preview ignores the factor
        {1000, 2, true, 3.0, 4.0 * 1.06},     // full-size pass of a reduced photo
        {6000, 1, true, 6.0, 12.0 * 1.12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SelectionFeatherRadius(c.w, c.pos, c.full, c.koef), c.radius) << c.w << " " << c.pos;
}

TEST(SelectionMask, CutOutIsTheBoundingBoxWithMaskAlpha)
{
    const TBitmap32 photo = Pattern(100, 80);
    auto m = TSelectionMask::FromPolygon(Square(20, 10, 60, 50), 100, 80);
    QPoint pos;
    const TBitmap32 cut = LayersCreateFromSelection(photo, m, &pos);
    const QRect box = m.Bounds();
    EXPECT_EQ(pos, box.topLeft());
    EXPECT_EQ(cut.Width(), box.width());
    EXPECT_EQ(cut.Height(), box.height());
    const TColor32 inside = cut.Pixel(30 - pos.x(), 30 - pos.y());
    EXPECT_EQ(inside, photo.Pixel(30, 30));
    // Inverted: the box is the whole picture and the object is transparent.
    m.Invert();
    const TBitmap32 inv = LayersCreateFromSelection(photo, m, &pos);
    EXPECT_EQ(pos, QPoint(0, 0));
    EXPECT_EQ(inv.Width(), 100);
    EXPECT_EQ(AlphaComponent(inv.Pixel(30, 30)), 0);
    EXPECT_EQ(inv.Pixel(5, 5), photo.Pixel(5, 5));
    // Nothing selected: nothing cut.
    EXPECT_TRUE(LayersCreateFromSelection(photo, TSelectionMask(100, 80), &pos).Empty());
}

// ---- Backgrounds -------------------------------------------------------------------

TEST(ReplaceBgPlacement, CoverScaleAndAnchorOffsets)
{
    // A picture narrower in proportion than the photo goes to the photo's width.
    EXPECT_EQ(ReplaceBgCoverSize(400, 200, 100, 100), QSize(400, 400));
    EXPECT_EQ(ReplaceBgCoverSize(200, 400, 100, 100), QSize(400, 400));
    EXPECT_EQ(ReplaceBgCoverSize(300, 100, 600, 400), QSize(300, 200));
    EXPECT_EQ(ReplaceBgCoverSize(300, 0, 600, 400), QSize(300, 200));

    struct Case { int placement, nw, nh, w, h, x, y; };
    const Case cases[] = {
        {1, 400, 200, 400, 401, 0, 100},   // integer halves: 401/2 - 200/2
        {1, 200, 400, 401, 400, 100, 0},
        {2, 400, 200, 400, 400, 0, 0},
        {3, 400, 200, 400, 400, 0, 200},
        {4, 200, 400, 400, 400, 200, 0},
        {5, 200, 400, 400, 400, 200, 0},
        {5, 400, 200, 400, 400, 0, 200},
        {0, 400, 200, 400, 400, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceBgAnchorOffset(c.placement, c.nw, c.nh, c.w, c.h), QPoint(c.x, c.y)) << c.placement;
}

TEST(ReplaceBgFill, EveryKindDrawsAndPicturesFollowPlacement)
{
    TReplaceBgParams p;
    TBitmap32 layer(120, 60);
    p.Kind = TReplaceBgKind::Color;
    p.Color = Color32(10, 200, 30);
    ASSERT_TRUE(FillReplaceBackground(layer, p, 1, 1, true));
    EXPECT_EQ(layer.Pixel(60, 30), Color32(10, 200, 30));

    p.Kind = TReplaceBgKind::Gradient;
    p.GradFirst = Color32(255, 0, 0);
    p.GradSecond = Color32(0, 0, 255);
    for (int g = 0; g < kReplaceBgGradientCount; ++g) {
        p.Gradient = g;
        layer.Clear(clTransparent32);
        ASSERT_TRUE(FillReplaceBackground(layer, p, 1, 1, true));
        EXPECT_TRUE(IsOpaque(layer)) << g;
        bool varies = false;
        for (QPoint at : {QPoint(60, 30), QPoint(119, 0), QPoint(0, 59), QPoint(30, 15), QPoint(119, 59)})
            varies = varies || layer.Pixel(at.x(), at.y()) != layer.Pixel(0, 0);
        EXPECT_TRUE(varies) << g;
    }
    // Kind 0 of the list: first colour at top-left and bottom-right.
    p.Gradient = 0;
    FillReplaceBackground(layer, p, 1, 1, true);
    EXPECT_GT(RedComponent(layer.Pixel(0, 0)), 200);
    EXPECT_GT(RedComponent(layer.Pixel(119, 59)), 200);
    EXPECT_GT(BlueComponent(layer.Pixel(119, 0)), 200);

    // Pictures: none given fails and leaves the layer.
    p.Kind = TReplaceBgKind::File;
    const TBitmap32 before = layer;
    EXPECT_FALSE(FillReplaceBackground(layer, p, 1, 1, true));
    EXPECT_TRUE(layer == before);

    p.Picture = Pattern(50, 50);
    p.Placement = 0;  // tiled from the top-left
    ASSERT_TRUE(FillReplaceBackground(layer, p, 1, 1, false));
    EXPECT_EQ(layer.Pixel(53, 7), p.Picture.Pixel(3, 7));
    EXPECT_EQ(layer.Pixel(103, 57), p.Picture.Pixel(3, 7));
    // A reduced preview halves the tiles.
    ASSERT_TRUE(FillReplaceBackground(layer, p, 2.0, 2.0, true));
    EXPECT_EQ(layer.Pixel(25, 0), layer.Pixel(0, 0));

    p.Placement = 2;  // cover from the top-left: 50x50 -> 120x120, top 60 rows
    ASSERT_TRUE(FillReplaceBackground(layer, p, 1, 1, false));
    EXPECT_EQ(layer.Width(), 120);
    EXPECT_EQ(layer.Height(), 60);
    // Placement 3 (bottom-left) differs from 2 (top-left) on a tall cover.
    const TBitmap32 top = layer;
    p.Placement = 3;
    ASSERT_TRUE(FillReplaceBackground(layer, p, 1, 1, false));
    EXPECT_FALSE(layer == top);
}

// ---- The whole run -------------------------------------------------------------------

TEST(ReplaceBgRun, ApplyPutsTheObjectOnTheBackgroundAtTheScaledOutline)
{
    const TBitmap32 photo = Pattern(600, 400);
    TReplaceBgParams p;
    p.Kind = TReplaceBgKind::Color;
    p.Color = Color32(0, 255, 0);
    p.Feather = 1;
    const auto outline = ScaleOutline(Square(50, 40, 100, 80), 3.0, 2.5);
    EXPECT_EQ(outline[2], QPoint(300, 200));
    TBitmap32 out;
    ASSERT_TRUE(ApplyReplaceBgFullSize(photo, outline, p, 3.0, out));
    EXPECT_EQ(out.Width(), 600);
    EXPECT_EQ(out.Pixel(200, 150), photo.Pixel(200, 150));  // object kept
    EXPECT_EQ(out.Pixel(20, 20), Color32(0, 255, 0));        // background replaced
    EXPECT_EQ(out.Pixel(500, 300), Color32(0, 255, 0));
    EXPECT_TRUE(IsOpaque(out));

    // Inverted: the object area takes the background instead.
    p.Invert = true;
    ASSERT_TRUE(ApplyReplaceBgFullSize(photo, outline, p, 3.0, out));
    EXPECT_EQ(out.Pixel(200, 150), Color32(0, 255, 0));
    EXPECT_EQ(out.Pixel(20, 20), photo.Pixel(20, 20));

    // "Без фона": the object alone on white, at the outline's box size.
    p.Invert = false;
    p.Kind = TReplaceBgKind::None;
    p.Feather = 0;
    ASSERT_TRUE(ApplyReplaceBgFullSize(photo, outline, p, 3.0, out));
    EXPECT_NEAR(out.Width(), 151, 1);
    EXPECT_NEAR(out.Height(), 101, 1);
    EXPECT_TRUE(IsOpaque(out));

    EXPECT_FALSE(ApplyReplaceBgFullSize(photo, {}, p, 1.0, out));
}
