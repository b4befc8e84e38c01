#pragma once

// Bilinear mixing of four pixels of a picture with transparency: every
// colour counts by its pixel's alpha, so a transparent neighbour lends no
// colour to an edge (a layer drawn over another gets no dark or grey
// fringe). The samplers use it where the four alphas differ; equal alphas
// mix as before.

#include <algorithm>
#include <cstdint>

#include "platform/gr32/TBitmap32.h"

// True when the four pixels' alphas differ (only then the weighted mix
// differs from a mix of each channel on its own).
inline bool AlphasDiffer(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11)
{
    const uint32_t a = c00 >> 24;
    return (c10 >> 24) != a || (c01 >> 24) != a || (c11 >> 24) != a;
}

// wx, wy: the weights of the second column and row in 256ths. The alpha is
// the plain bilinear mix of the alphas (rounded), the colour the
// alpha-weighted mix of the colours; a transparent result is 0.
inline TColor32 BilinearAlphaWeighted(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11, uint32_t wx,
                                      uint32_t wy)
{
    const uint64_t w00 = uint64_t((256 - wx) * (256 - wy)) * (c00 >> 24);
    const uint64_t w10 = uint64_t(wx * (256 - wy)) * (c10 >> 24);
    const uint64_t w01 = uint64_t((256 - wx) * wy) * (c01 >> 24);
    const uint64_t w11 = uint64_t(wx * wy) * (c11 >> 24);
    const uint64_t sum = w00 + w10 + w01 + w11;  // alpha in 65536ths
    const uint32_t alpha = uint32_t(std::min<uint64_t>(255, (sum + 32768) >> 16));
    if (alpha == 0)
        return 0;
    TColor32 out = TColor32(alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint64_t v = w00 * ((c00 >> shift) & 0xFF) + w10 * ((c10 >> shift) & 0xFF) +
                           w01 * ((c01 >> shift) & 0xFF) + w11 * ((c11 >> shift) & 0xFF);
        out |= TColor32(std::min<uint64_t>(255, (v + sum / 2) / sum)) << shift;
    }
    return out;
}
