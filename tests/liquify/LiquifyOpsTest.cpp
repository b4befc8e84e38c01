/*
 * Tests the liquify arithmetic without a window: the vector map, the remap that draws a picture
 * through it, the brush that adds vectors to it, and the engine that joins them. Vectors are
 * fixed-point pixel offsets telling where a result pixel reads its colour, so pushing the picture
 * right needs negative X. The early tests pin each piece with small hand-computed maps, and the
 * engine tests then follow whole drags through setup, brush steps, repeats, level and reset.
 * Results are mostly compared bit for bit, including between runs with one and eight threads.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gr32/TRemapTransformation.h"
#include "platform/gr32/TVectorMap.h"
#include "platform/parallel/ParallelFor.h"
#include "retouch/liquify/LiquifyOps.h"
#include "retouch/liquify/TLiquifyEngine.h"
#include "retouch/liquify/TMainWarpos.h"

namespace {

// Red changes with every column and green with every row, so a result shifted by one pixel cannot
// pass for the source.
TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(40 + (x * 7) % 200), uint8_t(30 + (y * 5) % 180), uint8_t((x * y) % 250));
    }
    return b;
}

TVectorMap Constant(int w, int h, TFixedVector v)
{
    TVectorMap m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.At(x, y) = v;
    return m;
}

// The default QRect is null and contains no point, so without a second argument the whole map is
// checked. An empty map counts as zero.
bool AllZero(const TVectorMap& m, const QRect& except = {})
{
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (!except.contains(x, y) && !(m.At(x, y) == TFixedVector{}))
                return false;
    return true;
}

// Half a pixel. One pixel is 65536 units, as the brush test below shows where a weight of 0.25 is
// stored as 16384.
constexpr TFixed kHalf = kFixedOne / 2;

}  // namespace

TEST(VectorMap, InterpolatedReadIsBilinearAndNeverLeavesTheMap)
{
    // The cells are chosen so that the means come out exact. At (0.5, 0.5) X is (0 + 4 + 2 + 6) /
    // 4 = 3 and Y is (0 - 2 + 2 + 2) / 4 = 0.5.
    TVectorMap m(3, 2);
    m.At(0, 0) = {0, 0};
    m.At(1, 0) = {4 * kFixedOne, -2 * kFixedOne};
    m.At(2, 0) = {8 * kFixedOne, 0};
    m.At(0, 1) = {2 * kFixedOne, 2 * kFixedOne};
    m.At(1, 1) = {6 * kFixedOne, 2 * kFixedOne};
    m.At(2, 1) = {10 * kFixedOne, 4 * kFixedOne};
    struct Case { double x, y; TFixedVector want; };
    const Case cases[] = {
        {1, 0, {4 * kFixedOne, -2 * kFixedOne}},         // a cell itself
        {0.5, 0, {2 * kFixedOne, -kFixedOne}},            // between two cells
        {0.5, 0.5, {3 * kFixedOne, kHalf / 1}},           // between four
        {-7, -3, {0, 0}},                                 // above and left: the corner cell
        {40, 0.5, {9 * kFixedOne, 2 * kFixedOne}},        // right of the map: the edge column
        {1, 9, {6 * kFixedOne, 2 * kFixedOne}},           // below: the edge row
    };
    for (const Case& c : cases) {
        // The coordinates are whole or half pixels, so the conversion to fixed point loses nothing
        // and the results can be compared exactly.
        const TFixedVector v = m.FixedVectorX(TFixed(std::lround(c.x * kFixedOne)), TFixed(std::lround(c.y * kFixedOne)));
        EXPECT_EQ(v.X, c.want.X) << c.x << "," << c.y;
        EXPECT_EQ(v.Y, c.want.Y) << c.x << "," << c.y;
    }
    // One-cell and empty maps.
    const TVectorMap one = Constant(1, 1, {5, 7});
    // Reads at (1.5, -0.5), outside the single cell on both axes, and still gets that cell.
    EXPECT_EQ(one.FixedVectorX(3 * kHalf, -kHalf), (TFixedVector{5, 7}));
    // An empty map has no edge cell to fall back on, so the read gives a zero vector.
    EXPECT_EQ(TVectorMap().FixedVectorX(0, 0), (TFixedVector{}));
}

TEST(VectorMap, ANewSizeClearsTheSameSizeKeepsTheMemory)
{
    TVectorMap m = Constant(4, 3, {1, 2});
    // The row address stands for the allocation: if it is unchanged after SetSize or Clear, the
    // memory was reused.
    const TFixedVector* memory = m.Row(0);
    m.SetSize(4, 3);
    EXPECT_EQ(m.Row(0), memory);
    EXPECT_EQ(m.At(3, 2), (TFixedVector{1, 2}));
    m.Clear();
    EXPECT_EQ(m.Row(0), memory);
    EXPECT_TRUE(AllZero(m));
    // Filled again so that the zeros found after the next SetSize come from the new size and not
    // from the Clear above.
    m = Constant(4, 3, {1, 2});
    m.SetSize(5, 3);
    EXPECT_TRUE(AllZero(m));
    // A negative side leaves an empty map.
    m.SetSize(-1, 3);
    EXPECT_TRUE(m.Empty());
}

TEST(RemapTransformation, ZeroMeshOrLevelZeroCopiesTheSourceAndVectorsShiftIt)
{
    const TBitmap32 src = Photo(9, 6);
    TVectorMap mesh(9, 6);
    // The remap is given the mesh's address. The test relies on this below, where a new mesh is
    // assigned and rendered without building the remap again.
    TRemapTransformation remap(&mesh);
    TBitmap32 dst(9, 6);
    remap.Render(src, dst);
    EXPECT_TRUE(dst == src);

    mesh = Constant(9, 6, {kFixedOne, 0});  // every pixel shows its right neighbour
    remap.Render(src, dst);
    // Stops before the last column, whose right neighbour lies outside the source; that case is
    // checked on its own next.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dst.Pixel(x, 2), src.Pixel(x + 1, 2));
    EXPECT_EQ(dst.Pixel(8, 3), 0u);  // beyond the source: the outer colour

    remap.SetScale(-1, -1);  // level -100 pushes the other way
    remap.Render(src, dst);
    EXPECT_EQ(dst.Pixel(4, 2), src.Pixel(3, 2));
    EXPECT_EQ(dst.Pixel(0, 2), 0u);

    remap.SetScale(0, 0);  // level 0: the unwarped picture
    remap.Render(src, dst);
    EXPECT_TRUE(dst == src);

    // Half a pixel: the mean of two neighbours (8-bit weights, truncated).
    TBitmap32 two(2, 1);
    two.SetPixel(0, 0, Color32(0, 100, 200, 255));
    two.SetPixel(1, 0, Color32(50, 0, 100, 255));
    TVectorMap m2 = Constant(2, 1, {kHalf, 0});
    TRemapTransformation half(&m2);
    TBitmap32 out(2, 1);
    half.Render(two, out);
    // Channel by channel the mean is (0 + 50) / 2 = 25, (100 + 0) / 2 = 50 and (200 + 100) / 2 =
    // 150.
    EXPECT_EQ(out.Pixel(0, 0), Color32(25, 50, 150, 255));
    // The last column mixes with the transparent outside.
    EXPECT_EQ(AlphaComponent(out.Pixel(1, 0)), 127);
}

TEST(RemapTransformation, ARectangleRendersOnlyInsideAndAnyThreadCountGivesTheSameBits)
{
    const TBitmap32 src = Photo(301, 203);
    TVectorMap mesh(301, 203);
    // Gives each pixel a repeatable but uneven vector, up to about 3 pixels in X and under 5 in Y
    // before the scale of 1.5, so reads fall between pixels and across the borders.
    for (int y = 0; y < mesh.Height(); ++y)
        for (int x = 0; x < mesh.Width(); ++x)
            mesh.At(x, y) = {TFixed((x * 7919 + y * 104729) % 400000) - 200000, TFixed((x * 31 - y * 57) * 97 % 300000)};
    TRemapTransformation remap(&mesh);
    remap.SetScale(1.5, 1.5);
    TBitmap32 marked(301, 203);
    // A marker fill, so that any write outside the requested rectangle shows.
    marked.Clear(0x12345678u);
    // The rectangle hangs over the left and bottom edges. Clipped to the picture it covers columns
    // 0..39 and rows 190..202, the area the loops below use.
    remap.Render(src, marked, QRect(-20, 190, 60, 40));
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x)
            if (!(x < 40 && y >= 190) && marked.Pixel(x, y) != 0x12345678u)
                FAIL() << "outside the rectangle at " << x << "," << y;
    TBitmap32 one(301, 203), many(301, 203);
    // The single-threaded picture is the reference. The thread count is global and would outlast
    // this test, so it is set back to 0 after use.
    qv::SetParallelThreadCount(1);
    remap.Render(src, one);
    qv::SetParallelThreadCount(8);
    remap.Render(src, many);
    qv::SetParallelThreadCount(0);
    EXPECT_TRUE(one == many);
    // The partial render must also agree with the full one inside its rectangle, otherwise
    // redrawing just a brush square would leave seams.
    for (int y = 190; y < 203; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(marked.Pixel(x, y), one.Pixel(x, y));

    // The brush maps and a brush step too.
    auto step = [&mesh](int threads) {
        qv::SetParallelThreadCount(threads);
        TVectorMap brush, temp;
        PrecalcBrushMap(brush, 151, TLiquifyMode::Zoom, LiquifyBrushProfile(), 0.8f);
        // Works on a copy, so both runs start from the same mesh.
        TVectorMap m = mesh;
        ApplyMappedBrush(m, brush, temp, {100, 40}, {-3 * kFixedOne, 2 * kFixedOne});
        qv::SetParallelThreadCount(0);
        return std::make_pair(brush, m);
    };
    const auto a = step(1);
    const auto b = step(8);
    for (int y = 0; y < 151; ++y)
        for (int x = 0; x < 151; ++x)
            ASSERT_EQ(a.first.At(x, y), b.first.At(x, y));
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x)
            ASSERT_EQ(a.second.At(x, y), b.second.At(x, y));
}

TEST(LiquifyBrush, WeightOfTheFixedProfileAndTheOtherCurves)
{
    // The profile has pressure 0.5, so even the centre has only half effect. The weight falls
    // linearly with the distance D to 0 at the rim, and in the outer 0.12 it is also multiplied by
    // (1 - D) / 0.12.
    const TGenericBrush b = LiquifyBrushProfile();
    EXPECT_FLOAT_EQ(b.Pressure(), 0.5f);
    EXPECT_FLOAT_EQ(b.Pinch(), 0.0f);
    EXPECT_FLOAT_EQ(b.Feather(), 0.12f);
    struct Case { float x, y, want; };
    const Case cases[] = {
        {0, 0, 0.5f},                              // centre: half effect
        {1, 0, 0.0f}, {0, -1, 0.0f},              // rim
        {0.8f, 0.8f, 0.0f},                       // outside the circle
        {0.5f, 0, 0.25f},                         // 0.5 * (1 - D), feather done
        {0, 0.95f, 0.5f * 0.05f * (0.05f / 0.12f)},  // inside the feather
    };
    for (const Case& c : cases)
        EXPECT_NEAR(b.Weight(c.x, c.y), c.want, 1e-5) << c.x << "," << c.y;

    TGenericBrush g;  // defaults: pressure 1, pinch 0, feather 0
    // With no pinch, feather or reduced pressure the weight is plain 1 - D, here 1 - 0.25.
    EXPECT_FLOAT_EQ(g.Weight(0.25f, 0), 0.75f);
    // Full pinch flattens the curve: the weight is still 1 at D = 0.9.
    g.SetPinch(1);
    EXPECT_FLOAT_EQ(g.Weight(0.9f, 0), 1.0f);
    g.SetPinch(-5);  // clamped to -1: only the centre
    EXPECT_FLOAT_EQ(g.Pinch(), -1.0f);
    EXPECT_FLOAT_EQ(g.Weight(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(g.Weight(0.1f, 0), 0.0f);
    g.SetPinch(0.5f);  // e = 2: sqrt(1 - D^2)
    // sqrt(1 - 0.36) = 0.8.
    EXPECT_NEAR(g.Weight(0.6f, 0), 0.8f, 1e-5);
    // Out-of-range settings are pulled to the nearest limit and not rejected: pressure 3 becomes
    // 1, feather -1 becomes 0.
    g.SetPressure(3);
    g.SetFeather(-1);
    EXPECT_FLOAT_EQ(g.Pressure(), 1.0f);
    EXPECT_FLOAT_EQ(g.Feather(), 0.0f);
}

TEST(LiquifyBrush, MapCellsOfBothModes)
{
    const TGenericBrush b = LiquifyBrushProfile();
    TVectorMap warp;
    // A map 5 cells wide has its centre at index 2 and its rim at 0 and 4, so index 1 is exactly D
    // = 0.5. In warp mode both components of a cell hold the plain weight, which later scales the
    // drag vector.
    PrecalcBrushMap(warp, 5, TLiquifyMode::Warp, b, LiquifyParam(TLiquifyMode::Warp));
    ASSERT_EQ(warp.Width(), 5);
    EXPECT_EQ(warp.At(2, 2), (TFixedVector{kHalf, kHalf}));         // centre: (0.5, 0.5)
    EXPECT_EQ(warp.At(0, 2), (TFixedVector{}));                      // rim
    EXPECT_EQ(warp.At(1, 2), (TFixedVector{16384, 16384}));         // D = 0.5: 0.25
    EXPECT_EQ(warp.At(0, 0), (TFixedVector{}));                      // corner, outside

    EXPECT_FLOAT_EQ(LiquifyParam(TLiquifyMode::Zoom), 0.8f);
    TVectorMap zoom;
    PrecalcBrushMap(zoom, 5, TLiquifyMode::Zoom, b, LiquifyParam(TLiquifyMode::Zoom));
    // Left of the centre at D = 0.5: d' = 0.5 - (1 - 0.5 * 0.8) * 0.1 = 0.44,
    // the cell points right by (1.12 - 1) * 0.25 = 0.03 px.
    EXPECT_EQ(zoom.At(1, 2), (TFixedVector{1966, 0}));
    EXPECT_EQ(zoom.At(3, 2), (TFixedVector{-1966, 0}));  // right of it: points left
    EXPECT_EQ(zoom.At(2, 1).X, 0);
    EXPECT_EQ(zoom.At(2, 1).Y, 1966);  // above: points down
    EXPECT_EQ(zoom.At(0, 2), (TFixedVector{}));  // rim: weight 0
    // Every cell of a larger map points toward the centre (or nowhere).
    PrecalcBrushMap(zoom, 41, TLiquifyMode::Zoom, b, 0.8f);
    // The dot product of a cell's vector with its offset from the centre (20, 20) is negative when
    // the vector points inward and 0 when it is zero. It is computed in 64 bits so the products
    // cannot overflow.
    for (int r = 0; r < 41; ++r)
        for (int c = 0; c < 41; ++c) {
            const TFixedVector v = zoom.At(c, r);
            EXPECT_LE(int64_t(v.X) * (c - 20) + int64_t(v.Y) * (r - 20), 0) << c << "," << r;
        }
}

TEST(LiquifyBrush, TheSameDragTwiceAccumulates)
{
    // A weight of 1 in every cell takes the brush shape out of the sums, so the results below come
    // from the drag vector and the mesh alone.
    const TVectorMap brush = Constant(3, 3, {kFixedOne, kFixedOne});
    TVectorMap mesh(10, 10), temp;
    const TFixedVector d{kHalf, 0};  // half a pixel to the right per application
    // The returned rectangle is the part of the mesh that was changed, here the whole 3 x 3
    // square.
    EXPECT_EQ(ApplyMappedBrush(mesh, brush, temp, {4, 4}, d), QRect(4, 4, 3, 3));
    EXPECT_EQ(mesh.At(5, 5), (TFixedVector{kHalf, 0}));
    EXPECT_TRUE(AllZero(mesh, QRect(4, 4, 3, 3)));
    // In column 6 the old mesh is read halfway between 0.5 and the 0 in column 7, giving 0.25;
    // adding the new 0.5 makes 0.75.
    ApplyMappedBrush(mesh, brush, temp, {4, 4}, d);
    struct Case { int x; TFixed want; };
    // Inside: the old vector half a pixel on (0.5) plus 0.5; at the square's
    // right column the read mixes in the untouched zero beyond it.
    for (const Case& c : {Case{4, kFixedOne}, Case{5, kFixedOne}, Case{6, kHalf + kHalf / 2}})
        for (int y = 4; y < 7; ++y)
            EXPECT_EQ(mesh.At(c.x, y), (TFixedVector{c.want, 0})) << c.x << "," << y;
}

TEST(LiquifyBrush, ASquareOverTheEdgeTouchesOnlyCellsInside)
{
    const TVectorMap brush = Constant(5, 5, {kFixedOne, kFixedOne});
    // One scratch map serves every call here although the squares differ in size, so nothing may
    // depend on what an earlier call left in it.
    TVectorMap temp;
    TVectorMap mesh(6, 4);
    // The square spans columns -2..2 and rows -3..1, so 3 columns and 2 rows of it lie on the
    // mesh.
    EXPECT_EQ(ApplyMappedBrush(mesh, brush, temp, {-2, -3}, {kFixedOne, kFixedOne}), QRect(0, 0, 3, 2));
    EXPECT_TRUE(AllZero(mesh, QRect(0, 0, 3, 2)));
    EXPECT_EQ(mesh.At(2, 1), (TFixedVector{kFixedOne, kFixedOne}));
    EXPECT_EQ(ApplyMappedBrush(mesh, brush, temp, {4, 2}, {kFixedOne, 0}), QRect(4, 2, 2, 2));
    // The square starts at column 6, one past the last. The next one ends at column -1. Neither
    // overlaps the mesh, so the rectangle returned is empty.
    EXPECT_TRUE(ApplyMappedBrush(mesh, brush, temp, {6, 0}, {kFixedOne, 0}).isEmpty());
    EXPECT_TRUE(ApplyMappedBrush(mesh, brush, temp, {-5, 0}, {kFixedOne, 0}).isEmpty());
    // Tiny meshes: a 100-px brush around them reads and writes inside only.
    const TGenericBrush b = LiquifyBrushProfile();
    TVectorMap big;
    PrecalcBrushMap(big, 100, TLiquifyMode::Zoom, b, 0.8f);
    for (int side : {1, 2}) {
        TVectorMap tiny(side, side);
        // The square spans -50..49 on both axes, so the tiny mesh lies wholly under it and is
        // reported in full.
        EXPECT_EQ(ApplyMappedBrush(tiny, big, temp, {-50, -50}, {kFixedOne, kFixedOne}), QRect(0, 0, side, side));
    }
}

TEST(LiquifyBrush, DragFactorHalvesWhileHeldAndRoundsHalvesToEven)
{
    struct Case { QPoint last, pos; TFixedVector lastDelta, want; };
    const Case cases[] = {
        {{10, 10}, {14, 8}, {0, 0}, {-2 * kFixedOne, kFixedOne}},        // half the movement, reversed
        {{14, 8}, {14, 8}, {-2 * kFixedOne, kFixedOne}, {-kFixedOne, kHalf}},  // held still: halved
        {{0, 0}, {0, 0}, {3, 1}, {2, 0}},                                // 1.5 -> 2, 0.5 -> 0
        {{0, 0}, {0, 0}, {-3, 5}, {-2, 2}},                              // -1.5 -> -2, 2.5 -> 2
    };
    for (const Case& c : cases) {
        // Moving by (4, -2) gives (-2, 1): half the way, with the sign turned because a vector
        // points to where the pixel is read. Without movement the last vector is halved instead.
        // The last two rows use a few raw units, where halving has to round.
        const TFixedVector d = WarpDragFactor(c.last, c.pos, c.lastDelta);
        EXPECT_EQ(d.X, c.want.X);
        EXPECT_EQ(d.Y, c.want.Y);
    }
}

TEST(LiquifySource, OpaqueWithATransparentFrameAndBlendedBack)
{
    TBitmap32 photo = Photo(5, 4);
    photo.SetPixel(2, 2, Color32(1, 2, 3, 40));  // a transparent photo pixel becomes opaque
    TBitmap32 src;
    MakeLiquifySource(photo, src);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The outermost pixel on each side is transparent. Warped reads near the border
            // therefore fade out, and the photo's own edge survives the final blend.
            const bool frame = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(AlphaComponent(src.Pixel(x, y)), frame ? 0 : 255) << x << "," << y;
            // Only alpha changes; the colour is kept even in the transparent frame.
            EXPECT_EQ(src.Pixel(x, y) & 0xFFFFFFu, photo.Pixel(x, y) & 0xFFFFFFu);
        }
    // With a side of 1 or 2 each pixel belongs to the frame, so nothing is left opaque.
    for (int side : {1, 2}) {
        MakeLiquifySource(Photo(side, side), src);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                EXPECT_EQ(AlphaComponent(src.Pixel(x, y)), 0);
    }
    // Back onto the picture: transparent keeps, opaque replaces.
    TBitmap32 picture(2, 1);
    picture.Clear(Color32(9, 9, 9));
    TBitmap32 top(2, 1);
    // The transparent pixel carries a bright colour, so a blend that ignored alpha would change
    // the picture.
    top.SetPixel(0, 0, Color32(200, 100, 50, 0));
    top.SetPixel(1, 0, Color32(200, 100, 50, 255));
    BlendOntoPicture(top, picture);
    EXPECT_EQ(picture.Pixel(0, 0), Color32(9, 9, 9));
    EXPECT_EQ(picture.Pixel(1, 0), Color32(200, 100, 50));
}

TEST(LiquifyEngine, BrushWorkResetAndLevel)
{
    const TBitmap32 photo = Photo(120, 90);
    TLiquifyEngine e;
    TBitmap32 view;
    e.Setup(photo, view);
    // Setup also fills the view. With an empty mesh it equals the source, whose frame is already
    // transparent.
    EXPECT_TRUE(view == e.Source());
    e.SetBrushSize(41);
    e.UpdateBrush();
    // Drag positions are the top-left corner of the brush square, as the rectangle returned for
    // (40, 20) confirms.
    e.BeginDrag(TBrushToolMode::btmLeft, {30, 20});
    EXPECT_TRUE(e.Apply({30, 20}, view).isEmpty());  // no movement yet
    const QRect r = e.Apply({40, 20}, view);          // push 10 px right
    EXPECT_EQ(r, QRect(40, 20, 41, 41));
    // Half of the 10 pixels moved, reversed.
    EXPECT_EQ(e.LastDelta().X, -5 * kFixedOne);
    EXPECT_FALSE(view == e.Source());
    TBitmap32 full;
    e.RenderAll(full);
    // Redrawing everything gives the same picture, so the returned square covered every pixel the
    // step affected.
    EXPECT_TRUE(full == view);  // the square alone was enough
    // Held still: the push goes on at half strength each repeat.
    e.Repeat(view);
    // No movement since the last step, so -5 pixels become -2.5.
    EXPECT_EQ(e.LastDelta().X, -5 * kFixedOne / 2);
    e.EndDrag();
    EXPECT_TRUE(e.Repeat(view).isEmpty());

    const TBitmap32 warped = view;
    // The level scales the mesh only while drawing. Level 0 shows the source, yet the vectors
    // stay, and level 100 brings the same warped picture back bit for bit.
    e.SetLevel(0, view);
    EXPECT_TRUE(view == e.Source());
    e.SetLevel(100, view);
    EXPECT_TRUE(view == warped);
    e.ResetMesh(view);
    EXPECT_TRUE(view == e.Source());
    EXPECT_TRUE(AllZero(e.Mesh()));
}

TEST(LiquifyEngine, HoldingInTheSizeModeSwellsAtEveryRepeatWithEitherButton)
{
    TLiquifyEngine e;
    TBitmap32 view;
    e.Setup(Photo(100, 100), view);
    e.SetMode(TLiquifyMode::Zoom);
    e.SetBrushSize(31);
    e.UpdateBrush();
    for (TBrushToolMode button : {TBrushToolMode::btmLeft, TBrushToolMode::btmRight}) {
        // Clears what the left button left behind, so both passes start from zero and must grow on
        // their own.
        e.ResetMesh(view);
        e.BeginDrag(button, {35, 35});
        TFixed previous = 0;
        for (int tick = 0; tick < 4; ++tick) {
            // Unlike a warp, this mode works without movement, so the first repeat already changes
            // the square.
            EXPECT_EQ(e.Repeat(view), QRect(35, 35, 31, 31));
            // Left of the centre the vectors point right, further each tick.
            const TFixed now = e.Mesh().At(42, 50).X;
            EXPECT_GT(now, previous) << tick;
            previous = now;
        }
    }
    // A warp press after the size mode gets a warp map, never the stale one.
    e.SetMode(TLiquifyMode::Warp);
    e.BeginDrag(TBrushToolMode::btmRight, {35, 35});
    // UpdateBrush was not called after the mode change, so pressing has to refresh the map. The
    // centre of a fresh warp map is (0.5, 0.5).
    EXPECT_EQ(e.BrushMap(TBrushToolMode::btmRight).At(15, 15), (TFixedVector{kHalf, kHalf}));
}

TEST(LiquifyWindow, FitScaleTable)
{
    // The 760-wide picture leaves 40 pixels of the 800, too few for full size, so it is shown at
    // 800 / 760 / 1.1, about 0.957. When shrinking, the tighter axis decides and the division by
    // 1.1 leaves a margin.
    struct Case { QSize picture, client; double want; };
    const Case cases[] = {
        {{500, 400}, {800, 600}, 1.0},                  // fits with room
        {{760, 400}, {800, 600}, 800.0 / 760 / 1.1},    // less than 50 px to spare
        {{6000, 4000}, {800, 600}, 800.0 / 6000 / 1.1}, // wider: by width
        {{3000, 4000}, {800, 600}, 600.0 / 4000 / 1.1}, // taller: by height
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LiquifyFitScale(c.picture, c.client), c.want);
}
