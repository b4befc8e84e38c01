#include "platform/gr32/TRemapTransformation.h"

#include <cmath>

#include "platform/parallel/ParallelFor.h"

void TRemapTransformation::SetScale(double sx, double sy)
{
    m_scaleX = TFixed(std::lround(sx * kFixedOne));
    m_scaleY = TFixed(std::lround(sy * kFixedOne));
}

namespace {

// a + (b - a) * w / 256 on all four channels at once (w 0..255), two
// channels per 32-bit lane pair; w = 0 gives a exactly.
inline TColor32 Lerp32(TColor32 a, TColor32 b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// The bilinear sample at 16.16 (sx, sy) of a w x h picture; neighbours
// outside it are 0.
inline TColor32 SampleEdge(const TColor32* bits, int w, int h, int64_t sx, int64_t sy)
{
    const int64_t ix = sx >> 16;
    const int64_t iy = sy >> 16;
    const uint32_t wx = uint32_t(sx >> 8) & 0xFF;
    const uint32_t wy = uint32_t(sy >> 8) & 0xFF;
    auto at = [&](int64_t x, int64_t y) -> TColor32 {
        return (uint64_t(x) < uint64_t(w) && uint64_t(y) < uint64_t(h)) ? bits[size_t(y) * size_t(w) + size_t(x)] : 0u;
    };
    return Lerp32(Lerp32(at(ix, iy), at(ix + 1, iy), wx), Lerp32(at(ix, iy + 1), at(ix + 1, iy + 1), wx), wy);
}

}  // namespace

void TRemapTransformation::Render(const TBitmap32& src, TBitmap32& dst, const QRect& rect) const
{
    if (!m_map || dst.Empty())
        return;
    const QRect area = rect.intersected(dst.BoundsRect()).intersected(m_map->BoundsRect());
    if (area.isEmpty())
        return;
    // Pointers taken before the bands, so a shared destination gets its own
    // memory once, here.
    TColor32* const out = dst.Bits();
    const int outW = dst.Width();
    const TColor32* const in = src.ConstBits();
    const int w = src.Width();
    const int h = src.Height();
    const TVectorMap& map = *m_map;
    const TFixed scx = m_scaleX;
    const TFixed scy = m_scaleY;
    const int x0 = area.left();
    const int x1 = area.right() + 1;
    const int top = area.top();
    qv::ParallelFor(area.height(), [&](int r0, int r1) {
        for (int y = top + r0; y < top + r1; ++y) {
            const TFixedVector* __restrict m = map.Row(y);
            TColor32* __restrict d = out + size_t(y) * size_t(outW);
            const int64_t fy = int64_t(y) << 16;
            for (int x = x0; x < x1; ++x) {
                // In 64 bits: a large vector at level 300 % must not wrap.
                const int64_t sx = (int64_t(x) << 16) + ((int64_t(m[x].X) * scx) >> 16);
                const int64_t sy = fy + ((int64_t(m[x].Y) * scy) >> 16);
                const int64_t ix = sx >> 16;
                const int64_t iy = sy >> 16;
                if (in && uint64_t(ix) < uint64_t(w - 1) && uint64_t(iy) < uint64_t(h - 1)) {
                    const TColor32* p = in + size_t(iy) * size_t(w) + size_t(ix);
                    const uint32_t wx = uint32_t(sx >> 8) & 0xFF;
                    const uint32_t wy = uint32_t(sy >> 8) & 0xFF;
                    d[x] = Lerp32(Lerp32(p[0], p[1], wx), Lerp32(p[w], p[w + 1], wx), wy);
                } else {
                    d[x] = in ? SampleEdge(in, w, h, sx, sy) : 0u;
                }
            }
        }
    }, 8);
}
