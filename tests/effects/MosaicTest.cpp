// The mosaic generator on drawn fixtures: lines of every small width, the
// labelling's one-way fill, lattice cells and their averages, the
// supersampled canvas's shifted read, and pictures too small to cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/filters/Mosaic.h"
#include "effects/filters/Noise.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Each channel follows its own formula in x and y and wraps at 256: red at (30, 0) is 270, stored
// as 14. Neighbouring cells therefore average to different colours, and the small fixtures hold no
// pure black pixel that could pass for a mosaic line.
TBitmap32 Drawn(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 9 + y), uint8_t(y * 11 + 3), uint8_t((x * 7 + y * 13) & 0xFF)));
    return b;
}

// Turns a mask into one string per row, so a failed comparison prints both pictures as readable
// rows instead of cell numbers.
std::vector<std::string> Picture(const TBinaryMask& m)
{
    std::vector<std::string> rows;
    for (int y = 0; y < m.Height(); ++y) {
        std::string r;
        for (int x = 0; x < m.Width(); ++x)
            r += m.ReadCell(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

// Per channel sum div count over the rectangle [x0, x1) x [y0, y1).
TColor32 Average(const TBitmap32& b, int x0, int y0, int x1, int y1)
{
    // Plain integer sums, and the division below drops the fraction, as the exact comparisons with
    // the mosaic's cells need. The rectangle must hold at least one pixel, because n is the
    // divisor.
    unsigned r = 0, g = 0, bl = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            r += RedComponent(b.Pixel(x, y));
            g += GreenComponent(b.Pixel(x, y));
            bl += BlueComponent(b.Pixel(x, y));
            ++n;
        }
    return Color32(uint8_t(r / n), uint8_t(g / n), uint8_t(bl / n));
}

}  // namespace

TEST(MosaicMask, DrawLineAtWidthsZeroToThree)
{
    // (0, 0) to (8, 3): slope 0.375, heights 0 0 1 1 2 2 2 3 3 (1.5 rounds to 2).
    struct Case {
        int width;
        std::vector<std::string> rows;
    };
    // Widths 0 and 1 expect the same one-cell path. Width 2 puts its extra cells below the path
    // and adds a column past the right end: column 0 has rows 0 and 1, and column 9 has rows 3 and
    // 4 although the line ends at x = 8. Width 3 thickens upwards as well, so column 8 covers rows
    // 2 to 4.
    const std::vector<Case> cases = {
        {0, {"##..........", "..##........", "....###.....", ".......##...", "............", "............"}},
        {1, {"##..........", "..##........", "....###.....", ".......##...", "............", "............"}},
        {2, {"##..........", "####........", "..#####.....", "....######..", ".......###..", "............"}},
        {3, {"#####.......", "########....", "...#######..", ".....#####..", ".......###..", "............"}},
    };
    for (const Case& c : cases) {
        TBinaryMask m;
        m.ChangeResolution(12, 6, false);
        m.DrawLine(0, 0, 8, 3, c.width, true);
        EXPECT_EQ(Picture(m), c.rows) << "width " << c.width;
        // The endpoints given the other way round draw the same cells.
        TBinaryMask r;
        r.ChangeResolution(12, 6, false);
        r.DrawLine(8, 3, 0, 0, c.width, true);
        EXPECT_EQ(Picture(r), c.rows) << "reversed, width " << c.width;
    }
}

TEST(MosaicMask, VerticalSteepAndClippedLines)
{
    TBinaryMask m;
    // Seven rows leave room for row 6, the extra row that width 2 adds below the lower end at y =
    // 5. The line is given bottom end first.
    m.ChangeResolution(6, 7, false);
    m.DrawLine(3, 5, 3, 1, 2, true);  // vertical: the block 3..4 x 1..6
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"......", "...##.", "...##.", "...##.", "...##.", "...##.",
                                                    "...##."}));
    m.Clear(false);
    m.DrawLine(0, 0, 4, 4, 1, true);  // 45 degrees: one cell per row
    EXPECT_EQ(Picture(m), (std::vector<std::string>{"#.....", ".#....", "..#...", "...#..", "....#.", "......",
                                                    "......"}));
    // Lines reaching far outside write only inside, and out-of-range reads are false.
    m.Clear(false);
    // Width 3 spreads one row to each side of row 3, so rows 2, 3 and 4 must be set in all six
    // columns.
    m.DrawLine(-50, 3, 60, 3, 3, true);
    for (int x = 0; x < 6; ++x)
        EXPECT_TRUE(m.ReadCell(x, 2) && m.ReadCell(x, 3) && m.ReadCell(x, 4));
    // Row 3 is set from edge to edge, so a read without a range check could show up here: in a
    // row-by-row layout (6, 3) would land on (0, 4) and (-1, 3) on (5, 2), both set by the line
    // above.
    EXPECT_FALSE(m.ReadCell(-1, 3));
    EXPECT_FALSE(m.ReadCell(6, 3));
    EXPECT_FALSE(m.ReadCell(0, 7));
    m.DrawLine(-100, -100, -90, -95, 5, true);  // wholly outside: nothing
    EXPECT_FALSE(m.ReadCell(0, 0));
}

