#include "platform/gr32/QuarterTurns.h"

#include <algorithm>

namespace {
// Blocks keep both the rows read and the rows written in cache.
constexpr int kBlock = 64;

template <bool Clockwise>
void Turn(TBitmap32& bmp)
{
    const int W = bmp.Width(), H = bmp.Height();
    TBitmap32 out;
    out.SetSizeUninitialized(H, W);
    out.SetDrawMode(bmp.DrawMode());
    out.SetMasterAlpha(bmp.MasterAlpha());
    for (int y0 = 0; y0 < H; y0 += kBlock)
        for (int x0 = 0; x0 < W; x0 += kBlock)
            for (int y = y0; y < std::min(H, y0 + kBlock); ++y) {
                const TColor32* s = bmp.ScanLine(y);
                for (int x = x0; x < std::min(W, x0 + kBlock); ++x) {
                    // Clockwise: (x, y) goes to (H - 1 - y, x); else to (y, W - 1 - x).
                    if (Clockwise)
                        out.ScanLine(x)[H - 1 - y] = s[x];
                    else
                        out.ScanLine(W - 1 - x)[y] = s[x];
                }
            }
    bmp = std::move(out);
}
} // namespace

void Rotate90(TBitmap32& Bitmap)
{
    if (!Bitmap.Empty())
        Turn<true>(Bitmap);
}

void Rotate270(TBitmap32& Bitmap)
{
    if (!Bitmap.Empty())
        Turn<false>(Bitmap);
}

void Rotate180(TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return;
    TColor32* p = Bitmap.Bits();
    std::reverse(p, p + Bitmap.PixelCount());
}
