/*
 * Mirrors a bitmap in place and builds the blurred shadow and the tiled border around a picture.
 * The pixel loops are split into bands of rows, arranged so that no two bands write the same row.
 * Shadow and border work on a new, larger bitmap: they draw the picture into it at an offset and
 * then move it into the caller's bitmap, so the size changes under the caller. The last function
 * hands out the replaceable table through which both are called.
 */
#include "document/layers/LayerFinishing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

void FlipHorz32(TBitmap32& bmp)
{
    const int w = bmp.Width();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::reverse(bmp.ScanLine(y), bmp.ScanLine(y) + w);
    });
}

void FlipVert32(TBitmap32& bmp)
{
    const int w = bmp.Width(), h = bmp.Height();
    // Only the upper half is walked, each row trading places with its mirror row, so bands never
    // share a row. With an odd height the middle row stays where it is.
    qv::ParallelFor(h / 2, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::swap_ranges(bmp.ScanLine(y), bmp.ScanLine(y) + w, bmp.ScanLine(h - 1 - y));
    });
}

namespace {

// Separable Gaussian of a float plane, in place (sigma = radius / 2, the
// kernel cut at the radius). Edges read as 0: the plane has room around
// what it blurs.
void GaussianBlurPlane(std::vector<float>& plane, int w, int h, int radius)
{
    // A radius of 0 would give sigma 0 and a division by zero in the kernel.
    if (radius < 1)
        return;
    const double sigma = radius / 2.0;
    std::vector<float> k(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Scales the weights to a sum of 1, so evenly covered areas keep their value. Radius 2 gives
    // sigma 1 and the weights 0.054, 0.244, 0.403, 0.244, 0.054.
    for (float& v : k)
        v = float(v / sum);
    std::vector<float> tmp(plane.size());
    // Horizontal pass into tmp.
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = plane.data() + size_t(y) * size_t(w);
            float* d = tmp.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const int a = std::max(0, x - radius), b = std::min(w - 1, x + radius);
                float acc = 0;
                for (int i = a; i <= b; ++i)
                    acc += s[i] * k[size_t(i - x + radius)];
                d[x] = acc;
            }
        }
    });
    // Vertical pass back, row by row so the inner loop runs along x.
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* d = plane.data() + size_t(y) * size_t(w);
            std::fill(d, d + w, 0.0f);
            const int a = std::max(0, y - radius), b = std::min(h - 1, y + radius);
            for (int j = a; j <= b; ++j) {
                const float kw = k[size_t(j - y + radius)];
                const float* s = tmp.data() + size_t(j) * size_t(w);
                for (int x = 0; x < w; ++x)
                    d[x] += s[x] * kw;
            }
        }
    });
}

}  // namespace

void CastLayerShadow(TBitmap32& bmp, TColor32 colour, int offset, int radius)
{
    if (offset == 0 || bmp.Empty())
        return;
    radius = std::max(0, radius);
    const int o = std::abs(offset);
    // Offset 5 with radius 8 gives 3 pixels left and top and 13 right and bottom; offset 10 with
    // radius 4 gives 0 and 14. A negative offset counts by its size, so the shadow still falls
    // right and down.
    const int padL = std::max(0, radius - o), padR = o + radius;
    const int w = bmp.Width(), h = bmp.Height();
    const int nw = w + padL + padR, nh = h + padL + padR;
    std::vector<float> alpha(size_t(nw) * size_t(nh), 0.0f);
    const uint32_t master = bmp.MasterAlpha();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = bmp.ScanLine(y);
            // The coverage sits o pixels right of and below the place where the picture is drawn
            // later, with at least radius pixels free on each side for the blur.
            float* d = alpha.data() + size_t(y + padL + o) * size_t(nw) + size_t(padL + o);
            for (int x = 0; x < w; ++x)
                d[x] = float((s[x] >> 24) * master / 255);
        }
    });
    GaussianBlurPlane(alpha, nw, nh, radius);
    TBitmap32 out(nw, nh);
    // The colour's own alpha is dropped; the blurred coverage takes its place.
    const TColor32 rgb = colour & 0x00FFFFFFu;
    qv::ParallelFor(nh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* a = alpha.data() + size_t(y) * size_t(nw);
            TColor32* d = out.ScanLine(y);
            for (int x = 0; x < nw; ++x)
                d[x] = (TColor32(std::clamp(int(std::lround(a[x])), 0, 255)) << 24) | rgb;
        }
    });
    TBitmap32 picture = std::move(bmp);
    picture.SetDrawMode(TDrawMode::dmBlend);
    picture.DrawTo(out, padL, padL);
    out.SetDrawMode(TDrawMode::dmBlend);
    out.SetMasterAlpha(uint8_t(master));
    bmp = std::move(out);
}

