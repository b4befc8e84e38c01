#pragma once
// Lens and perspective correction of a whole picture: the routine behind
// the distortion-correction dialog. One call takes the picture's pixels and
// returns the corrected picture, possibly of another size.

#include <cstdint>
#include <vector>

#include "platform/gr32/PixelMemory.h"

// Limits of the integer settings (the angle in whole degrees).
constexpr int kGeometryMin = -100, kGeometryMax = 100;
constexpr int kGeometryAngleMin = -10, kGeometryAngleMax = 10;

// The corrected picture's pixels, in the pixel memory pool.
using TGeometryPixels = std::vector<uint32_t, TPixelAllocator<uint32_t>>;

// bits: W x H 32-bit pixels (0xAARRGGBB), rows top to bottom with no gap.
// Fills newW and newH with the result's size (always at least 1 x 1) and
// returns newW x newH pixels in the same layout. Settings out of range are
// clamped. Throws std::invalid_argument for a missing picture or a size
// that is not positive, std::length_error when W * H * 4 overflows.
TGeometryPixels geometry(int imageW, int imageH, const uint32_t* bitsData, int* newW, int* newH,
                         int distortion, int vertical, int horizontal, int aspect, float angle, bool flipH,
                         bool flipV, bool constrainCrop);

// Gives back the memory of a result of geometry (it is left empty).
void deleteArray(TGeometryPixels& res);

// The inverse mapping of one output point (centred coordinates u, v in
// pixels, relative to the output's centre) to the source's pixel grid, for
// tests that follow single points.
struct TGeometryMap {
    double cx = 0, cy = 0;    // source centre
    double norm = 1;          // radius the lens and perspective terms are measured in
    double k = 0;             // radial coefficient
    double pv = 0, ph = 0;    // keystone terms
    double fx = 1;            // horizontal stretch
    double cosA = 1, sinA = 0;
    bool flipH = false, flipV = false;

    void Map(double u, double v, double* x, double* y) const;
};
TGeometryMap MakeGeometryMap(int W, int H, int distortion, int vertical, int horizontal, int aspect, float angle,
                             bool flipH, bool flipV);
