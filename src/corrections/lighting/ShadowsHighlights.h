#pragma once

#include <cstdint>

class TBitmap32;

// The lighting correction's seven settings, in their stored order.
struct TParams {
    int32_t Highlights = 0;   // darkening of light areas, 0..200
    int32_t Shadows = 0;      // lightening of dark areas, 0..200
    int32_t Slevels = 0;      // detail kept in the corrected areas, 0..100
    int32_t Hsaturation = 0;  // colour kept in corrected highlights, 0..200 (50 neutral)
    int32_t Ssaturation = 0;  // colour kept in corrected shadows, 0..200 (50 neutral)
    int32_t Compression = 0;  // narrows the tones that count as shadow or highlight, 0..100
    int32_t Radius = 0;       // softness of the brightness mask, 1..200
};
static_assert(sizeof(TParams) == 28);

// The settings of the one-click fixes and of the enhancement catalogue:
// the given highlight and shadow amounts, 50 for the rest, radius 100.
TParams FixedLightingParams(int Highlights, int Shadows);

// The correction with FixedLightingParams(HL, SD), in place.
void CorrectSvet(TBitmap32& Bimas, int HL, int SD);

// The blur radius of the brightness mask: Radius / 100 * 10 + 0.01.
double LightingMaskRadius(const TParams& P);

// Dst ends with Src's size holding the corrected picture; Src is unchanged.
// The brightness mask is a blurred copy of Src: pictures of at least
// 375 x 375 are blurred on a copy whose long side is 250 pixels and
// stretched back with the cubic kernel; smaller ones at full size.
void AdjustShadowsHighlights(const TBitmap32& Src, TBitmap32& Dst, const TParams& P);

// The correction itself. Dst enters holding the blurred mask (Src's size,
// opaque) and leaves holding the result; alpha comes from Src.
void adjust_sh(const TBitmap32& Src, TBitmap32& Dst, const TParams& P);
