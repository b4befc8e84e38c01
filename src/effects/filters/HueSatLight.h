#pragma once

#include "platform/gr32/TBitmap32.h"

// Recolours Src into Dst through hue, saturation and lightness, all in
// integer arithmetic. Hue is a shift in degrees (-180..180), Saturation and
// Lightness run -255..255; values outside are clamped. Dst takes Src's size;
// Src and Dst may be the same bitmap. Alpha is kept.
// All three amounts 0 is close to, but not exactly, an identity: the integer
// conversion moves some colours by a step (pure red becomes 254, 0, 0).
void AdjustHueSatLight32(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness);
