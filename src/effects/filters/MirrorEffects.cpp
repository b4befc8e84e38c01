/*
 * Builds mirrored, turned and four-part pictures in place on a TBitmap32. Both effects halve the
 * size to hw and hh, copy the picture where its old pixels are still needed, and lay pieces back
 * through StretchCopyNearest, which does the clipping. The copy matters because rows are handled
 * in parallel with no fixed order, so reading and writing one bitmap could pick up pixels already
 * replaced.
 */
#include "effects/filters/MirrorEffects.h"

#include <algorithm>
#include <cmath>

#include "corrections/filters/FilterOps.h"
#include "effects/filters/EffectSupport.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/parallel/ParallelFor.h"

void StretchCopyNearest(const TBitmap32& src, int sx, int sy, int sw, int sh, TBitmap32& dst, int dx, int dy, int dw,
                        int dh)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || src.Empty() || dst.Empty())
        return;
    // Clipping to dst first keeps x - dx and y - dy at zero or more, so the divisions below round
    // down.
    const int x0 = std::max(0, dx), x1 = std::min(dst.Width(), dx + dw);
    const int y0 = std::max(0, dy), y1 = std::min(dst.Height(), dy + dh);
    if (x0 >= x1 || y0 >= y1)
        return;
    TColor32* const bits = dst.Bits();
    const int dwid = dst.Width();
    qv::ParallelFor(y1 - y0, [&](int a, int b) {
        for (int y = y0 + a; y < y0 + b; ++y) {
            // The product is taken in 64 bits so large sizes cannot overflow. Halving 100 rows (sh
            // 100, dh 50) reads rows 0, 2, 4 and so on.
            const int ys = sy + int(int64_t(y - dy) * sh / dh);
            if (ys < 0 || ys >= src.Height())
                continue;
            const TColor32* s = src.ScanLine(ys);
            TColor32* d = bits + size_t(y) * size_t(dwid);
            for (int x = x0; x < x1; ++x) {
                const int xs = sx + int(int64_t(x - dx) * sw / dw);
                // A column that maps outside src leaves the pixel already in dst.
                if (xs >= 0 && xs < src.Width())
                    d[x] = s[xs];
            }
        }
    });
}

namespace {
// Calls Done when the routine returns, whichever way.
struct TDoneOnExit {
    const TEffectProgress* progress;
    ~TDoneOnExit()
    {
        if (progress && progress->Done)
            progress->Done();
    }
};
}  // namespace

QSize ArtRotate(TBitmap32& bitmap, const TArtRotateParams& p, const TEffectProgress& progress)
{
    // Set up before the empty check, so Done is called on that return too. The object keeps a
    // pointer, so progress must outlive it.
    const TDoneOnExit done{p.small ? nullptr : &progress};
    const int W = bitmap.Width(), H = bitmap.Height();
    if (bitmap.Empty())
        return {W, H};
    const int hw = RoundHalfEven(W / 2.0), hh = RoundHalfEven(H / 2.0);
    switch (p.mode) {
    case 0: {
        TBitmap32 flipped(bitmap);
        FlipHorizontal(flipped);
        // Both rectangles have the same size, so this is a plain copy clipped at the right edge.
        // With W = 100, column 50 takes original column 49 and column 99 takes column 0. For W =
        // 1, hw is 0 and the negative width makes the call return.
        StretchCopyNearest(flipped, hw, 0, 2 * hw - 1, 2 * hh - 1, bitmap, hw, 0, 2 * hw - 1, 2 * hh - 1);
        break;
    }
    case 1: {
        TBitmap32 flipped(bitmap);
        FlipHorizontal(flipped);
        StretchCopyNearest(flipped, 0, 0, hw, 2 * hh - 1, bitmap, 0, 0, hw, 2 * hh - 1);
        break;
    }
    case 2: Rotate180(bitmap); break;
    case 3: FlipVertical(bitmap); break;
    case 4: FlipHorizontal(bitmap); break;
    case 5: Rotate270(bitmap); break;
    case 6: Rotate90(bitmap); break;
    case 7: {
        TBitmap32 flipped(bitmap);
        FlipVertical(flipped);
        StretchCopyNearest(flipped, 0, 0, 2 * hw, hh, bitmap, 0, 0, 2 * hw - 1, hh);
        break;
    }
    default: break;
    }
    return {bitmap.Width(), bitmap.Height()};
}

