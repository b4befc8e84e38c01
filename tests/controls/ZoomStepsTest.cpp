/*
 * Pins the 26 zoom steps from 1 to 1200 and the searches for the nearest, next and previous one.
 * ZoomStepIndexOf also stores its argument in CurrentZoom, so it is called before the checks that
 * take only a position.
 */
#include <gtest/gtest.h>

#include "shell/controls/ZoomSteps.h"

TEST(ZoomSteps, StepValuesClampOutsideTheTable)
{
    const int expected[26] = {1,   2,   5,   10,  20,  30,  40,  50,  60,   70,   80,   90,   100,
                              120, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    for (int i = 1; i <= 26; ++i)
        EXPECT_EQ(ZoomStepValue(i), expected[i - 1]) << i;
    EXPECT_EQ(ZoomStepValue(0), 1);
    EXPECT_EQ(ZoomStepValue(-7), 1);
    EXPECT_EQ(ZoomStepValue(27), 1200);
}

TEST(ZoomSteps, IndexOfNearestStepAndCurrentZoom)
{
    // A zoom halfway between two steps goes to the upper one: 3.5 lies between 2 and 5 and gives
    // step 3. Below 0.5 the answer is 0, which is no step.
    struct Case {
        double zoom;
        int index;
    } cases[] = {
        {100, 13}, {110, 14}, {125, 14}, {1180, 26}, {5000, 26}, {0.3, 0}, {0.5, 1},
        {1, 1},    {3.4, 2},  {3.5, 3},  {134.9, 14}, {135, 15}, {1149, 25}, {1150, 26}, {-4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomStepIndexOf(c.zoom), c.index) << c.zoom;
        EXPECT_DOUBLE_EQ(CurrentZoom, c.zoom);
    }
    // Every step finds itself.
    for (int i = 1; i <= 26; ++i)
        EXPECT_EQ(ZoomStepIndexOf(ZoomStepValue(i)), i);
}

TEST(ZoomSteps, NextAndPreviousFromAnyZoom)
{
    // Both searches are strict: 100 is step 13 and gives 14 and 12. Past either end they stay on
    // the last or first step.
    struct Case {
        double zoom;
        int next;  // first step above the zoom
        int prev;  // last step below it
    } cases[] = {
        {105, 14, 13}, {100, 14, 12}, {0.5, 1, 1}, {1, 2, 1}, {1200, 26, 25},
        {5000, 26, 26}, {1150, 26, 25}, {33, 7, 6},
    };
    for (const Case& c : cases) {
        // The zoom bars' presses lead to the same steps.
        EXPECT_EQ(ZoomStepAbove(c.zoom), ZoomStepValue(c.next)) << c.zoom;
        EXPECT_EQ(ZoomStepBelow(c.zoom), ZoomStepValue(c.prev)) << c.zoom;
        // Called for its side effect: it sets the zoom the two checks below depend on.
        ZoomStepIndexOf(c.zoom);
        for (int pos = 0; pos <= 27; ++pos) {
            EXPECT_EQ(NextZoomStepDiffers(pos), pos != c.next) << c.zoom << " " << pos;
            EXPECT_EQ(PrevZoomStepDiffers(pos), pos != c.prev) << c.zoom << " " << pos;
        }
    }
    // Puts the shared zoom back to 100 instead of leaving the last case's 33.
    ZoomStepIndexOf(100);
}
