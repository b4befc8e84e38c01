#include "effects/filters/BlurPasses.h"

#include <algorithm>

#include "platform/parallel/ParallelFor.h"

namespace {

// Mean of four pixels per colour byte, two channels per 32-bit lane pair:
// the sums of four bytes need 10 bits, so blue/red and green share a word.
inline TColor32 Mean4(TColor32 a, TColor32 b, TColor32 c, TColor32 d, TColor32 keepAlpha)
{
    const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
    const uint32_t g = (a & 0x0000FF00u) + (b & 0x0000FF00u) + (c & 0x0000FF00u) + (d & 0x0000FF00u);
    return (keepAlpha & 0xFF000000u) | ((rb >> 2) & 0x00FF00FFu) | ((g >> 2) & 0x0000FF00u);
}

} // namespace

void BlurBitmapPass(TBitmap32& Bitmap, int Offset)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    // An offset past both sides reads only the pixel itself, as the longest
    // side does; the limit keeps y + d and x + d from overflowing.
    const int d = std::min(Offset, std::max(W, H));
    if (d <= 0 || W <= 0 || H <= 0)
        return;
    // A row reads only the rows Offset above and below it (or itself at the
    // borders), so the rows of one remainder of y mod Offset form a chain
    // that never touches another: the chains run on the worker threads, each
    // in the order of one thread.
    TColor32* bits = Bitmap.BitsKeepingAlpha();  // made unique before the threads start
    auto line = [&](int y) { return bits + size_t(y) * size_t(W); };
    qv::ParallelFor(std::min(d, H), [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r)
    for (int y = r; y < H; y += d) {
        const TColor32* up = line(y - d >= 0 ? y - d : y);
        const TColor32* lo = line(y + d < H ? y + d : y);
        TColor32* row = line(y);
        // Left edge: the left column falls back to x itself.
        const int leftEnd = d < W ? d : W;
        int x = 0;
        for (; x < leftEnd; ++x) {
            const int r = x + d < W ? x + d : x;
            row[x] = Mean4(up[x], lo[x], up[r], lo[r], row[x]);
        }
        // Interior: both columns inside. The reads may alias this row only
        // at the top or bottom border, where the scalar order still holds.
        const int interiorEnd = W - d;
        for (; x < interiorEnd; ++x)
            row[x] = Mean4(up[x - d], lo[x - d], up[x + d], lo[x + d], row[x]);
        // Right edge: the right column falls back to x itself.
        for (; x < W; ++x) {
            const int l = x - d >= 0 ? x - d : x;
            row[x] = Mean4(up[l], lo[l], up[x], lo[x], row[x]);
        }
    }
    }, 1);
}

void BlurBitmapPasses(TBitmap32& Bitmap, int Count)
{
    for (int i = 0; i <= Count; ++i)
        BlurBitmapPass(Bitmap, 3);
}
