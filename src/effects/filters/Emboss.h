#pragma once

// Relief from a distant light: the surface normal of each pixel comes from
// one colour channel of its 3 x 3 neighbourhood. Emboss mode gives a grey
// relief; bump-map mode shades the picture's own colours by it. Also the
// random pixel spread of the spray effect.

#include "effects/filters/Noise.h"
#include "platform/gr32/TBitmap32.h"

enum class TFunctionMode { fmBumpmap, fmEmboss };
enum class TColorChannel { ccRed, ccGreen, ccBlue, ccIntensity };

// Red, green and blue all (61 R + 174 G + 21 B) >> 8; alpha kept.
TColor32 IntensityGray(TColor32 c);

class TEmbossFilter {
public:
    // Light vector scaled to 255.9, the normals' z and the flat shade; set by PrepareLight.
    double FLx = 0, FLy = 0, FLz = 0;
    double FNz = 0, FNz2 = 0, FNzLz = 0, Fbg = 0;

    double FAzimuth = 30;    // degrees, in the picture plane
    double FElevation = 45;  // degrees above the plane
    int FDepth = 20;         // used as an unsigned 16-bit value; 0 changes nothing
    TFunctionMode FEmbossP = TFunctionMode::fmEmboss;
    bool FPreview = true;    // kept for callers; not read
    TColorChannel FChannel = TColorChannel::ccRed;

    void PrepareLight(int depth, double azimuth, double elevation);
    // Filters Dest in place, row-parallel. Pictures of fewer than 3 rows or
    // columns stay unchanged. A flat area becomes round(FLz) (181 with the
    // defaults); the first and last columns turn grey by intensity in emboss
    // mode and keep their colour in bump-map mode.
    void Emboss(TBitmap32& Dest);
    TBitmap32& EmbossFunction(TBitmap32& Dest)
    {
        Emboss(Dest);
        return Dest;
    }
};

// Swaps every pixel, in row-major order, with a random one within Radius
// (both offsets drawn for every pixel, Random(2 Radius + 1) - Radius, x first),
// when the target lies strictly inside the bounds 0 < tx < W, 0 < ty < H. A
// negative radius counts as 0. The result is a permutation of the pixels.
void SpreadPixels(TBitmap32& Bitmap, int Radius, TNoiseRandom& rng);
