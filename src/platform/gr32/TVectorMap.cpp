/*
 * Holds a grid of fixed-point vectors and reads it between cells. Copying and resizing both go
 * through SetSize, which leaves either a zeroed grid or an empty map of size 0 x 0. Reading turns
 * each coordinate into two cell indices and a weight, blends along x in both rows, then blends the
 * two results along y.
 */
#include "platform/gr32/TVectorMap.h"

#include <algorithm>
#include <cstring>

#include "platform/parallel/ParallelFor.h"

TVectorMap::TVectorMap(const TVectorMap& other)
{
    *this = other;
}

TVectorMap& TVectorMap::operator=(const TVectorMap& other)
{
    if (this == &other)
        return *this;
    // A map of the same size keeps its memory and is simply overwritten.
    SetSize(other.m_width, other.m_height);
    if (!Empty())
        std::memcpy(m_data.get(), other.m_data.get(), ByteSize());
    return *this;
}

void TVectorMap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return;
    // The size drops to 0 before the allocation, so a throwing new leaves an empty map.
    m_data.reset();
    m_width = 0;
    m_height = 0;
    if (width > 0 && height > 0) {
        // Value-initialised: every vector starts at zero.
        m_data.reset(new TFixedVector[size_t(width) * size_t(height)]());
        m_width = width;
        m_height = height;
    }
}

void TVectorMap::Clear()
{
    if (Empty())
        return;
    TFixedVector* data = m_data.get();
    const size_t rowBytes = size_t(m_width) * sizeof(TFixedVector);
    qv::ParallelFor(m_height, [data, rowBytes, w = m_width](int y0, int y1) {
        std::memset(static_cast<void*>(data + size_t(y0) * size_t(w)), 0, rowBytes * size_t(y1 - y0));
    }, 64);
}

namespace {

// The two cells around a position along one axis and the weight of the
// second one (0..65535); outside the grid both are the edge cell.
struct TAxisSpan {
    int i0, i1;
    int64_t f;
};

inline TAxisSpan Span(TFixed p, int n)
{
    if (p <= 0)
        return {0, 0, 0};
    const int i = p >> 16;
    // With n = 4, position 1.5 (0x18000) gives cells 1 and 2 at weight 32768; from 3.0 on it gives
    // cell 3 twice.
    if (i >= n - 1)
        return {n - 1, n - 1, 0};
    return {i, i + 1, int64_t(p & 0xFFFF)};
}

inline TFixed Lerp(TFixed a, TFixed b, int64_t f)
{
    // Adding 0x8000 rounds to nearest: 0 and 1 at weight 32768 give 1.
    return TFixed((int64_t(a) * (kFixedOne - f) + int64_t(b) * f + 0x8000) >> 16);
}

}  // namespace

TFixedVector TVectorMap::FixedVectorX(TFixed x, TFixed y) const
{
    // Span needs at least one cell along each axis.
    if (Empty())
        return {};
    const TAxisSpan sx = Span(x, m_width);
    const TAxisSpan sy = Span(y, m_height);
    const TFixedVector* r0 = Row(sy.i0);
    const TFixedVector* r1 = Row(sy.i1);
    const TFixed topX = Lerp(r0[sx.i0].X, r0[sx.i1].X, sx.f);
    const TFixed topY = Lerp(r0[sx.i0].Y, r0[sx.i1].Y, sx.f);
    const TFixed bottomX = Lerp(r1[sx.i0].X, r1[sx.i1].X, sx.f);
    const TFixed bottomY = Lerp(r1[sx.i0].Y, r1[sx.i1].Y, sx.f);
    return {Lerp(topX, bottomX, sy.f), Lerp(topY, bottomY, sy.f)};
}
