#pragma once

#include "platform/gr32/TBitmap32.h"

// One four-point averaging pass in place: every colour byte becomes the mean
// (shr 2) of the four corners Offset rows up or down and Offset columns left
// or right. Rows run top to bottom and pixels left to right, and reads see
// what the pass already wrote. Where a corner's row or column would fall
// outside the picture the pixel's own row or column is used (the mirrored
// row H - y or column W - x would bring the far side of the photo into its
// border). Alpha is kept; Offset <= 0
// does nothing.
void BlurBitmapPass(TBitmap32& Bitmap, int Offset);

// Count + 1 passes with offset 3; nothing when Count is negative.
void BlurBitmapPasses(TBitmap32& Bitmap, int Count);
