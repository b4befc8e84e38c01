#pragma once

// The rectangle arithmetic of the text tool, in picture pixels: where a new
// text appears, how a rendered text is shrunk back into the picture, the
// correction that fits the text to its backing, arrow-key moves, and how a
// recorded text is placed on a picture of another size. Pure functions.

#include "platform/gr32/TLayers.h"

// The first rectangle of a new text: its left edge on the vertical centre
// line, as wide as the rounded font height, the font height high and
// centred vertically.
TLayerRect FirstTextLocation(double W, double H, double fontHeight);

// The same rectangle moved so that its centre is (cx, cy).
TLayerRect CentredAt(const TLayerRect& r, double cx, double cy);

// Shrinks the rectangle about its centre, 1 % of its width a step with its
// proportions kept, until it lies strictly inside a W x H picture; at most
// maxSteps steps, so a rectangle whose centre is outside stops shrinking.
TLayerRect ShrinkIntoPicture(const TLayerRect& r, double W, double H, int maxSteps = 99);

// The square about the rectangle's centre whose side is its larger side.
TLayerRect SquareAround(const TLayerRect& r);

// The text rectangle that fits the current backing: with the backing on and
// its size differing from the square around the starting rectangle, the
// text scaled about its centre by 1/e, e the larger of the backing's width
// and height over the square's; else the text rectangle unchanged.
TLayerRect CorrectTextLocation(bool backingOn, const TLayerRect& backing, const TLayerRect& text,
                               const TLayerRect& actual);

// All four edges equal.
bool IsIdentLocations(const TLayerRect& a, const TLayerRect& b);

// Arrow-key moves: 1 left, 2 right, 3 up, 4 down by `step`, never past the
// picture's edges (a move that would cross one puts the rectangle flush
// against it); any other direction leaves the rectangle as it is.
TLayerRect NudgeRect(const TLayerRect& r, int direction, int step, double W, double H);

// The scale of a text recorded on a W0 x H0 picture replayed on a W x H one:
// the smaller of the two ratios.
double RecordedTextScale(double W0, double H0, double W, double H);

// Where a rectangle recorded on a W0 x H0 picture goes on a W x H picture:
// its size times k, and on each axis the distance to the nearer edge of the
// recorded picture times k.
TLayerRect ScaleRecordedTextRect(const TLayerRect& r, double W0, double H0, double W, double H, double k);

// A rectangle read from a macro made usable: edges ordered, non-numbers
// replaced by a small box in the middle, and a rectangle that is not within
// the picture brought into it (its centre moved inside, then shrunk to fit
// with its proportions kept).
TLayerRect BringRectIntoPicture(const TLayerRect& r, double W, double H);
