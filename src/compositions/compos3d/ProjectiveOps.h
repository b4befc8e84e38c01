#pragma once

// The operations the 3D composition, the 3D reflection and the postcards
// share: the projective warp of a photo onto four corners, the glow margin,
// the soft drop shadow of a layer picture, and a mask's intensity made alpha.
// Plain routines over bitmaps, row-parallel, no widgets.

#include <QPointF>

#include <array>

#include "platform/gr32/TBitmap32.h"

// Corners of a warp target: top-left, top-right, bottom-right, bottom-left.
using TQuadCorners = std::array<QPointF, 4>;

// Rounding of the composition's sizes: to the nearest, halves to even.
int RoundSize(double v);


// Warps the whole of src (the rectangle 0, 0, w, h) onto the quadrilateral
// `corners` of dst: every destination pixel centre is mapped back through
// the inverse projective map, and where it falls inside src the bilinear
// sample is blended over dst by its alpha (times src's master alpha).
// Pixels outside the warped quadrilateral keep their values. A degenerate
// quadrilateral draws nothing.
void ProjectiveWarp(const TBitmap32& src, TBitmap32& dst, const TQuadCorners& corners);

// Draws src with its top-left corner at (x, y) of dst, clipped: copied, or
// blended by alpha and master alpha when src's draw mode is dmBlend. Rows in
// parallel.
void DrawLayerOnto(const TBitmap32& src, TBitmap32& dst, int x, int y);

// Each pixel's alpha becomes the mask's intensity at the same place (the
// mask is stretched to the picture's size when it differs).
void SetAlphaFromMask(TBitmap32& bmp, const TBitmap32& mask);

// The glow margin: round(0.15 w) of opaque white on each side (0.3 w added to
// both the width and the height), then the mask stretched over the whole
// canvas gives the alpha.
int GlowMargin(int width);
void AddGlow(TBitmap32& picture, const TBitmap32& mask);

// The soft drop shadow of a layer picture of w x h: offset d down and right,
// the picture grown by b each way.
struct TShadowSizes {
    int Offset = 0;  // d = round(0.0233 w)
    int Grow = 0;    // b = round(0.0467 w)
};
TShadowSizes CompositionShadowSizes(int width);
// The picture grows to (w + b) x (h + b): under it a black shadow of its own
// alpha, offset by d and blurred (the blur of level 10), over it the picture
// itself at (0, 0).
void AddCompositionShadow(TBitmap32& layer);
