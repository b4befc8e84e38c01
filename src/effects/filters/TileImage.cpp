#include "effects/filters/TileImage.h"

#include <algorithm>

#include "platform/parallel/ParallelFor.h"

void TileImageBT(const TBitmap32& tile, TBitmap32& target)
{
    if (tile.Empty() || target.Empty())
        return;
    // The copies never overlap, so laying them row by row gives the same
    // picture as laying them column by column.
    const int tw = tile.Width(), th = tile.Height(), W = target.Width();
    TColor32* const bits = target.Bits();
    qv::ParallelFor(target.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = tile.ScanLine(y % th);
            TColor32* d = bits + size_t(y) * size_t(W);
            for (int x = 0; x < W; x += tw)
                std::copy(s, s + std::min(tw, W - x), d + x);
        }
    });
}
