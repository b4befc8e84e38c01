// The print page's arithmetic: page layout, margins and their edges, the
// kept-proportion resize, the size label, where photos land and fitting.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/print/PageGeometry.h"

namespace {

// The tolerance lets thirds and decimals be written plainly, and the four separate checks report
// each side that is off, tagged with the case's name.
void ExpectRect(const TLayerRect& r, double l, double t, double rr, double b, const char* what = "")
{
    EXPECT_NEAR(r.Left, l, 1e-3) << what;
    EXPECT_NEAR(r.Top, t, 1e-3) << what;
    EXPECT_NEAR(r.Right, rr, 1e-3) << what;
    EXPECT_NEAR(r.Bottom, b, 1e-3) << what;
}

}  // namespace

TEST(PrintPageLayout, FitsThePaperAtNinetyNinePercentAndSwapsForLandscape)
{
    // The smaller of 1000 / 210 = 4.76 and 700 / 297 = 2.36 decides, so the height limits the
    // page: 700 * 0.99 = 693.
    const TPageLayout p = LayoutPage(1000, 700, 210, 297, false);
    EXPECT_DOUBLE_EQ(p.ScaleKoef, 700.0 / 297 * 0.99);
    EXPECT_NEAR(p.PageH, 693, 1e-9);
    EXPECT_NEAR(p.PageW, 210 * p.ScaleKoef, 1e-9);
    EXPECT_EQ(p.BitmapH, 693);
    EXPECT_EQ(p.BitmapW, 490);  // 489.99... rounds

    // With the sides swapped, 1000 / 297 = 3.37 and 700 / 210 = 3.33 lie close together. The
    // height still limits, and the scale is 3.3.
    const TPageLayout l = LayoutPage(1000, 700, 210, 297, true);
    EXPECT_DOUBLE_EQ(l.ScaleKoef, std::min(1000.0 / 297, 700.0 / 210) * 0.99);
    EXPECT_NEAR(l.PageW, 297 * l.ScaleKoef, 1e-9);
    EXPECT_NEAR(l.PageH, 210 * l.ScaleKoef, 1e-9);
    EXPECT_GT(l.PageW, l.PageH);

    // A paper side of zero yields a zero scale instead of a division by zero.
    const TPageLayout none = LayoutPage(1000, 700, 0, 297, false);
    EXPECT_EQ(none.ScaleKoef, 0);
}

TEST(PrintPageMargins, RectangleAndReachedEdges)
{
    // The margins come in the order left, top, right, bottom and are multiplied by the scale of 2:
    // left 5 * 2 = 10, right 400 - 15 * 2 = 370, bottom 600 - 20 * 2 = 560.
    const TLayerRect m = MarginRect(400, 600, 2, 5, 10, 15, 20);
    ExpectRect(m, 10, 20, 370, 560);

    struct Case {
        TLayerRect photo;
        bool l, t, r, b;
    } cases[] = {
        {{10, 100, 100, 200}, true, false, false, false},   // exactly on the left edge counts
        {{11, 21, 369, 559}, false, false, false, false},   // inside
        {{5, 15, 375, 565}, true, true, true, true},       // across every edge
        {{200, 300, 370, 560}, false, false, true, true},  // touching right and bottom
    };
    // Each photo is checked alone, so the flags belong to that one rectangle.
    for (const Case& c : cases) {
        const TEdgeFlags f = EdgesReached(m, {c.photo});
        EXPECT_EQ(f.Left, c.l);
        EXPECT_EQ(f.Top, c.t);
        EXPECT_EQ(f.Right, c.r);
        EXPECT_EQ(f.Bottom, c.b);
        EXPECT_EQ(f.Any(), c.l || c.t || c.r || c.b);
    }
    // Margins of zero: the page itself, and a photo at a page edge reaches it.
    const TLayerRect page = MarginRect(400, 600, 2, 0, 0, 0, 0);
    ExpectRect(page, 0, 0, 400, 600);
    EXPECT_TRUE(EdgesReached(page, {{0, 50, 100, 150}}).Left);
    // With no photos no edge is reached, even when the margins are zero.
    EXPECT_FALSE(EdgesReached(page, {}).Any());
}

