#pragma once

#include "platform/gr32/TBitmap32.h"

// Replaces the bitmap by a tiling of a square copy of itself shrunk to
// S = min(Size, width div 2, height div 2) pixels a side, laid from the
// top-left corner and cut at the right and bottom edges. When S would be 0
// or less the bitmap is left unchanged.
void TileShrunkCopy(TBitmap32& Bitmap, int Size);
