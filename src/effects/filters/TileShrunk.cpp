/*
 * Makes a shrunken square copy of the picture first, then overwrites the picture with repeats of
 * it in parallel row bands, so no pixel is read from an area that is already being overwritten.
 */
#include "effects/filters/TileShrunk.h"

#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

#include <algorithm>
#include <cstring>

void TileShrunkCopy(TBitmap32& Bitmap, int Size)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    // Halving both sides guarantees at least two copies each way: 100 x 60 with Size 50 gives S =
    // 30, so a row holds three whole copies and a 10-pixel remainder.
    const int S = std::min({Size, W / 2, H / 2});
    if (S <= 0)
        return;
    // A plain stretch drops whole rows and columns: nearest neighbour.
    TBitmap32 tile;
    ResizeBitmap32(Bitmap, tile, S, S, TNearestResampler());
    TColor32* bits = Bitmap.Bits();  // made unique before the threads start
    const TColor32* const tileBits = tile.ConstBits();
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* t = tileBits + size_t(y % S) * size_t(S);
            TColor32* row = bits + size_t(y) * size_t(W);
            for (int x = 0; x < W; x += S)
                std::memcpy(row + x, t, sizeof(TColor32) * size_t(std::min(S, W - x)));
        }
    });
}
