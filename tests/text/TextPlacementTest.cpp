#include <gtest/gtest.h>

#include <cmath>

#include "document/layers/ResizeRules.h"
#include "text/panel/TextPlacement.h"

namespace {

void ExpectRect(const TLayerRect& r, double l, double t, double rr, double b, double eps = 1e-9)
{
    EXPECT_NEAR(r.Left, l, eps);
    EXPECT_NEAR(r.Top, t, eps);
    EXPECT_NEAR(r.Right, rr, eps);
    EXPECT_NEAR(r.Bottom, b, eps);
}

TEST(TextPlacementTest, FirstLocationStartsAtTheCentreLine)
{
    // 1000 x 600 at font height 100: left on the centre line, as wide as the
    // rounded height, the height centred vertically.
    ExpectRect(FirstTextLocation(1000, 600, 100), 500, 250, 600, 350);
    // A fractional height is rounded for the width only.
    ExpectRect(FirstTextLocation(125, 100, 12.5), 62.5, 43.75, 74.5, 56.25);
    ExpectRect(CentredAt({10, 10, 30, 20}, 100, 50), 90, 45, 110, 55);
}

TEST(TextPlacementTest, ShrinkKeepsCentreAndAspectUntilStrictlyInside)
{
    const double W = 400, H = 300;
    // Twice as wide as the picture, centred: shrinks by 1 % steps.
    const TLayerRect wide{-200, 100, 600, 200};
    const TLayerRect r = ShrinkIntoPicture(wide, W, H);
    EXPECT_TRUE(IsValidNewLocationNotEquil(r, W, H));
    EXPECT_NEAR((r.Left + r.Right) / 2, 200, 1e-9);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 150, 1e-9);
    EXPECT_NEAR(r.Width() / r.Height(), 8.0, 1e-9);
    // The last step was needed: one step less is still outside.
    EXPECT_LT(r.Width(), 400);
    EXPECT_GT(r.Width() / 0.99, 399.999);

    // Touching the edge counts as outside.
    const TLayerRect touching{0, 10, 100, 50};
    EXPECT_LT(ShrinkIntoPicture(touching, W, H).Width(), 100);
    // Inside already: unchanged.
    ExpectRect(ShrinkIntoPicture({1, 1, 399, 299}, W, H), 1, 1, 399, 299);
    // The centre outside: 99 steps, about 37 % of the width, and it stops.
    const TLayerRect outside{500, 10, 600, 20};
    const TLayerRect s = ShrinkIntoPicture(outside, W, H);
    EXPECT_NEAR(s.Width(), 100 * std::pow(0.99, 99), 1e-6);
    EXPECT_FALSE(IsValidNewLocationNotEquil(s, W, H));
}

TEST(TextPlacementTest, BackingFitCorrection)
{
    const TLayerRect text{100, 100, 200, 150};
    const TLayerRect actual{100, 100, 200, 150};  // square around it: 100 x 100
    // Backing off: unchanged whatever the backing.
    ExpectRect(CorrectTextLocation(false, {0, 0, 400, 400}, text, actual), 100, 100, 200, 150);
    // A backing the size of the square: unchanged.
    ExpectRect(CorrectTextLocation(true, {50, 50, 150, 150}, text, actual), 100, 100, 200, 150);
    // Twice the square: the text halves about its centre.
    ExpectRect(CorrectTextLocation(true, {0, 0, 200, 150}, text, actual), 125, 112.5, 175, 137.5);
    // Half the square: the text doubles.
    ExpectRect(CorrectTextLocation(true, {0, 0, 50, 40}, text, actual), 50, 75, 250, 175);
    EXPECT_TRUE(IsIdentLocations(text, {100, 100, 200, 150}));
    EXPECT_FALSE(IsIdentLocations(text, {100, 100, 200, 151}));
    // A tall rectangle keeps top and bottom in its square.
    ExpectRect(SquareAround({10, 0, 20, 40}), -5, 0, 35, 40);
}