TQuarterHues FourColorsHues(int mode)
{
    static constexpr int kHues[8][4] = {{80, 120, 180, 250}, {20, 70, 120, 170}, {10, 80, 160, 240}, {150, 100, 50, 1},
                                        {217, 35, 156, 198}, {17, 135, 56, 98}, {217, 15, 256, 132}, {120, 150, 26, 200}};
    if (mode < 4 || mode > 11)
        return {{0, 0, 0, 0}};
    return {{kHues[mode - 4][0], kHues[mode - 4][1], kHues[mode - 4][2], kHues[mode - 4][3]}};
}

QSize FourColors(TBitmap32& bitmap, const TFourColorsParams& p, const TEffectProgress& progress)
{
    const TDoneOnExit done{p.small ? nullptr : &progress};
    // Counts quarters laid by shrinkInto: modes 0 to 3 stop at 2 of 4, the tinted modes reach 4.
    int laid = 0;
    auto step = [&] {
        if (!p.small && progress.Step)
            progress.Step(++laid, 4);
    };
    const int W = bitmap.Width(), H = bitmap.Height();
    if (bitmap.Empty() || p.mode < 0 || p.mode > 11)
        return {W, H};
    const int hw = RoundHalfEven(W / 2.0), hh = RoundHalfEven(H / 2.0);
    if (hw <= 0 || hh <= 0)
        return {W, H};
    TBitmap32 work(bitmap);
    // The whole working copy shrunk into the quarter at (qx, qy).
    auto shrinkInto = [&](int qx, int qy) {
        StretchCopyNearest(work, 0, 0, 2 * hw, 2 * hh, bitmap, qx, qy, hw, hh);
        step();
    };
    switch (p.mode) {
    case 0:
    case 1: {
        // Flipping first puts the mirror image on the left; the second flip then restores the
        // photo for the right.
        if (p.mode == 1)
            FlipHorizontal(work);
        shrinkInto(0, 0);
        FlipHorizontal(work);
        shrinkInto(hw, 0);
        // Keep the top-left 2 hw x hh, black where the photo does not reach.
        TBitmap32 cropped(2 * hw, hh);
        // With W = 103, hw is 52 and the result is 104 wide, so column 103 has no source pixel and
        // stays black.
        cropped.Clear(clBlack32);
        StretchCopyNearest(bitmap, 0, 0, 2 * hw, hh, cropped, 0, 0, 2 * hw, hh);
        cropped.SetDrawMode(bitmap.DrawMode());
        bitmap = std::move(cropped);
        break;
    }
    case 2:
    case 3: {
        if (p.mode == 2)
            FlipHorizontal(work);
        shrinkInto(0, 0);
        FlipHorizontal(work);
        shrinkInto(hw, 0);
        // Taken after both top quarters are laid, so its flip carries them to the bottom: with H =
        // 100, row 50 repeats row 49.
        TBitmap32 below(bitmap);
        FlipVertical(below);
        StretchCopyNearest(below, 0, hh, 2 * hw - 1, hh, bitmap, 0, hh, 2 * hw - 1, hh);
        break;
    }
    default: {
        const TQuarterHues q = FourColorsHues(p.mode);
        static constexpr double kLum[4] = {1.0, 1.2, 1.0, 1.5};
        const int qx[4] = {0, hw, 0, hw}, qy[4] = {0, 0, hh, hh};
        for (int i = 0; i < 4; ++i) {
            // The tint is applied to work itself, so each quarter starts from the previous
            // quarter's colours and the order of the quarters affects the result.
            ColorizeBitmap(work, q.hue[i], 70, kLum[i]);
            shrinkInto(qx[i], qy[i]);
        }
        break;
    }
    }
    return {bitmap.Width(), bitmap.Height()};
}
