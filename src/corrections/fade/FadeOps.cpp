#include "corrections/fade/FadeOps.h"

#include <cassert>

#include "platform/parallel/ParallelFor.h"

void FadeTowards(TBitmap32& current, const TBitmap32& previous, uint8_t strength)
{
    assert(current.Width() == previous.Width() && current.Height() == previous.Height());
    const int w = current.Width();
    const uint32_t fa = (255u * strength + 127) / 255;  // an opaque previous pixel's weight
    const uint32_t ia = 255 - fa;
    // The current picture is shared with the history: it is made its own
    // here, on every thread, not by the first band while the others wait.
    TColor32* const cBits = current.Bits();
    qv::ParallelFor(current.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* p = previous.ScanLine(y);
            TColor32* c = cBits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                // The history's pictures are opaque: a plain mix of the two,
                // rounded to nearest ((t + (t >> 8)) >> 8 is t / 255 for t + 128).
                const TColor32 a = p[x], b = c[x];
                const auto mix = [fa, ia](uint32_t u, uint32_t v) {
                    const uint32_t t = u * fa + v * ia + 128;
                    return (t + (t >> 8)) >> 8;
                };
                const uint32_t r = mix((a >> 16) & 0xFF, (b >> 16) & 0xFF);
                const uint32_t g = mix((a >> 8) & 0xFF, (b >> 8) & 0xFF);
                const uint32_t bl = mix(a & 0xFF, b & 0xFF);
                c[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
            }
        }
    });
}