TEST(PrintPageResize, KeptProportionRules)
{
    const TLayerRect old{100, 100, 300, 200};  // 200 x 100, centre (200, 150)
    // For the top-left corner dx is 50 and dy is 100, so y decides: 100 up means 200 across, and
    // the left side lands at 200 - 200 = 0. A move, no drag and a corner on the centre return the
    // proposed rectangle.
    struct Case {
        const char* what;
        TDragState state;
        TLayerRect proposed, expected;
    } cases[] = {
        {"right side to 300 wide", TDragState::SizeR, {100, 100, 400, 200}, {100, 75, 400, 225}},
        {"left side to 100 wide", TDragState::SizeL, {200, 100, 300, 200}, {200, 125, 300, 175}},
        {"bottom to 200 high", TDragState::SizeB, {100, 100, 300, 300}, {0, 100, 400, 300}},
        // dx = 150 > dy = 70: the corner at 150 across, 75 down; the top-left stays.
        {"corner, x decides", TDragState::SizeBR, {100, 100, 350, 220}, {100, 100, 350, 225}},
        // dx = dy = 100: a tie goes vertical: 100 down, 200 across.
        {"corner tie", TDragState::SizeBR, {100, 100, 300, 250}, {100, 100, 400, 250}},
        {"top-left corner, y decides", TDragState::SizeTL, {150, 50, 300, 200}, {0, 50, 300, 200}},
        {"move", TDragState::Move, {110, 120, 310, 220}, {110, 120, 310, 220}},
        {"no drag", TDragState::None, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"corner at the centre", TDragState::SizeBR, {100, 100, 200, 150}, {100, 100, 200, 150}},
    };
    for (const Case& c : cases) {
        const TLayerRect r = ProportionalResize(old, c.proposed, c.state);
        ExpectRect(r, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom, c.what);
    }
}

TEST(PrintPageSizeLabel, WholeMillimetresCutOrRounded)
{
    // 2 px per mm: 199.4 px is 99.7 mm.
    EXPECT_EQ(SizeLabelText(199.4, 300, 2, true), QStringLiteral("99x150mm"));
    // The last argument chooses between cutting and rounding: 99.7 mm becomes 99 when cut and 100
    // when rounded, while 300 px is exactly 150 mm either way.
    EXPECT_EQ(SizeLabelText(199.4, 300, 2, false), QStringLiteral("100x150mm"));
    // Both sizes agree with the width divided by 14: 140 / 14 is 10, and 21 / 14 is the 1.5 of the
    // next line.
    EXPECT_EQ(SizeLabelFontSize(140, 70), 10);
    EXPECT_EQ(SizeLabelFontSize(21, 7), 2);  // 1.5 rounds half to even
}

TEST(PrintPagePhotos, FirstRectangleTakesHalfThePage)
{
    // Half of the 600 px page is 300, the 4:3 picture makes that 225 high, and centring on (300,
    // 400) gives the corners.
    ExpectRect(FirstPhotoRect(4000, 3000, 600, 800, false, 0, 0), 150, 287.5, 450, 512.5, "landscape");
    const TLayerRect portrait = FirstPhotoRect(3000, 4000, 600, 800, false, 0, 0);
    EXPECT_NEAR(portrait.Width(), 300, 1e-9);
    EXPECT_NEAR(portrait.Height(), 400, 1e-9);
    // The drop point becomes the centre of the photo, and the result is not pushed back onto the
    // page: 100 - 150 = -50.
    ExpectRect(FirstPhotoRect(4000, 3000, 600, 800, true, 100, 100), -50, -12.5, 250, 212.5, "at a drop point");
}