void FramePictureWithPattern(TBitmap32& bmp, const TBitmap32& pattern, float size)
{
    if (size < 1 || pattern.Empty() || bmp.Empty())
        return;
    const int W = bmp.Width(), H = bmp.Height();
    // The margin in pixels: size 5 on an 800 x 600 picture gives 5 * 7 = 35.
    const int a = int(std::nearbyint(size * ((W + H) / 2.0 / 100.0)));
    if (a < 1)
        return;
    TBitmap32 out(W + 2 * a, H + 2 * a);
    bmp.DrawTo(out, a, a);
    const int W2 = out.Width(), H2 = out.Height();
    const TDraftResampler draft;
    TBitmap32 q;
    ResizeBitmap32(pattern, q, a, a, draft);
    q.SetDrawMode(TDrawMode::dmOpaque);

    // The tile count is rounded up, so a tile is never stretched beyond the margin by more than
    // its extra pixel. W 800 and a 35 give 23 tiles, 36 wide.
    const int u = (W + a - 1) / a;
    TBitmap32 top;
    // The extra pixel makes neighbours overlap, so rounded positions leave no gaps.
    ResizeBitmap32(q, top, int(std::nearbyint(double(W) / u)) + 1, a, draft);
    top.SetDrawMode(TDrawMode::dmOpaque);
    TBitmap32 bottom = top;
    FlipVert32(bottom);
    for (int i = 0; i < u; ++i) {
        const int x = a + int(std::nearbyint(double(i) * W / u));
        top.DrawTo(out, x, 0);
        bottom.DrawTo(out, x, H2 - bottom.Height());
    }
    const int v = (H + a - 1) / a;
    TBitmap32 left;
    // Sized lying down and then turned, so the strip ends up a pixels wide and the pattern's top
    // faces outward.
    ResizeBitmap32(q, left, int(std::nearbyint(double(H) / v)) + 1, a, draft);
    Rotate270(left);
    left.SetDrawMode(TDrawMode::dmOpaque);
    TBitmap32 right = left;
    FlipHorz32(right);
    for (int j = 0; j < v; ++j) {
        const int y = a + int(std::nearbyint(double(j) * H / v));
        left.DrawTo(out, 0, y);
        right.DrawTo(out, W2 - right.Width(), y);
    }
    // The corner square: on and below the diagonal from the turned pattern
    // (continuing the left edge), above it from the pattern (the top edge).
    TBitmap32 turned = q;
    Rotate270(turned);
    TBitmap32 corner(a, a);
    for (int y = 0; y < a; ++y)
        for (int x = 0; x < a; ++x)
            corner.SetPixel(x, y, x <= y ? turned.Pixel(x, y) : q.Pixel(x, y));
    // The corners go on last and opaque, covering what the edge tiles spill past their ends.
    corner.SetDrawMode(TDrawMode::dmOpaque);
    corner.DrawTo(out, 0, 0);
    // The same square is turned further before each draw, clockwise from the top left, so turns
    // and draws must stay in this order.
    Rotate90(corner);
    corner.DrawTo(out, W2 - a, 0);
    Rotate90(corner);
    corner.DrawTo(out, W2 - a, H2 - a);
    Rotate90(corner);
    corner.DrawTo(out, 0, H2 - a);
    out.SetDrawMode(TDrawMode::dmBlend);
    out.SetMasterAlpha(bmp.MasterAlpha());
    bmp = std::move(out);
}

TLayerFinishers& LayerFinishers()
{
    // One table for the whole program, made on the first call. It is returned by reference, so
    // replacing a member changes what later callers run.
    static TLayerFinishers finishers;
    return finishers;
}