TEST(TextPlacementTest, ArrowMovesStopAtTheEdges)
{
    const TLayerRect r{10, 20, 60, 40};
    struct Case {
        int direction, step;
        TLayerRect expected;
    } cases[] = {
        {1, 4, {6, 20, 56, 40}},      // left
        {1, 15, {0, 20, 50, 40}},     // left past the edge: flush
        {2, 4, {14, 20, 64, 40}},     // right
        {2, 50, {50, 20, 100, 40}},   // right past the edge of 100
        {3, 5, {10, 15, 60, 35}},     // up
        {3, 25, {10, 0, 60, 20}},     // up past the top
        {4, 70, {10, 60, 60, 80}},    // down past the bottom of 80
        {0, 5, {10, 20, 60, 40}},     // another key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction * 100 + c.step);
        const TLayerRect n = NudgeRect(r, c.direction, c.step, 100, 80);
        ExpectRect(n, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom);
    }
}

TEST(TextPlacementTest, RecordedRectangleKeepsDistanceToTheNearerEdge)
{
    // Recorded in the lower right corner of 4000 x 3000, replayed on 2000 x 1500.
    const double k = RecordedTextScale(4000, 3000, 2000, 1500);
    EXPECT_DOUBLE_EQ(k, 0.5);
    const TLayerRect lowerRight{3000, 2500, 3800, 2900};
    ExpectRect(ScaleRecordedTextRect(lowerRight, 4000, 3000, 2000, 1500, k), 1500, 1250, 1900, 1450);
    // Upper left: the distance to the top and left edges scales.
    ExpectRect(ScaleRecordedTextRect({200, 100, 600, 300}, 4000, 3000, 2000, 1500, k), 100, 50, 300, 150);
    // Another aspect: the smaller ratio wins, the right edge keeps its scaled distance.
    const double k2 = RecordedTextScale(400, 300, 800, 300);
    EXPECT_DOUBLE_EQ(k2, 1.0);
    ExpectRect(ScaleRecordedTextRect({300, 10, 380, 50}, 400, 300, 800, 300, k2), 700, 10, 780, 50);
    // A damaged recorded size leaves the scale at 1.
    EXPECT_DOUBLE_EQ(RecordedTextScale(0, 300, 800, 300), 1.0);
}

TEST(TextPlacementTest, RectanglesFromAMacroAreBroughtIntoThePicture)
{
    const double W = 200, H = 100;
    // Inside: kept.
    ExpectRect(BringRectIntoPicture({10, 10, 50, 30}, W, H), 10, 10, 50, 30);
    // Reversed edges are ordered.
    ExpectRect(BringRectIntoPicture({50, 30, 10, 10}, W, H), 10, 10, 50, 30);
    const TLayerRect cases[] = {{-5000, -5000, -4000, -4900}, {150, 50, 900, 400}, {0, 0, 200, 100},
                                {NAN, 0, 10, 10}, {1e300, 0, 1e301, 5}};
    for (const TLayerRect& c : cases) {
        const TLayerRect r = BringRectIntoPicture(c, W, H);
        EXPECT_TRUE(IsValidNewLocationNotEquil(r, W, H)) << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom;
    }
    // Larger than the picture: proportions kept.
    const TLayerRect big = BringRectIntoPicture({-100, -100, 500, 200}, W, H);
    EXPECT_NEAR(big.Width() / big.Height(), 2.0, 1e-9);
}

}  // namespace

#include "text/panel/DrawTextToRect.h"

namespace {

TEST(DrawTextToRectTest, CaptionPositionInItsCell)
{
    // Cell [10, 110) x [20, 51), text 30 x 10.
    EXPECT_EQ(TextToRectOrigin(10, 20, 110, 51, 0, 30, 10), QPoint(14, 30));  // 20 + 21 / 2
    EXPECT_EQ(TextToRectOrigin(10, 20, 110, 51, 1, 30, 10), QPoint(76, 30));
    EXPECT_EQ(TextToRectOrigin(10, 20, 110, 51, 2, 30, 10), QPoint(45, 30));
    EXPECT_EQ(TextToRectOrigin(10, 20, 110, 51, 7, 30, 10), QPoint(14, 30));
    // Wider than the cell: halves round towards zero.
    EXPECT_EQ(TextToRectOrigin(0, 0, 10, 5, 2, 15, 8), QPoint(-2, -1));
}

}  // namespace
