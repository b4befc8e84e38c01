#pragma once

#include <array>
#include <cstdint>

class TBitmap32;

// The one-step tone fixes. All of them work in place and keep every
// pixel's alpha.
namespace TImaBest {

// About half a percent of the pixels: round(W * H / 200 + 0.5), halves to
// even.
int64_t ClipCount(int64_t pixelCount);
struct TStretchLimits {
    int low = 255;
    int high = 0;
};
// low: the first level from the bottom where the running count exceeds e
// (255 when it never does); high: the same from the top (0 when never).
TStretchLimits StretchLimits(const std::array<int64_t, 256>& histogram, int64_t e);

// Stretches red, green and blue each over 0..255 by its own limits; only
// when every channel has high > low, else nothing changes.
void AutoLevels(TBitmap32& bmp);
// Stretches all three channels by one table from the luminance
// (61 R + 174 G + 21 B) >> 8; nothing when its high <= low.
void AutoContrast(TBitmap32& bmp);
TBitmap32& AutoContrastReturnBmp32(TBitmap32& bmp);

}  // namespace TImaBest

// Grey-world white balance with clipping: the means of red, green and blue
// over the pixels with no channel at 250 or more (all pixels when none
// qualify) are brought to their common mean; each channel's gain is kept
// within 0.5..2 and the results clipped to 255.
void AutoWhiteBalance(TBitmap32& bmp);

// Histogram equalisation of the luminance: level L maps to
// round(255 * (cdf(L) - cdf(first used level)) / (N - cdf(first used level))),
// and every channel of a pixel moves by the change its luminance gets
// (clipped). A one-colour picture is left as it is.
void EqualizeHistogram(TBitmap32& bmp);

// Saturation by Amount percent (-100 grey .. 1000): each channel moves away from
// (towards) the pixel's luminance: c' = L + (c - L) * (100 + Amount) / 100,
// rounded half away from zero, clipped.
void AdjustSaturation(TBitmap32& bmp, int Amount);
