// The join layout: common scales, the page and its limit, the cells, the
// placement with margins, spacing and overlaps, and the shuffle's draws.
#include <gtest/gtest.h>

#include <deque>
#include <numeric>

#include "compositions/join/JoinGeometry.h"

namespace {

using C = TJoinComposition;

TJoinPage PageFor(C c, const std::vector<TSizeRecord>& sizes)
{
    TJoinPage page;
    SetPageHeightAndWidth(c, sizes, page);
    return page;
}

TEST(JoinGeometry, RowHeightDependsOnOrder)
{
    TJoinPage page = PageFor(C::jocoHoriz, {{4000, 3000}, {3000, 4000}});
    EXPECT_DOUBLE_EQ(page.PageWidth, 6250);
    EXPECT_DOUBLE_EQ(page.PageHeight, 3000);
    EXPECT_DOUBLE_EQ(page.SidesParams[1].Width, 2250);

    page = PageFor(C::jocoHoriz, {{3000, 4000}, {4000, 3000}});
    EXPECT_DOUBLE_EQ(page.PageHeight, 4000);
    EXPECT_NEAR(page.PageWidth, 3000 + 4000.0 / 3000 * 4000, 1e-9);

    // A column: the same rule with the sides exchanged.
    page = PageFor(C::jocoVert, {{3000, 4000}, {4000, 3000}});
    EXPECT_DOUBLE_EQ(page.PageWidth, 3000);
    EXPECT_DOUBLE_EQ(page.PageHeight, 4000 + 2250);
}

TEST(JoinGeometry, TwoByTwoEnlargesTheNarrowerRow)
{
    // Top row 2 x (100 x 100) = 200 wide; bottom row 2 x (200 x 100) = 400 wide at height 100.
    struct Case {
        std::vector<TSizeRecord> sizes;
        double w, h;
    } cases[] = {
        {{{100, 100}, {100, 100}, {200, 100}, {200, 100}}, 400, 200 + 100},  // top enlarged x2
        {{{200, 100}, {200, 100}, {100, 100}, {100, 100}}, 400, 100 + 200},  // bottom enlarged x2
        {{{100, 100}, {100, 100}, {100, 100}, {100, 100}}, 200, 200},
    };
    for (const Case& c : cases) {
        const TJoinPage page = PageFor(C::jocoSquareFit, c.sizes);
        EXPECT_DOUBLE_EQ(page.PageWidth, c.w);
        EXPECT_DOUBLE_EQ(page.PageHeight, c.h);
        // Both rows span the page width.
        EXPECT_DOUBLE_EQ(page.SidesParams[0].Width + page.SidesParams[1].Width, c.w);
        EXPECT_DOUBLE_EQ(page.SidesParams[2].Width + page.SidesParams[3].Width, c.w);
    }
}

TEST(JoinGeometry, LimitAndCells)
{
    std::vector<TSizeRecord> sizes{{4000, 3000}, {3000, 4000}};
    TJoinChoice choice;
    TJoinPage page;
    EXPECT_EQ(ReCalcPageSizes(sizes, choice, C::jocoHoriz, false, page), C::jocoHoriz);
    EXPECT_TRUE(choice.Horiz);  // checked by itself on first use
    EXPECT_DOUBLE_EQ(page.PageWidth, 2000);
    EXPECT_DOUBLE_EQ(page.PageHeight, 960);
    EXPECT_DOUBLE_EQ(page.ScaleW, 3.125);
    EXPECT_DOUBLE_EQ(page.ScaleH, 1);
    const auto cells = GetClipLayerLocations(C::jocoHoriz, page, 2);
    EXPECT_DOUBLE_EQ(cells[0].Right, 1280);
    EXPECT_DOUBLE_EQ(cells[1].Left, 1280);
    EXPECT_DOUBLE_EQ(cells[1].Right, 2000);
    EXPECT_DOUBLE_EQ(cells[1].Bottom, 960);

    // A column of wide photos cut by its width still fits the page (the
    // height factor alone would leave the cells at full size).
    sizes = {{6000, 1000}, {6000, 1000}};
    choice = {false, true, false, false};
    EXPECT_EQ(ReCalcPageSizes(sizes, choice, C::jocoHoriz, false, page), C::jocoVert);
    EXPECT_DOUBLE_EQ(page.PageWidth, 2000);
    const auto col = GetClipLayerLocations(C::jocoVert, page, 2);
    EXPECT_DOUBLE_EQ(col[1].Right, 2000);
    EXPECT_NEAR(col[1].Bottom, page.PageHeight, 1e-9);

    // Keeping a composition overrides the radios.
    choice = {true, false, false, false};
    EXPECT_EQ(ReCalcPageSizes(sizes, choice, C::jocoVert, true, page), C::jocoVert);
}

TEST(JoinGeometry, SquareCellsAndChoice)
{
    const std::vector<TSizeRecord> sizes{{400, 300}, {300, 400}, {500, 500}, {100, 300}};
    TJoinChoice choice;
    TJoinPage page;
    EXPECT_EQ(ReCalcPageSizes(sizes, choice, C::jocoHoriz, false, page), C::jocoSquareFit);
    EXPECT_TRUE(choice.SquareFit);
    EXPECT_FALSE(choice.Horiz);

    choice.SquareCrop = true;
    EXPECT_EQ(ReCalcPageSizes(sizes, choice, C::jocoSquareFit, false, page), C::jocoSquareCrop);
    const auto cells = GetClipLayerLocations(C::jocoSquareCrop, page, 4);
    for (const TLayerRect& r : cells) {
        EXPECT_DOUBLE_EQ(r.Width(), page.PageWidth / 2);
        EXPECT_DOUBLE_EQ(r.Height(), page.PageHeight / 2);
    }
    EXPECT_DOUBLE_EQ(cells[3].Left, page.PageWidth / 2);
    EXPECT_DOUBLE_EQ(cells[3].Top, page.PageHeight / 2);
    EXPECT_EQ(GetClipLayerLocation(C::jocoSquareCrop, page, 4, cells), TLayerRect{});

    // Fit: the rows are contiguous and the bottom row starts under photo 0.
    ReCalcPageSizes(sizes, choice, C::jocoSquareFit, true, page);
    const auto fit = GetClipLayerLocations(C::jocoSquareFit, page, 4);
    EXPECT_DOUBLE_EQ(fit[1].Left, fit[0].Right);
    EXPECT_DOUBLE_EQ(fit[2].Top, fit[0].Bottom);
    EXPECT_DOUBLE_EQ(fit[3].Left, fit[2].Right);
    EXPECT_NEAR(fit[3].Right, page.PageWidth, 1e-9);
    EXPECT_NEAR(fit[1].Right, page.PageWidth, 1e-9);
}

TEST(JoinGeometry, PlacementMarginsSpacingAndOverlap)
{
    TJoinPage page;
    const std::vector<TSizeRecord> sizes{{400, 300}, {400, 300}, {400, 300}};
    TJoinChoice choice;
    ReCalcPageSizes(sizes, choice, C::jocoHoriz, false, page);
    const auto saved = GetClipLayerLocations(C::jocoHoriz, page, 3);

    // Zero margins: the canvas is the page.
    TJoinPlacement p = AddFieldsAndOffsets(C::jocoHoriz, saved, {}, page.PageWidth, page.PageHeight, false);
    EXPECT_EQ(p.Bitmap, QSize(1200, 300));
    EXPECT_EQ(p.Rects[2].Left, saved[2].Left);

    TJoinFields f;
    f.Left = 10;
    f.Right = 20;
    f.Top = 5;
    f.Bottom = 7;
    f.OffsetV = 6;
    f.SoftV = 25;
    p = AddFieldsAndOffsets(C::jocoHoriz, saved, f, page.PageWidth, page.PageHeight, false);
    EXPECT_DOUBLE_EQ(p.CanvasW, 10 + 1200 + 20 + 2 * 6);  // spacing, no overlap
    EXPECT_DOUBLE_EQ(p.CanvasH, 5 + 300 + 7);
    EXPECT_DOUBLE_EQ(p.Rects[2].Left, 10 + 800 + 12);
    EXPECT_DOUBLE_EQ(p.Rects[1].Top, 5);

    f.SoftJoin = true;
    p = AddFieldsAndOffsets(C::jocoHoriz, saved, f, page.PageWidth, page.PageHeight, true);
    EXPECT_DOUBLE_EQ(p.CanvasW, 10 + 1200 + 20 - 2 * 100);  // overlap, no spacing
    EXPECT_DOUBLE_EQ(p.Rects[1].Left, 10 + 400 - 100);
    EXPECT_DOUBLE_EQ(p.Rects[2].Left, 10 + 800 - 200);

    // Margins in pixels from the page: v x (mean side / 100) / 3, clamped.
    EXPECT_DOUBLE_EQ(FieldPixels(3, 2000, 1000), 3 * 15 / 3.0);
    EXPECT_DOUBLE_EQ(FieldPixels(40, 2000, 1000), FieldPixels(10, 2000, 1000));
    EXPECT_DOUBLE_EQ(FieldPixels(-1, 2000, 1000), 0);
    EXPECT_EQ(ClampSoftValue(0), 1);
    EXPECT_EQ(ClampSoftValue(80), 50);
}

TEST(JoinGeometry, SquareSoftJoinMergesTheBottomRow)
{
    TJoinPage page;
    TJoinChoice choice{false, false, true, false};
    const std::vector<TSizeRecord> sizes(4, TSizeRecord{200, 100});
    ReCalcPageSizes(sizes, choice, C::jocoSquareCrop, false, page);
    const auto saved = GetClipLayerLocations(C::jocoSquareCrop, page, 4);  // 200 x 100 cells
    TJoinFields f;
    f.SoftJoin = true;
    f.SoftV = f.SoftH = 10;
    const TJoinPlacement p = AddFieldsAndOffsets(C::jocoSquareCrop, saved, f, page.PageWidth, page.PageHeight, true);
    EXPECT_DOUBLE_EQ(p.CanvasW, 400 - 20);
    EXPECT_DOUBLE_EQ(p.CanvasH, 200 - 10);
    // Photo 3 spans the top row's width, starts at photo 2's left.
    EXPECT_DOUBLE_EQ(p.Rects[3].Left, 0);
    EXPECT_DOUBLE_EQ(p.Rects[3].Width(), p.Rects[1].Right - p.Rects[0].Left);
    const double factor = (400 - 20) / 380.0;
    EXPECT_DOUBLE_EQ(p.Rects[3].Height(), 100 / factor);
    EXPECT_EQ(p.Bitmap.height(), JoinRound(p.CanvasH + p.Rects[3].Height() - 100));

    EXPECT_EQ(SoftJoinRaiseOrder(2), std::vector<int>{0});
    EXPECT_EQ(SoftJoinRaiseOrder(3), std::vector<int>{1});
    EXPECT_EQ(SoftJoinRaiseOrder(4), (std::vector<int>{0, 1, 2, 3}));
}

TEST(JoinGeometry, PreviewSizesAndCrop)
{
    EXPECT_EQ(JoinPreviewSize(2000, 960), QSize(150, 72));
    EXPECT_EQ(JoinPreviewSize(960, 2000), QSize(72, 150));
    EXPECT_EQ(ScaleCellToPreview({1280, 0, 2000, 960}, 0.075), QRect(96, 0, 54, 72));
    // A wide source into a square cell: the middle square.
    EXPECT_EQ(CenterCropRect(400, 200, 50, 50), QRect(100, 0, 200, 200));
    // A tall source into a wide cell: the middle band.
    EXPECT_EQ(CenterCropRect(200, 400, 100, 50), QRect(0, 150, 200, 100));
    EXPECT_EQ(JoinFirstOpenSize(QSize(1920, 1080)), QSize(1282, 888));
    EXPECT_EQ(JoinFirstOpenSize(QSize(1280, 1024)), QSize(1088, 896));
}

// A random source that plays back scripted draws and checks each range.
TJoinRandom Scripted(std::deque<std::pair<int, int>> draws)
{
    auto q = std::make_shared<std::deque<std::pair<int, int>>>(std::move(draws));
    return [q](int k) {
        if (q->empty()) {
            ADD_FAILURE() << "unexpected draw Random(" << k << ")";
            return 0;
        }
        const auto [range, value] = q->front();
        q->pop_front();
        EXPECT_EQ(range, k);
        return value;
    };
}

TEST(JoinShuffle, ScriptedDrawsGiveTheExpectedOrders)
{
    struct Case {
        int n;
        std::deque<std::pair<int, int>> draws;
        std::vector<int> perm;  // position p shows the photo from perm[p]
    } cases[] = {
        {2, {}, {1, 0}},
        {3, {{3, 1}, {3, 1}}, {2, 1, 0}},          // equal: the two others exchanged
        {3, {{3, 0}, {3, 2}, {2, 0}}, {1, 2, 0}},  // one place towards the start
        {3, {{3, 1}, {3, 0}, {2, 1}}, {2, 0, 1}},  // one place towards the end
        {4, {{9, 1}, {4, 2}, {4, 2}, {4, 0}}, {2, 1, 0, 3}},             // exchange, second drawn again
        {4, {{9, 3}, {4, 0}, {2, 0}}, {0, 2, 3, 1}},                     // run 1,2,3 forwards
        {4, {{9, 4}, {4, 0}, {2, 1}}, {0, 3, 1, 2}},                     // the same run backwards
        {4, {{9, 5}, {4, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 1}, {4, 2}, {4, 0}, {2, 0}},
         {2, 3, 0, 1}},  // redrawn until distinct (3,1,2,0): 3<->1, 2<->0
        {4, {{9, 8}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {2, 1}}, {1, 2, 3, 0}},  // all four turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " perm " << c.perm[0] << c.perm[1]);
        EXPECT_EQ(MixPermutation(c.n, Scripted(c.draws)), c.perm);
    }
}

TEST(JoinShuffle, EveryDrawIsAPermutationAndTwoPhotosComeBack)
{
    const TJoinRandom random = ClockSeededRandom();
    for (int n = 2; n <= 4; ++n) {
        for (int run = 0; run < 200; ++run) {
            std::vector<int> perm = MixPermutation(n, random);
            std::vector<int> sorted = perm;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> ident(static_cast<size_t>(n));
            std::iota(ident.begin(), ident.end(), 0);
            ASSERT_EQ(sorted, ident);
            if (n >= 3)
                continue;
            std::vector<std::string> names{"a", "b"};
            ApplyPermutation(names, perm);
            ApplyPermutation(names, MixPermutation(n, random));
            EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
        }
    }
}

}  // namespace
