/*
 * Computes how the liquify brush bends a displacement mesh and how the warped picture is prepared
 * and blended back. A brush profile gives a weight per position, PrecalcBrushMap turns it into a
 * map of 16.16 vectors, and ApplyMappedBrush scales that map by a drag factor and composes it with
 * the mesh. Row loops run in parallel, with each task writing just its own rows. A map must be
 * built again when the size, mode, profile or parameter changes, because applying it reads none of
 * these.
 */
#include "retouch/liquify/LiquifyOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/parallel/ParallelFor.h"

void TGenericBrush::SetPressure(float v) { FPressure = std::clamp(v, 0.0f, 1.0f); }
void TGenericBrush::SetPinch(float v) { FPinch = std::clamp(v, -1.0f, 1.0f); }
void TGenericBrush::SetFeather(float v) { FFeather = std::clamp(v, 0.0f, 1.0f); }

// Under the window's profile, halfway out (d = 0.5) the pinch curve gives 0.5, the feather is
// already at 1 and the pressure halves it, so the weight is 0.25.
float TGenericBrush::Weight(float x, float y) const
{
    const float d = std::sqrt(x * x + y * y);
    float p;
    if (d >= 1.0f)
        p = 0.0f;
    else if (FPinch >= 1.0f)
        p = 1.0f;
    else if (FPinch <= -1.0f)
        p = std::nearbyint(double(d) * 65536.0) == 0.0 ? 1.0f : 0.0f;
    else {
        // Pinch 1 and -1 are handled above because here they would divide by zero, in e itself or
        // in 1 / e.
        const float e = FPinch > 0.0f ? 1.0f / (1.0f - FPinch) : FPinch + 1.0f;
        p = std::pow(std::fabs(1.0f - std::fabs(std::pow(d, e))), 1.0f / e);
    }
    const float f = FFeather <= 0.0f ? 1.0f : std::clamp((1.0f - d) / FFeather, 0.0f, 1.0f);
    return std::clamp(f * p * FPressure, 0.0f, 1.0f);
}

TGenericBrush LiquifyBrushProfile()
{
    TGenericBrush b;
    b.SetPressure(float(kLiquifyPressureBar) / 100.0f);
    b.SetPinch(float(kLiquifyPinchBar) / 100.0f);
    b.SetFeather(float(kLiquifyFeatherBar) / 100.0f);
    return b;
}

float LiquifyParam(TLiquifyMode mode, int paramBar)
{
    const float p = float(paramBar) / 100.0f;
    // With the default bar of 20, Zoom gets 0.8 and Warp 0.2; PrecalcBrushMap uses the value for
    // Zoom alone.
    return mode == TLiquifyMode::Zoom ? 1.0f - p : p;
}

