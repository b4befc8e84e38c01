/*
 * Draws layers over 32-bit bitmaps: warps a photo onto four corners, lays one bitmap over another,
 * and builds glow and shadow layers whose alpha comes from a mask. AddGlow and
 * AddCompositionShadow make a larger canvas, fill it through DrawLayerOnto and SetAlphaFromMask,
 * and replace their argument with it in dmBlend mode. That mode matters afterwards, since
 * ProjectiveWarp and DrawLayerOnto read the draw mode and master alpha from the source. The loops
 * share the work among threads by rows or pixel blocks that do not overlap, and fetch Bits()
 * before the threads start.
 */
#include "compositions/compos3d/ProjectiveOps.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "corrections/filters/FilterOps.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int RoundSize(double v) { return int(std::nearbyint(v)); }

namespace {

constexpr int kFracBits = 8;
constexpr int kFracSteps = 1 << kFracBits;

// Bilinear sample at (u, v) in pixel-index space (the centre of pixel i at
// i), the taps clamped to the picture; weights in 1/256 steps.
inline TColor32 Bilinear(const TColor32* bits, int sw, int sh, float u, float v)
{
    const float fu = std::floor(u), fv = std::floor(v);
    const int ix = int(fu), iy = int(fv);
    // Capped at 255 because the float subtraction can yield exactly 1: for u a hair below 0, floor
    // gives -1 and u - fu rounds to 1.0, hence 256.
    const uint32_t fx = std::min<uint32_t>(kFracSteps - 1, uint32_t((u - fu) * kFracSteps));
    const uint32_t fy = std::min<uint32_t>(kFracSteps - 1, uint32_t((v - fv) * kFracSteps));
    // Outside the picture both taps land on the edge pixel: at u = -0.5, ix is -1 and x0 and x1
    // are both 0.
    const int x0 = std::clamp(ix, 0, sw - 1), x1 = std::clamp(ix + 1, 0, sw - 1);
    const int y0 = std::clamp(iy, 0, sh - 1), y1 = std::clamp(iy + 1, 0, sh - 1);
    const TColor32* r0 = bits + size_t(y0) * size_t(sw);
    const TColor32* r1 = bits + size_t(y1) * size_t(sw);
    auto lerp = [](TColor32 a, TColor32 b, uint32_t f) {
        const uint32_t g = kFracSteps - f;
        // Two channels are mixed in one word. A lane reaches at most 255 * 256 + 128 = 65408,
        // below 65536, so nothing carries into its neighbour.
        const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> kFracBits) & 0x00FF00FFu;
        const uint32_t ag =
            ((((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> kFracBits) & 0x00FF00FFu;
        return rb | (ag << 8);
    };
    return lerp(lerp(r0[x0], r0[x1], fx), lerp(r1[x0], r1[x1], fx), fy);
}

}  // namespace

void ProjectiveWarp(const TBitmap32& src, TBitmap32& dst, const TQuadCorners& corners)
{
    if (src.Empty() || dst.Empty())
        return;
    const int sw = src.Width(), sh = src.Height();
    QPolygonF quad;
    for (const QPointF& p : corners)
        quad << p;
    // The corners of quad and rect pair up by position, so their order must match.
    const QPolygonF rect({QPointF(0, 0), QPointF(sw, 0), QPointF(sw, sh), QPointF(0, sh)});
    // The inverse map: destination point -> source point.
    QTransform inv;
    if (!QTransform::quadToQuad(quad, rect, inv))
        return;
    const QRectF bounds = quad.boundingRect();
    const int x0 = std::max(0, int(std::floor(bounds.left())));
    const int y0 = std::max(0, int(std::floor(bounds.top())));
    const int x1 = std::min(dst.Width(), int(std::ceil(bounds.right())));
    const int y1 = std::min(dst.Height(), int(std::ceil(bounds.bottom())));
    if (x1 <= x0 || y1 <= y0)
        return;
    const double m11 = inv.m11(), m12 = inv.m12(), m13 = inv.m13();
    const double m21 = inv.m21(), m22 = inv.m22(), m23 = inv.m23();
    const double m31 = inv.m31(), m32 = inv.m32(), m33 = inv.m33();
    const TColor32* bits = src.ConstBits();
    const uint8_t master = src.MasterAlpha();
    // The sample is blended when src is in dmBlend mode; in other modes it replaces the pixel,
    // alpha included.
    const bool blend = src.DrawMode() == TDrawMode::dmBlend;
    TColor32* out = dst.Bits();  // made unique before the threads start
    const size_t dw = size_t(dst.Width());
    // The quad covers the rows near its corners only in part: many bands,
    // taken by whichever thread is free, keep every thread busy to the end.
    qv::ParallelFor(y1 - y0, [&](int b0, int b1) {
        for (int y = y0 + b0; y < y0 + b1; ++y) {
            const double cy = y + 0.5;
            // Along a row the homogeneous coordinates are linear in x.
            const double ux = m11, uc = m21 * cy + m31;
            const double vx = m12, vc = m22 * cy + m32;
            const double wx = m13, wc = m23 * cy + m33;
            TColor32* row = out + size_t(y) * dw;
            for (int x = x0; x < x1; ++x) {
                const double cx = x + 0.5;
                // A value at or below zero means that the point lies on or beyond the horizon of
                // the map; the test also keeps the division away from zero.
                const double wq = wx * cx + wc;
                if (wq <= 1e-12)
                    continue;
                const double u = (ux * cx + uc) / wq, v = (vx * cx + vc) / wq;
                // Written as a negation so that NaN coordinates fail it too.
                if (!(u >= 0 && v >= 0 && u < sw && v < sh))
                    continue;
                // Half a pixel is taken off because pixel centres lie at i + 0.5: u = 0.5 reads
                // pixel 0 exactly.
                const TColor32 c = Bilinear(bits, sw, sh, float(u - 0.5), float(v - 0.5));
                row[x] = blend ? BlendOver(c, row[x], master) : c;
            }
        }
    }, 16, qv::kFineBandsPerThread);
}

void DrawLayerOnto(const TBitmap32& src, TBitmap32& dst, int x, int y)
{
    const QRect clipped = QRect(x, y, src.Width(), src.Height()).intersected(dst.BoundsRect());
    if (src.Empty() || clipped.isEmpty())
        return;
    const TColor32* s = src.ConstBits();
    TColor32* d = dst.Bits();
    const size_t sw = size_t(src.Width()), dw = size_t(dst.Width());
    // The start inside src after clipping: with x = -5 the visible part begins at dst column 0 and
    // src column 5.
    const int sx = clipped.left() - x, sy = clipped.top() - y, w = clipped.width();
    const bool blend = src.DrawMode() == TDrawMode::dmBlend;
    const uint8_t master = src.MasterAlpha();
    qv::ParallelFor(clipped.height(), [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const TColor32* from = s + size_t(sy + r) * sw + size_t(sx);
            TColor32* to = d + size_t(clipped.top() + r) * dw + size_t(clipped.left());
            if (!blend) {
                std::copy(from, from + w, to);
                continue;
            }
            for (int i = 0; i < w; ++i)
                to[i] = BlendOver(from[i], to[i], master);
        }
    });
}

void SetAlphaFromMask(TBitmap32& bmp, const TBitmap32& mask)
{
    if (bmp.Empty() || mask.Empty())
        return;
    TBitmap32 stretched;
    const TBitmap32* m = &mask;
    if (mask.Width() != bmp.Width() || mask.Height() != bmp.Height()) {
        ResizeBitmap32(mask, stretched, bmp.Width(), bmp.Height(), TDraftResampler());
        m = &stretched;
    }
    const size_t n = bmp.PixelCount();
    TColor32* p = bmp.Bits();
    const TColor32* s = m->ConstBits();
    constexpr size_t kChunk = 1 << 16;
    // Blocks of 65536 pixels, regardless of rows: 100000 pixels make 2 blocks, the second cut off
    // at n.
    qv::ParallelFor(int((n + kChunk - 1) / kChunk), [&](int c0, int c1) {
        const size_t end = std::min(n, size_t(c1) * kChunk);
        for (size_t i = size_t(c0) * kChunk; i < end; ++i)
            p[i] = (p[i] & 0x00FFFFFFu) | (TColor32(MaskIntensity(s[i])) << 24);
    }, 1);
}

int GlowMargin(int width) { return RoundSize(0.15 * width); }

void AddGlow(TBitmap32& picture, const TBitmap32& mask)
{
    if (picture.Empty())
        return;
    const int w = picture.Width(), h = picture.Height();
    const int m = GlowMargin(w);
    // For w = 100 and h = 50 the margin is 15 and the canvas 130 x 80. The sizes are rounded
    // separately, so opposite margins can differ by one: w = 10 gives m = 2 but a width of 13,
    // leaving 1 on the right.
    TBitmap32 canvas(w + RoundSize(0.3 * w), RoundSize(0.15 * w * 2) + h);
    canvas.Clear(clWhite32);
    TBitmap32 photo = picture;
    photo.SetDrawMode(TDrawMode::dmOpaque);
    DrawLayerOnto(photo, canvas, m, m);
    TBitmap32 opaqueMask = mask;
    MakeOpaque(opaqueMask);
    SetAlphaFromMask(canvas, opaqueMask);
    // In another mode, later drawing would copy the pixels outright instead of blending by the
    // alpha just set.
    canvas.SetDrawMode(TDrawMode::dmBlend);
    picture = std::move(canvas);
}

// A width of 600 gives an offset of 14 and a growth of 28. As Grow is at least Offset, the shifted
// shape fits on the grown canvas.
TShadowSizes CompositionShadowSizes(int width)
{
    return {RoundSize(width * 0.023333333333333334), RoundSize(width * 0.04666666666666667)};
}

void AddCompositionShadow(TBitmap32& layer)
{
    if (layer.Empty())
        return;
    const int w = layer.Width(), h = layer.Height();
    const TShadowSizes s = CompositionShadowSizes(w);
    TBitmap32 P = layer;
    // The shape: the layer's alpha as white on black, offset by d on a
    // canvas grown by b, blurred.
    TBitmap32 G(w + s.Grow, h + s.Grow);
    {
        TColor32* g = G.Bits();
        const TColor32* a = P.ConstBits();
        const size_t gw = size_t(G.Width());
        const int d = s.Offset;
        qv::ParallelFor(h, [&](int r0, int r1) {
            for (int y = r0; y < r1; ++y) {
                if (y + d >= G.Height())
                    continue;
                TColor32* row = g + size_t(y + d) * gw + size_t(d);
                const TColor32* src = a + size_t(y) * size_t(w);
                const int n = std::min(w, G.Width() - d);
                for (int x = 0; x < n; ++x) {
                    const uint32_t v = src[x] >> 24;
                    row[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
                }
            }
        });
    }
    MakeOpaque(G);  // the rest of the canvas is opaque black
    NewBlur(G, 10);
    TBitmap32 out(G.Width(), G.Height());  // black, alpha from the blurred shape
    SetAlphaFromMask(out, G);
    // P is blended so that its transparent parts let the shadow show; copied, it would wipe out
    // the shadow under its whole rectangle.
    P.SetDrawMode(TDrawMode::dmBlend);
    P.SetMasterAlpha(255);
    DrawLayerOnto(P, out, 0, 0);
    out.SetDrawMode(TDrawMode::dmBlend);
    layer = std::move(out);
}
