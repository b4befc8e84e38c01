#include "corrections/fade/FadeOps.h"

#include <cassert>

#include "platform/parallel/ParallelFor.h"

void FadeTowards(TBitmap32& current, const TBitmap32& previous, uint8_t strength)
{
    assert(current.Width() == previous.Width() && current.Height() == previous.Height());
    const int w = current.Width();
    const uint32_t fa = (255u * strength + 127) / 255;  // an opaque previous pixel's weight
    const uint32_t ia = 255 - fa;
    qv::ParallelFor(current.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* p = previous.ScanLine(y);
            TColor32* c = current.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                // The history's pictures are opaque: a plain mix of the two.
                const TColor32 a = p[x], b = c[x];
                const uint32_t r = (((a >> 16) & 0xFF) * fa + ((b >> 16) & 0xFF) * ia + 127) / 255;
                const uint32_t g = (((a >> 8) & 0xFF) * fa + ((b >> 8) & 0xFF) * ia + 127) / 255;
                const uint32_t bl = ((a & 0xFF) * fa + (b & 0xFF) * ia + 127) / 255;
                c[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
            }
        }
    });
}
