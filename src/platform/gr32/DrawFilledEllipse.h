#pragma once

#include "platform/gr32/TBitmap32.h"

// Fills an ellipse anti-aliased in the given colour: a polygon of 512 points,
// point i at angle i * 6.28 / 511 (so the last stops just short of the
// first), stored in 16.16 fixed point before it is filled.
void DrawFilledEllipse(TBitmap32& Bitmap, TColor32 Color, double CX, double CY, double RX, double RY);