TEST(PrintPagePhotos, FitKeepsThePicturesProportions)
{
    // The result is centred in the frame: 100 wide makes 75 high and leaves 12.5 above and below.
    // A quarter turn swaps the picture's sides, and a half turn leaves them as they are.
    ExpectRect(FitPhotoRect({0, 0, 100, 100}, 4000, 3000, 0), 0, 12.5, 100, 87.5, "4:3");
    ExpectRect(FitPhotoRect({0, 0, 100, 100}, 3000, 4000, 0), 12.5, 0, 87.5, 100, "3:4");
    ExpectRect(FitPhotoRect({0, 0, 100, 100}, 4000, 3000, -90), 12.5, 0, 87.5, 100, "4:3 turned");
    // A turned portrait keeps the frame's height and takes its own width.
    ExpectRect(FitPhotoRect({0, 0, 100, 100}, 3000, 4000, 90), 50 - 200.0 / 3, 0, 50 + 200.0 / 3, 100, "3:4 turned");
    // A tall frame for a landscape picture: the height follows the width.
    ExpectRect(FitPhotoRect({0, 0, 100, 300}, 4000, 3000, 0), 0, 112.5, 100, 187.5, "tall frame");
    // A wide frame for a landscape picture: the width follows the height.
    ExpectRect(FitPhotoRect({0, 0, 300, 60}, 4000, 3000, 180), 110, 0, 190, 60, "wide frame");
    // A picture side of zero has no proportions to keep, so the frame comes back unchanged.
    ExpectRect(FitPhotoRect({0, 0, 50, 50}, 0, 3000, 0), 0, 0, 50, 50, "no picture");
}

TEST(PrintPagePhotos, RotateDuplicateAndStacking)
{
    // A step of 90 turns to -90 and 270 to 90. One mirror reverses the sign, and two mirrors
    // cancel each other out.
    EXPECT_EQ(RotateStep(90, false, false), -90);
    EXPECT_EQ(RotateStep(270, false, false), 90);
    EXPECT_EQ(RotateStep(90, false, true), 90);
    EXPECT_EQ(RotateStep(90, true, true), -90);
    EXPECT_EQ(RotateStep(270, true, false), -90);

    // The copy is shifted by a tenth of its own size, here 10 and 5 px. At the right and bottom
    // edges the shift turns negative: 500 - 10 = 490 and 740 - 6 = 734.
    ExpectRect(DuplicateRect({10, 10, 110, 60}, 600, 800), 20, 15, 120, 65, "towards the room");
    ExpectRect(DuplicateRect({500, 740, 600, 800}, 600, 800), 490, 734, 590, 794, "at the right edge");

    // The top slot, index 4 of 5, belongs to the margin layer, so a photo at index 3 is already as
    // high as it may go.
    EXPECT_FALSE(CanLevelUp(3, 5));
    EXPECT_TRUE(CanLevelUp(2, 5));
    EXPECT_FALSE(CanLevelDown(0));
}

TEST(PrintPagePhotos, FitCheckBoxCaptionFollowsTheToolBarWidth)
{
    // The widths lie on both sides of the steps at 415, 500 and 570. Below 415 the box is hidden,
    // and from 415 to 499 it shows without a caption.
    struct Case {
        int width;
        bool visible;
        const char* caption;
    } cases[] = {{414, false, ""}, {415, true, ""}, {499, true, ""}, {500, true, "Пропорции"},
                 {569, true, "Пропорции"}, {570, true, "Сохранять пропорции"},
                 {660, true, "Сохранять пропорции фотографий"}};
    for (const Case& c : cases) {
        const TFitCheckBoxLook look = FitCheckBoxLook(c.width);
        EXPECT_EQ(look.Visible, c.visible) << c.width;
        EXPECT_EQ(look.Caption, QString::fromUtf8(c.caption)) << c.width;
    }
}
