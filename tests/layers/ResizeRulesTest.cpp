/*
 * Checks the resize and move rules for a layer rectangle by calling ResizeRect, ResolveResizeModes
 * and the location predicates directly, with no window. The four mode helpers build the flag sets,
 * and one table runs each of its drags through ResizeRect on the same picture size. Separate tests
 * follow for a two-sided cut, the second pair of picture sizes, the reported flag and the choice
 * of modes from a context. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "document/layers/ResizeRules.h"

namespace {

// The flags stand in the order Proportional, FreeCrop, Clamped. Card() differs from this set only
// in the last one, which is why its drags may leave the picture.
TResizeModes Proportional() { return {true, false, true}; }
TResizeModes FreeCrop() { return {false, true, true}; }
TResizeModes Card() { return {true, false, false}; }
TResizeModes Plain() { return {false, false, true}; }

// Proportional results come out of divisions, so edges are compared with a small tolerance. The
// fourth edge is named rr because r is already the rectangle.
void ExpectRect(const TLayerRect& r, double l, double t, double rr, double b)
{
    EXPECT_NEAR(r.Left, l, 1e-9);
    EXPECT_NEAR(r.Top, t, 1e-9);
    EXPECT_NEAR(r.Right, rr, 1e-9);
    EXPECT_NEAR(r.Bottom, b, 1e-9);
}

// One drag with its outcome. The tag expected is 1 in the resize rows and 0 in the move rows,
// whatever the modes.
struct Case {
    const char* what;
    TLayerRect old, proposed;
    TDragState state;
    TResizeModes modes;
    TLayerRect expected;
    int tag;
};

TEST(ResizeRules, TableOfDrags)
{
    // Picture 1000 x 800 throughout.
    const TLayerRect frame{200, 200, 600, 500};  // 400 x 300
    // In the proportional rows the frame's ratio is 300/400 = 0.75. A side drag grows the other
    // axis about the frame's middle: left edge at 0 gives width 600, height 450, so 350 ± 225 =
    // 125..575. A corner drag fixes the opposite corner instead. In the row that clamps x then y,
    // width 600 asks for height 450 and a top of -50; cutting the height to 400 brings the width
    // back to 533.33.
    const Case cases[] = {
        {"proportional left edge to 200 wide gives 150 high centred", frame, {400, 200, 600, 500},
         TDragState::SizeL, Proportional(), {400, 275, 600, 425}, 1},
        {"proportional left edge past the border stops at 0", frame, {-100, 200, 600, 500}, TDragState::SizeL,
         Proportional(), {0, 125, 600, 575}, 1},
        {"proportional right edge", frame, {200, 200, 800, 500}, TDragState::SizeR, Proportional(),
         {200, 125, 800, 575}, 1},
        {"proportional bottom edge keeps h/w centred horizontally", frame, {200, 200, 600, 350}, TDragState::SizeB,
         Proportional(), {300, 200, 500, 350}, 1},
        {"proportional bottom-right corner fixes the top-left", frame, {200, 200, 800, 450}, TDragState::SizeBR,
         Proportional(), {200, 200, 800, 650}, 1},
        {"proportional top-left corner clamps x", frame, {-400, 100, 600, 500}, TDragState::SizeTL,
         Proportional(), {0, 50, 600, 500}, 1},
        {"proportional top-left corner clamps x then y", {200, 100, 600, 400}, {-400, 0, 600, 400},
         TDragState::SizeTL, Proportional(), {600 - 400.0 * 4 / 3, 0, 600, 400}, 1},
        {"free crop: a corner outside clamps both axes", frame, {200, 200, 1200, 900}, TDragState::SizeBR,
         FreeCrop(), {200, 200, 1000, 800}, 1},
        {"free crop: only the dragged edge is clamped", {-10, 200, 600, 500}, {-10, -50, 600, 500},
         TDragState::SizeT, FreeCrop(), {-10, 0, 600, 500}, 1},
        {"card mode keeps the proportion but not the bounds", frame, {-200, 200, 600, 500}, TDragState::SizeL,
         Card(), {-200, 50, 600, 650}, 1},
        {"plain mode leaves a resize as proposed", frame, {-200, 200, 600, 900}, TDragState::SizeBL, Plain(),
         {-200, 200, 600, 900}, 1},
        {"move against the right border stops with the size kept", frame, {700, 200, 1100, 500},
         TDragState::Move, FreeCrop(), {600, 200, 1000, 500}, 0},
        {"move up-left past the corner", frame, {-50, -30, 350, 270}, TDragState::Move, Proportional(),
         {0, 0, 400, 300}, 0},
        {"move down only clamps the vertical axis", frame, {200, 600, 600, 900}, TDragState::Move, Proportional(),
         {200, 500, 600, 800}, 0},
        {"a zero move only pulls back horizontally", {900, -40, 1300, 260}, {900, -40, 1300, 260},
         TDragState::Move, FreeCrop(), {600, -40, 1000, 260}, 0},
        {"card mode move keeps the size but not the bounds", frame, {900, 200, 1300, 500}, TDragState::Move,
         Card(), {900, 200, 1300, 500}, 0},
        {"plain mode leaves a move as proposed", frame, {900, 200, 1300, 500}, TDragState::Move, Plain(),
         {900, 200, 1300, 500}, 0},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source lines, so the trace names the drag that went wrong.
        SCOPED_TRACE(c.what);
        const TResizeResult r = ResizeRect(c.old, c.proposed, c.state, c.modes, 1000, 800);
        ExpectRect(r.Rect, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom);
        EXPECT_EQ(r.Tag, c.tag);
    }
}

TEST(ResizeRules, ProportionalEdgeCutSymmetricallyAtTheTop)
{
    // A frame near the top: growing the left edge would push the top above 0.
    const TLayerRect old{400, 20, 600, 170};  // 200 x 150, middle y 95
    // The old middle lies only 95 below the top border, so the tallest frame centred there is 190
    // high.
    const TResizeResult r = ResizeRect(old, {0, 20, 600, 170}, TDragState::SizeL, Proportional(), 1000, 800);
    // New width 600 -> height 450 centred on 95: -130..320; cut about its
    // middle to touch 0: 0..190; the width follows from the fixed right edge.
    ExpectRect(r.Rect, 600 - 600.0 * 190 / 450, 0, 600, 190);
    // The cut has to shrink both sides: 190 high goes with 253.33 wide, which is again 0.75.
    EXPECT_NEAR(r.Rect.Height() / r.Rect.Width(), 150.0 / 200.0, 1e-9);
}

TEST(ResizeRules, FreeCropClampsToTheMainPictureNotTheDialogPicture)
{
    // Two picture sizes are passed. The right edge proposed at 900 stops at 700, so the last pair
    // sets the limit and not the 300 x 300 before it.
    const TResizeResult r =
        ResizeRect({0, 0, 100, 100}, {0, 0, 900, 100}, TDragState::SizeR, FreeCrop(), 300, 300, 700, 700);
    EXPECT_DOUBLE_EQ(r.Rect.Right, 700);
}

TEST(ResizeRules, SizeKeepingMoveIsReported)
{
    // Both moves stay well inside the picture, so the flag depends on the modes and not on whether
    // anything was clamped.
    EXPECT_TRUE(ResizeRect({0, 0, 10, 10}, {5, 5, 15, 15}, TDragState::Move, FreeCrop(), 100, 100).SizeKeepingMove);
    EXPECT_FALSE(ResizeRect({0, 0, 10, 10}, {5, 5, 15, 15}, TDragState::Move, Plain(), 100, 100).SizeKeepingMove);
}

TEST(ResizeRules, ModeResolver)
{
    TResizeContext c;
    TResizeModes m = ResolveResizeModes(c);
    EXPECT_FALSE(m.Proportional);
    EXPECT_FALSE(m.FreeCrop);
    EXPECT_TRUE(m.Clamped);

    // The same context is reused and only the preset changes, which shows that the two crop modes
    // replace each other.
    c.CropButtonDown = true;
    c.Preset = TResizeContext::CropPreset::Proportional;
    EXPECT_TRUE(ResolveResizeModes(c).Proportional);
    c.Preset = TResizeContext::CropPreset::Free;
    m = ResolveResizeModes(c);
    EXPECT_FALSE(m.Proportional);
    EXPECT_TRUE(m.FreeCrop);

    // Each further source of proportional mode gets a fresh context, so a flag set earlier cannot
    // be what turns it on.
    TResizeContext card;
    card.CardMaking = true;
    m = ResolveResizeModes(card);
    EXPECT_TRUE(m.Proportional);
    EXPECT_FALSE(m.Clamped);

    TResizeContext text;
    text.TextPlacing = true;
    EXPECT_TRUE(ResolveResizeModes(text).Proportional);
    TResizeContext wm;
    wm.WatermarkRubberband = true;
    EXPECT_TRUE(ResolveResizeModes(wm).Proportional);

    // The text-style dialog decides alone, and always clamps.
    TResizeContext style;
    style.TextStyleDialog = true;
    // Card making alone would give proportional and unclamped. Setting it here proves that it is
    // ignored while the text-style dialog is on.
    style.CardMaking = true;
    m = ResolveResizeModes(style);
    EXPECT_FALSE(m.Proportional);
    EXPECT_TRUE(m.FreeCrop);
    EXPECT_TRUE(m.Clamped);
    style.TextStyleProportional = true;
    m = ResolveResizeModes(style);
    EXPECT_TRUE(m.Proportional);
    EXPECT_FALSE(m.FreeCrop);
}

TEST(ResizeRules, ValidLocationPredicates)
{
    // A rectangle that fills the picture exactly separates the two predicates: the first accepts
    // touching edges, the second wants a gap on the sides.
    const TLayerRect touching{0, 0, 100, 50};
    EXPECT_TRUE(IsValidNewLocation(touching, 100, 50));
    EXPECT_FALSE(IsValidNewLocationNotEquil(touching, 100, 50));
    const TLayerRect inside{1, 1, 99, 49};
    EXPECT_TRUE(IsValidNewLocationNotEquil(inside, 100, 50));
    // Each rejected rectangle breaks one rule: left below 0, right (10) less than left (20),
    // bottom (60) past the height of 50.
    EXPECT_FALSE(IsValidNewLocation({-1, 0, 10, 10}, 100, 50));
    EXPECT_FALSE(IsValidNewLocation({20, 0, 10, 10}, 100, 50));
    EXPECT_FALSE(IsValidNewLocation({0, 0, 10, 60}, 100, 50));
}

}  // namespace