namespace {

// The value has to lie within the 16.16 range of about -32768 to 32768, as the cast does not
// saturate.
TFixed ToFixed(double v) { return TFixed(std::nearbyint(v * 65536.0)); }

// Sums of vectors saturate instead of wrapping: a mesh stroked very often
// keeps pointing far away rather than flipping sides.
inline TFixed Saturate(int64_t v)
{
    return TFixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void PrecalcBrushMap(TVectorMap& map, int size, TLiquifyMode mode, const TGenericBrush& brush, float param)
{
    size = std::max(size, 0);
    map.SetSize(size, size);
    if (size == 0)
        return;
    // A one-cell brush has no span to spread over; it sits at the centre.
    const float step = size > 1 ? 2.0f / float(size - 1) : 0.0f;
    // Converts from the -1..1 span back to cell units: x = -1 is column 0 and x = 1 is column size
    // - 1.
    const float half = float(size - 1) * 0.5f;
    qv::ParallelFor(size, [&](int r0, int r1) {
        for (int row = r0; row < r1; ++row) {
            TFixedVector* cells = map.Row(row);
            const float y = size > 1 ? float(row) * step - 1.0f : 0.0f;
            for (int col = 0; col < size; ++col) {
                const float x = size > 1 ? float(col) * step - 1.0f : 0.0f;
                const float w = brush.Weight(x, y);
                if (mode == TLiquifyMode::Warp) {
                    const TFixed v = ToFixed(w);
                    cells[col] = {v, v};
                    continue;
                }
                float d = std::sqrt(x * x + y * y);
                const float a = std::atan2(y, x);
                // Pulls the point toward the centre. At d = 0.5 with param 0.8 the pull is (1 -
                // 0.4) * 0.1 = 0.06; in a 101 cell map that takes column 75 to 72, and a weight of
                // 0.25 leaves a vector of -0.75 cells.
                d = d - (1.0f - (1.0f - d) * param) * 0.1f;
                const float xs = d * std::cos(a);
                const float ys = d * std::sin(a);
                cells[col] = {ToFixed((double((xs + 1.0f) * half) - col) * w),
                              ToFixed((double((ys + 1.0f) * half) - row) * w)};
            }
        }
    }, 32);
}

QRect ApplyMappedBrush(TVectorMap& mesh, const TVectorMap& brush, TVectorMap& temp, const QPoint& pos,
                       const TFixedVector& d)
{
    const QRect square(pos, QSize(brush.Width(), brush.Height()));
    const QRect cells = square.intersected(mesh.BoundsRect());
    if (cells.isEmpty())
        return {};
    // temp has the full brush size even when the brush is clipped, so the same bx0 and by0 offsets
    // serve both maps.
    temp.SetSize(brush.Width(), brush.Height());
    const int bx0 = cells.left() - pos.x();
    const int by0 = cells.top() - pos.y();
    const int n = cells.width();
    // Every new vector reads the mesh as it was, so all are made before any
    // is written back.
    qv::ParallelFor(cells.height(), [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int my = cells.top() + r;
            const TFixedVector* b = brush.Row(by0 + r) + bx0;
            TFixedVector* t = temp.Row(by0 + r) + bx0;
            for (int i = 0; i < n; ++i) {
                const int mx = cells.left() + i;
                const TFixedVector v{FixedMul(b[i].X, d.X), FixedMul(b[i].Y, d.Y)};
                // The cell position is widened to 64 bits before the shift, because a column of
                // 32768 or more would overflow 16.16.
                const TFixedVector s = mesh.FixedVectorX(Saturate((int64_t(mx) << 16) + v.X),
                                                         Saturate((int64_t(my) << 16) + v.Y));
                // Adding v to the vector found at the shifted place chains the moves: with v = -1
                // at cell 10 and a vector of -2 stored at cell 9, the new vector is -3.
                t[i] = {Saturate(int64_t(s.X) + v.X), Saturate(int64_t(s.Y) + v.Y)};
            }
        }
    }, 16);
    for (int r = 0; r < cells.height(); ++r)
        std::copy_n(temp.Row(by0 + r) + bx0, n, mesh.Row(cells.top() + r) + cells.left());
    return cells;
}

TFixedVector WarpDragFactor(const QPoint& lastPos, const QPoint& pos, const TFixedVector& lastDelta)
{
    auto axis = [](int from, int to, TFixed last) {
        // The difference is reversed because a mesh vector points to where a cell reads from,
        // against the drag. Moving from 10 to 14 with no last factor gives -2.0, and holding still
        // then gives -1.0.
        const double twice = (double(from) - double(to)) * 65536.0 + double(last);
        return TFixed(std::nearbyint(twice / 2.0));
    };
    return {axis(lastPos.x(), pos.x(), lastDelta.X), axis(lastPos.y(), pos.y(), lastDelta.Y)};
}

void MakeLiquifySource(const TBitmap32& photo, TBitmap32& src)
{
    // The frame is cleared after the copy, which makes every pixel opaque and would undo it.
    CopyOpaque(photo, src);
    MakeBorderTransparent(src);
    src.SetDrawMode(TDrawMode::dmBlend);
}

void BlendOntoPicture(const TBitmap32& top, TBitmap32& picture)
{
    // When the sizes differ just the common area is blended, and each picture keeps its own row
    // length for stepping.
    const QRect area = top.BoundsRect().intersected(picture.BoundsRect());
    if (area.isEmpty())
        return;
    TColor32* const out = picture.Bits();
    const TColor32* const in = top.ConstBits();
    const int ow = picture.Width();
    const int iw = top.Width();
    const int n = area.width();
    qv::ParallelFor(area.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // top and picture must be separate bitmaps, as the __restrict pointers promise that
            // these rows do not overlap.
            const TColor32* __restrict s = in + size_t(y) * size_t(iw);
            TColor32* __restrict d = out + size_t(y) * size_t(ow);
            for (int x = 0; x < n; ++x)
                d[x] = BlendOver(s[x], d[x]);
        }
    });
}