TEST(MosaicLabels, UShapeLabelsAsTwoRegionsAndZeroZeroIsNeverASeed)
{
    const std::vector<std::string> u = {".#...#", ".#...#", ".#...#", ".#####"};
    TBinaryMask m;
    m.ChangeResolution(6, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            m.WriteCellSafe(x, y, u[size_t(y)][size_t(x)] == '#');
    TIndexMask labels;
    // The result is the next free label, not the number of regions: background 0 plus regions 1
    // and 2 give 3. A mask with no region gives 1, as the lone cell below shows.
    EXPECT_EQ(LabelRegions(m, labels), 3);
    // The fill runs down the left arm and along the bottom; it never climbs,
    // so the right arm's upper part is a piece of its own.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(labels.Cell(1, y), 1);
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(labels.Cell(x, 3), 1);
    // The first fill reaches (5, 3) along the bottom but does not go up from there. Cells (5, 0)
    // to (5, 2) wait for a seed of their own and get label 2.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(labels.Cell(5, y), 2);
    EXPECT_EQ(labels.Cell(0, 0), 0);
    EXPECT_FALSE(m.ReadCell(1, 0));  // claimed cells are used up

    // (0, 0) alone is never a seed; reached from its right it is claimed.
    TBinaryMask lone;
    lone.ChangeResolution(3, 2, false);
    lone.WriteCellSafe(0, 0, true);
    EXPECT_EQ(LabelRegions(lone, labels), 1);
    EXPECT_EQ(labels.Cell(0, 0), 0);
    // Labelling has consumed the mask, so it is filled again, this time with every cell set. One
    // region comes out, hence 2, and it includes (0, 0), which a neighbour's fill reaches.
    lone.ChangeResolution(3, 2, true);
    EXPECT_EQ(LabelRegions(lone, labels), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(labels.Cell(x, y), 1);
}

TEST(MosaicLabels, FillUnlabelledTakesTheRunningLabel)
{
    TIndexMask l;
    l.ChangeResolution(4, 2, 0);
    // Read as two rows of four. The label 3 carries over the end of the first row into index 4, -1
    // counts as unlabelled just like 0, and the leading 0 stays because no label has been met yet.
    const int cells[8] = {0, 3, -1, 0, 0, 5, 0, 2};
    for (int i = 0; i < 8; ++i)
        l.Cell(i % 4, i / 4) = cells[i];
    FillUnlabelled(l);
    const int want[8] = {0, 3, 3, 3, 3, 5, 5, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(l.Cell(i % 4, i / 4), want[i]) << i;
}

TEST(MosaicGeometry, RotatePointAround)
{
    struct Case {
        TMosaicPoint p, c;
        double angle;
        TMosaicPoint want;
    };
    // Angles are in degrees and turn +x towards +y. Results round to the nearest integer: (2, 0)
    // by 60 is (1, 1.73) and gives (1, 2). In the last case the offset (-5, 5) turns to (-7.07,
    // 0), which added to the centre (5, 5) gives (-2, 5).
    const Case cases[] = {
        {{10, 0}, {0, 0}, 90, {0, 10}},  {{1, 0}, {0, 0}, 45, {1, 1}},    {{3, 4}, {1, 1}, 180, {-1, -2}},
        {{7, -2}, {3, 3}, 0, {7, -2}},   {{5, 5}, {5, 5}, 33, {5, 5}},    {{2, 0}, {0, 0}, 60, {1, 2}},
        {{0, 10}, {5, 5}, 45, {-2, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotatePointAround(c.p, c.c, c.angle), c.want) << c.p.x << "," << c.p.y << " by " << c.angle;
}

TEST(MosaicCanvas, SupersampledWritesStopBeforeTheLastSubpixelAndReadsAreShifted)
{
    TPixels px;
    // Three by two pixels at factor 2 make a canvas of 6 x 4 subpixels filled with 255. Pixel (2,
    // 0) would cover (4..5, 0..1), but column 5 is the last one, and reaching it ends the whole
    // call, so (4, 1) is not written either.
    px.CreateEmpty(3, 2, 255, 2);
    px.WritePixelAA(2, 0, 10, 20, 30);  // last column: only (4, 0), then the call stops
    uint8_t r, g, b;
    px.ReadPixel(4, 0, r, g, b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 30);
    px.ReadPixel(5, 0, r, g, b);
    EXPECT_EQ(r, 255);
    px.ReadPixel(4, 1, r, g, b);
    EXPECT_EQ(r, 255);
    px.WritePixelAA(0, 1, 1, 1, 1);  // last row: its first subrow only
    px.ReadPixel(1, 2, r, g, b);
    EXPECT_EQ(r, 1);
    px.ReadPixel(0, 3, r, g, b);
    EXPECT_EQ(r, 255);

    // ReadPixelAA(0, 0) averages subpixels (1..2, 1..2).
    TPixels q;
    q.CreateEmpty(3, 2, 0, 2);
    q.WritePixelAA(0, 0, 40, 0, 0);  // (0..1, 0..1)
    q.WritePixelAA(1, 0, 80, 0, 0);  // (2..3, 0..1)
    q.WritePixelAA(0, 1, 120, 0, 0);  // (0..1, 2) only
    q.WritePixelAA(1, 1, 200, 0, 0);  // (2..3, 2) only
    // The window takes one subpixel from each of the four blocks: (1, 1) is 40, (2, 1) is 80, (1,
    // 2) is 120 and (2, 2) is 200, which averages 110. An unshifted window would give 40.
    q.ReadPixelAA(0, 0, r, g, b);
    EXPECT_EQ(r, (40 + 80 + 120 + 200) / 4);
    TPixels tiny;
    tiny.CreateEmpty(2, 2, 7, 2);
    // A refused reduction keeps the factor at 2, so the caller can tell that the canvas is still
    // supersampled.
    EXPECT_FALSE(tiny.DownSample());
    EXPECT_EQ(tiny.AA(), 2);
}

TEST(MosaicGrid, SquaresAtZeroDegreesGiveCellsFromRowAndColumnZeroWithTheirAverages)
{
    const TBitmap32 src = Drawn(40, 30);
    TBitmap32 bmp = src;
    MosaicByGrid(bmp, 12, 0, 0, 1, false);  // side round(sqrt(1200 / 12)) = 10
    ASSERT_EQ(bmp.Width(), 40);
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            // Lines one pixel wide lie on columns 0, 10, 20, 30 and rows 0, 10, 20. A cell's
            // interior is therefore offsets 1 to 9, or 81 pixels, and the line pixels must not
            // enter its average.
            const TColor32 avg = Average(src, cx * 10 + 1, cy * 10 + 1, cx * 10 + 10, cy * 10 + 10);
            for (int y = cy * 10 + 1; y < cy * 10 + 10; ++y)
                for (int x = cx * 10 + 1; x < cx * 10 + 10; ++x)
                    ASSERT_EQ(bmp.Pixel(x, y), avg) << x << "," << y;
        }
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(bmp.Pixel(0, i), clBlack32);
        EXPECT_EQ(bmp.Pixel(10, i), clBlack32);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(bmp.Pixel(i, 20), clBlack32);

    // Smoothed: inside a cell the same average; beside a line, the pixel
    // reads half the next pixel's colour (the window is shifted right).
    TBitmap32 aa = src;
    MosaicByGrid(aa, 12, 0, 0, 1, true);
    const TColor32 avg = Average(src, 11, 11, 20, 20);
    EXPECT_EQ(aa.Pixel(15, 15), avg);
    // Pixel 19 reads subcolumns 39 and 40. Subcolumn 39 still belongs to the cell, while 40 is the
    // first half of the black line at x = 20, so two of the four samples carry the average.
    EXPECT_EQ(RedComponent(aa.Pixel(19, 15)), RedComponent(avg) * 2 / 4);
    EXPECT_EQ(aa.Pixel(39, 15), aa.Pixel(37, 15));  // last two columns repeat column w - 3
    EXPECT_EQ(aa.Pixel(38, 15), aa.Pixel(37, 15));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(aa.Pixel(x, 29), aa.Pixel(x, 28));
}

TEST(MosaicGrid, OtherShapesPaintTheWholeAverageAndHexagonsCutPieces)
{
    const TBitmap32 src = Drawn(30, 20);
    TBitmap32 bmp = src;
    // Shape 7 has no lattice, so the whole picture is one piece: all 600 pixels take a single
    // average and no line is drawn despite the width of 3.
    MosaicByGrid(bmp, 5, 0, 7, 3, false);
    const TColor32 all = Average(src, 0, 0, 30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(bmp.Pixel(x, y), all);

    TBitmap32 hex = Drawn(120, 90);
    MosaicByGrid(hex, 12, 0, 1, 0, true);
    // Thin lines vanish into their pieces: hardly any black left, and few colours.
    std::vector<TColor32> colours;
    int black = 0;
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 118; ++x) {
            black += hex.Pixel(x, y) == clBlack32;
            colours.push_back(hex.Pixel(x, y));
        }
    EXPECT_LT(black, 120);
    // std::unique drops only adjacent repeats, so the colours must be sorted first. The upper
    // limit leaves room for blended colours along the seams; the lower one shows that the picture
    // really was cut.
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_LT(colours.size(), 400u);
    EXPECT_GT(colours.size(), 8u);
}

TEST(MosaicGrid, DegenerateInputsLeaveThePictureUnchanged)
{
    struct Case {
        int w, h, count;
        bool aa;
    };
    // A count of zero or less gives no cell size, and a million cells on 10 x 10 give a side of
    // round(sqrt(100 / 1000000)) = 0. The 2 x 2 and 3 x 1 pictures are too small for the smoothed
    // path.
    const Case cases[] = {{20, 20, 0, false}, {20, 20, -3, true}, {2, 2, 1, true}, {3, 1, 1, true},
                          {10, 10, 1000000, false}, {0, 0, 5, false}};
    for (const Case& c : cases) {
        const TBitmap32 src = Drawn(c.w, c.h);
        TBitmap32 bmp = src;
        MosaicByGrid(bmp, c.count, 0, 0, 1, c.aa);
        EXPECT_EQ(bmp, src) << c.w << "x" << c.h << " count " << c.count;
    }
    // Tiny pictures without smoothing are cut safely.
    for (int shape : {0, 1}) {
        TBitmap32 one = Drawn(1, 1);
        MosaicByGrid(one, 1, 45, shape, 3, false);
        EXPECT_EQ(one.Width(), 1);
        TBitmap32 three = Drawn(3, 2);
        MosaicByGrid(three, 1, 30, shape, 0, true);
        EXPECT_EQ(three.Width(), 3);
    }
    TNoiseRandom rng(3);
    TBitmap32 one = Drawn(1, 1);
    MosaicByRandomLines(one, 5, 2, false, rng);
    EXPECT_EQ(one.Width(), 1);
}

TEST(MosaicRandomLines, RepeatsFromTheSameSeed)
{
    const TBitmap32 src = Drawn(64, 48);
    TBitmap32 a = src, b = src, c = src;
    // Each run has its own generator, since drawing numbers advances it; a shared one would give
    // the second run different lines.
    TNoiseRandom r1(42), r2(42), r3(43);
    MosaicByRandomLines(a, 6, 0, true, r1);
    MosaicByRandomLines(b, 6, 0, true, r2);
    MosaicByRandomLines(c, 6, 0, true, r3);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Wide lines stay black; border points never take the last column or row.
    TNoiseRandom r4(5);
    for (int i = 0; i < 200; ++i) {
        // Side 1 is the top and side 2 the right. On a 10 x 8 picture the free coordinate stops at
        // 8 and 6, one short of the last column 9 and the last row 7.
        const TMosaicPoint top = RandomBorderPoint(10, 8, 1, r4), right = RandomBorderPoint(10, 8, 2, r4);
        EXPECT_TRUE(top.y == 0 && top.x >= 0 && top.x <= 8);
        EXPECT_TRUE(right.x == 9 && right.y >= 0 && right.y <= 6);
    }
    TBitmap32 d = src;
    TNoiseRandom r5(9);
    MosaicByRandomLines(d, 4, 3, false, r5);
    int black = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            black += d.Pixel(x, y) == clBlack32;
    EXPECT_GT(black, 4 * 40);
}

TEST(MosaicGrid, CatalogueCellCountAndLineWidth)
{
    EXPECT_EQ(MosaicCellCount(800, 600, 35), 2067);
    EXPECT_EQ(MosaicLineWidth(800, 1), 1);
    EXPECT_EQ(MosaicLineWidth(800, 0), 0);
    EXPECT_EQ(MosaicLineWidth(6000, 1), 10);
}

TEST(MosaicGrid, SameResultOnAnyThreadCount)
{
    // Odd sides do not divide evenly among 2 or 8 threads, so the shares differ in size. The run
    // with one thread must come first, because it supplies the picture the others are compared
    // with.
    const TBitmap32 src = Drawn(301, 257);
    TBitmap32 first;
    for (int threads : {1, 2, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        TBitmap32 bmp = src;
        MosaicByGrid(bmp, 40, 45, 0, 2, true);
        if (threads == 1)
            first = bmp;
        else
            EXPECT_EQ(bmp, first) << threads << " threads";
    }
    // The thread count is shared by the whole process; without this, later tests would run with
    // the last value, 8.
    qv::SetParallelThreadCount(0);
}
