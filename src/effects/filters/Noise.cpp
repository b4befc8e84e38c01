/*
 * Adds random noise in place to the colour bytes of a 32-bit picture, with one draw per channel or
 * one draw shared by all three. The caller's generator advances with each draw, so changing their
 * number or order changes the picture a given seed yields.
 */
#include "effects/filters/Noise.h"

namespace {
inline TColor32 AddClamped(TColor32 byte, int v)
{
    const int r = int(byte) + v;
    return TColor32(r < 0 ? 0 : (r > 255 ? 255 : r));
}
} // namespace

void AddChannelNoise(TBitmap32& Bitmap, int Amount, TNoiseRandom& Rng)
{
    // A non-positive amount draws nothing but zeros: leave the picture as is.
    if (Amount <= 0)
        return;
    // Centres the draws around zero: Amount 50 adds -25..24.
    const int half = Amount / 2;
    const size_t count = Bitmap.PixelCount();
    TColor32* p = Bitmap.Bits();
    for (size_t i = 0; i < count; ++i) {
        const TColor32 c = p[i];
        const TColor32 b = AddClamped(c & 0xFF, Rng.Random(Amount) - half);
        const TColor32 g = AddClamped((c >> 8) & 0xFF, Rng.Random(Amount) - half);
        const TColor32 r = AddClamped((c >> 16) & 0xFF, Rng.Random(Amount) - half);
        p[i] = (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void AddGreyNoise(TBitmap32& Bitmap, int Amount, bool Up, TNoiseRandom& Rng)
{
    if (Amount <= 0)
        return;
    // For Amount 50 the added value is 25..74 when Up, else -25..24.
    const int shift = Up ? Amount / 2 : -(Amount / 2);
    const size_t count = Bitmap.PixelCount();
    TColor32* p = Bitmap.Bits();
    for (size_t i = 0; i < count; ++i) {
        const TColor32 c = p[i];
        const int v = Rng.Random(Amount) + shift;
        p[i] = (c & 0xFF000000u) | (AddClamped((c >> 16) & 0xFF, v) << 16) |
               (AddClamped((c >> 8) & 0xFF, v) << 8) | AddClamped(c & 0xFF, v);
    }
}
