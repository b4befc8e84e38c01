#pragma once

#include "platform/gr32/TBitmap32.h"

// Exact quarter turns in place: width and height swap for 90 and 270.
void Rotate90(TBitmap32& Bitmap);   // clockwise
void Rotate180(TBitmap32& Bitmap);
void Rotate270(TBitmap32& Bitmap);  // counter-clockwise
// A fixed turn: 180 and 270 (counter-clockwise quarter) turn by that much,
// any other value turns 90 degrees clockwise.
void RotateFixed(TBitmap32& bitmap, int angle);
// RotateFixed, and from the same reads what ReduceBitmapBox(turned picture,
// factor) gives, for the view to show the result without reading the whole
// picture again. `reduced` is left empty where that cannot be had on the way
// (a half turn, sides the factor does not divide).
void RotateFixedReducing(TBitmap32& bitmap, int angle, int factor, TBitmap32& reduced);

// Mirrors in place: columns left to right, or rows top to bottom.
void FlipHorizontal(TBitmap32& bitmap);
void FlipVertical(TBitmap32& bitmap);
