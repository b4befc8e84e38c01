#pragma once

#include "platform/gr32/TBitmap32.h"

// Lays the previous picture over the current one at the given strength (0
// leaves the current picture, 255 brings the previous one back); 127, about
// half, softens the last step. Both pictures have the same size.
void FadeTowards(TBitmap32& current, const TBitmap32& previous, uint8_t strength = 127);
