#pragma once

#include "platform/gr32/TBitmap32.h"

// Recolours Src into Dst through hue, saturation and lightness, all in
// integer arithmetic. Hue is a shift in degrees (-180..180), Saturation and
// Lightness run -255..255; values outside are clamped. Dst takes Src's size;
// Src and Dst may be the same bitmap. Alpha is kept.
// All three amounts 0 is close to, but not exactly, an identity: the integer
// conversion moves some colours by a step (pure red becomes 254, 0, 0).
void AdjustHueSatLight32(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness);

// The number of pixels the routine works on at once: 16 where the processor
// has the 512-bit vector instructions, else 8. Setting 8 makes it use the
// narrower kernel anyway (so both can be checked on one machine); a width the
// processor lacks is ignored.
int HueSatLightLanes();
void SetHueSatLightLanes(int lanes);

// Makes the eight-lane kernel take the plain vector code that processors
// without AVX2 run, so that path can be checked on any machine.
void SetHueSatLightPortable(bool portable);
