#pragma once

#include "platform/gr32/TBitmap32.h"

// Moves every pixel by an offset chosen by the blue byte v of the map pixel
// at the same place: (round(-Amplitude sin(v / Period)), round(Amplitude
// cos(v / Period))). Dst at (x, y) takes the colour bytes of Src at the moved
// place when that lies inside Src, else keeps its own; Dst's alpha is kept.
// Period below 10 counts as 10, Amplitude below 5 as 5. Src and Dst may be
// the same bitmap: rows then run top to bottom and pixels left to right, and
// a read sees earlier writes. Only places inside all three bitmaps are
// visited.
void DisplaceByMap(const TBitmap32& Src, const TBitmap32& Map, TBitmap32& Dst, double Amplitude, double Period);
