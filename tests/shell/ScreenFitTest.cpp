/*
 * Runs the thumbnail grid and screen fitting helpers on small hand-computed inputs and compares
 * the exact pixel results. The grid tests fill a plain view structure, call the helper and read
 * the border and column count back from it. The bitmap test checks the size after shrinking.
 */
#include <gtest/gtest.h>

#include "platform/gr32/TBitmap32.h"
#include "shell/util/ScreenFit.h"

TEST(ScreenFit, BrowserResizeSpreadsTheRestAsGaps)
{
    // The case widths are built as S + 4 + thumbnails + rest, so the first is 17 + 4 + 300 + 80 =
    // 401.
    const int S = 17;
    const struct {
        int width, thumb;
        int border, grid;
    } cases[] = {
        {S + 4 + 3 * 100 + 80, 100, 20, -1},  // rest 80 over 4 gaps
        {S + 4 + 3 * 100, 100, 4, -1},        // no rest: the 4-pixel minimum
        {S + 4 + 2 * 100 + 5, 100, 4, -1},    // 5 / 3 = 1, raised to 4
        {S + 4 + 99, 100, 0, 1},              // narrower than one thumbnail
        {10, 100, 0, 1},                      // narrower than the scroll bar
    };
    for (const auto& c : cases) {
        // -7 and 5 are results no case expects, so a field left unwritten fails.
        TThumbnailGrid view{c.width, c.thumb, -7, 5};
        BrowserResize(&view, S);
        EXPECT_EQ(view.HorizBorder, c.border) << c.width;
        EXPECT_EQ(view.GridWidth, c.grid) << c.width;
    }
    BrowserResize(nullptr, S);  // nothing to do
}

TEST(ScreenFit, BrowserResizeColCountFillsTheWidthOrFallsBackToOneColumn)
{
    const int S = 17;
    TThumbnailGrid view{S + 400, 100, -7, 5};
    BrowserResizeColCount(&view, 3, S);
    EXPECT_EQ(view.GridWidth, 3);
    EXPECT_EQ(view.HorizBorder, 34);  // (400 - 300 + 3) / 3 = 34.33
    // The same view is reused, so the 3 and 34 of the call before must be overwritten.
    BrowserResizeColCount(&view, 5, S);  // 500 > 400: does not fit
    EXPECT_EQ(view.GridWidth, 1);
    EXPECT_EQ(view.HorizBorder, 0);

    TThumbnailGrid half{S + 202, 100, -7, 5};
    BrowserResizeColCount(&half, 4, S);
    EXPECT_EQ(half.GridWidth, 1);
    BrowserResizeColCount(&half, 2, S);
    EXPECT_EQ(half.HorizBorder, 2);  // (202 - 200 + 2) / 2 = 2
    TThumbnailGrid ties{S + 203, 100, -7, 5};
    BrowserResizeColCount(&ties, 2, S);
    EXPECT_EQ(ties.HorizBorder, 2);  // 2.5 to the even neighbour

    TThumbnailGrid untouched{S + 400, 100, -7, 5};
    BrowserResizeColCount(&untouched, 0, S);
    BrowserResizeColCount(nullptr, 3, S);
    EXPECT_EQ(untouched.HorizBorder, -7);
    EXPECT_EQ(untouched.GridWidth, 5);
}

TEST(ScreenFit, ResizeToTheScreenKeepsProportionsWhenAsked)
{
    TBitmap32 wide;
    wide.SetSize(4000, 1000);
    wide.Clear(0xFFFF0000);
    // The width limits here: 1024 / 4000 = 0.256, and 1000 * 0.256 gives 256 rows.
    ResizeBitmap32ToConstParam(wide, true, QSize(1024, 768));
    EXPECT_EQ(wide.Width(), 1024);
    EXPECT_EQ(wide.Height(), 256);
    EXPECT_EQ(wide.Pixel(512, 128), 0xFFFF0000u);

    TBitmap32 stretched;
    stretched.SetSize(4000, 1000);
    ResizeBitmap32ToConstParam(stretched, false, QSize(1024, 768));
    EXPECT_EQ(stretched.Width(), 1024);
    EXPECT_EQ(stretched.Height(), 768);
}
