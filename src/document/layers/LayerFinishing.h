#pragma once

// Small picture steps of the picture layers that the shared bitmap routines
// do not offer yet: mirrors, and the soft shadow and picture border the
// layer finishing needs. The layer calls the last two through
// LayerFinishers() so that shared routines can take their place.

#include <functional>

#include "platform/gr32/TBitmap32.h"

void FlipHorz32(TBitmap32& bmp);  // left to right
void FlipVert32(TBitmap32& bmp);  // top to bottom

// The picture grows to hold a shadow of its non-transparent area cast right
// and down by offset pixels in colour, blurred by a Gaussian of the given
// radius (sigma = radius / 2); the picture is drawn over it. Offset 0 does
// nothing. The canvas grows by offset + radius on the right and bottom and
// by max(0, radius - offset) on the left and top.
void CastLayerShadow(TBitmap32& bmp, TColor32 colour, int offset, int radius);

// A border of the pattern around the picture, size percent of the mean
// side: the pattern stretched to a square of the margin and tiled along
// each edge facing outward, mitred at the corners. Nothing for an empty
// pattern or a margin below one pixel.
void FramePictureWithPattern(TBitmap32& bmp, const TBitmap32& pattern, float size);

struct TLayerFinishers {
    std::function<void(TBitmap32&, const TBitmap32& pattern, float size)> PictureBorder = FramePictureWithPattern;
    std::function<void(TBitmap32&, TColor32 colour, int offset, int radius)> SoftShadow = CastLayerShadow;
};
TLayerFinishers& LayerFinishers();
