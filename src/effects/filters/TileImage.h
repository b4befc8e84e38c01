#pragma once

#include "platform/gr32/TBitmap32.h"

// Covers target with copies of tile laid from the top-left corner at
// (i * tile width, j * tile height), columns outer; the last column and row
// are cut by the target's edges. Pixels are copied as they are (alpha too).
// An empty tile or target changes nothing. Used by the pencil drawing, the
// blur-background dialog, the one-click effects and the backgrounds.
void TileImageBT(const TBitmap32& tile, TBitmap32& target);
