#include "corrections/ops/GeometryOps.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

// Copies the part r of src (clipped) into a bitmap of r's size.
TBitmap32 CopyRect(const TBitmap32& src, const QRect& r)
{
    TBitmap32 out;
    out.SetSizeUninitialized(r.width(), r.height());
    out.Clear(clWhite32);
    const QRect c = r.intersected(src.BoundsRect());
    if (c.isEmpty())
        return out;
    TColor32* bits = out.Bits();
    const size_t ow = size_t(out.Width());
    qv::ParallelFor(c.height(), [&](int b0, int b1) {
        for (int y = c.top() + b0; y < c.top() + b1; ++y)
            std::copy_n(src.ScanLine(y) + c.left(), c.width(),
                        bits + size_t(y - r.top()) * ow + size_t(c.left() - r.left()));
    });
    return out;
}

// Where the line through a1, a2 meets the line through b1, b2; false when parallel.
bool LineIntersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2, QPointF& out)
{
    const float d1x = float(a2.x() - a1.x()), d1y = float(a2.y() - a1.y());
    const float d2x = float(b2.x() - b1.x()), d2y = float(b2.y() - b1.y());
    const float den = d1x * d2y - d1y * d2x;
    if (den == 0.0f)
        return false;
    const float t = (float(b1.x() - a1.x()) * d2y - float(b1.y() - a1.y()) * d2x) / den;
    out = QPointF(a1.x() + t * d1x, a1.y() + t * d1y);
    return true;
}

}  // namespace

QSize RotatedSize(int width, int height, double angle)
{
    const float r = float(angle * std::numbers::pi / 180.0);
    const float w = std::fabs(float(width) * std::cos(r)) + std::fabs(float(height) * std::sin(r));
    const float h = std::fabs(float(width) * std::sin(r)) + std::fabs(float(height) * std::cos(r));
    return QSize(RoundEven(w), RoundEven(h));
}

void RotateFree(TBitmap32& bitmap, int angle, bool smooth)
{
    if (bitmap.Empty())
        return;
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    const float r = float(angle * std::numbers::pi / 180.0);
    const float nw = std::fabs(float(w) * std::cos(r)) + std::fabs(float(h) * std::sin(r));
    const float nh = std::fabs(float(w) * std::sin(r)) + std::fabs(float(h) * std::cos(r));
    TAffineTransformation t;
    t.Translate(-w / 2.0, -h / 2.0);
    t.Rotate(-double(angle));
    t.Translate(nw / 2.0, nh / 2.0);

    // Every pixel is painted white once before the turned photo goes over
    // it: no clearing to zero first.
    TBitmap32 work;
    work.SetSizeUninitialized(RoundEven(nw), RoundEven(nh));
    work.Clear(clWhite32);
    const bool wasOpaque = KnownOpaque(bitmap);
    bitmap.SetDrawMode(TDrawMode::dmBlend);
    if (smooth)
        Transform(work, bitmap, t, TDraftResampler());
    else
        Transform(work, bitmap, t, TNearestResampler());
    work.SetDrawMode(TDrawMode::dmOpaque);
    // An opaque photo turned onto white is opaque.
    KeepKnownOpaqueness(wasOpaque, work);
    bitmap = std::move(work);
}

void RotateByAngle(TBitmap32& bitmap, int angle, bool smooth)
{
    switch (angle) {
    case 0:
        return;
    case 90:
        Rotate90(bitmap);
        return;
    case -90:
        Rotate270(bitmap);
        return;
    case 180:
    case -180:
        Rotate180(bitmap);
        return;
    default:
        RotateFree(bitmap, angle, smooth);
    }
}

QRect AutoCropRect(QSize rotatedSize, QSize originalSize, int angle)
{
    if (angle % 90 == 0)
        return QRect();
    const float rw = float(rotatedSize.width());
    const float rh = float(rotatedSize.height());
    const float cx = rw / 2, cy = rh / 2;
    const float g = float(angle * std::numbers::pi / 180.0);
    const float cs = std::cos(g), sn = std::sin(g);
    const float hw = float(originalSize.width()) / 2, hh = float(originalSize.height()) / 2;
    const QPointF corners[4] = {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
    QPointF p[4];
    for (int i = 0; i < 4; ++i) {
        const float dx = float(corners[i].x()) - cx, dy = float(corners[i].y()) - cy;
        p[i] = QPointF(cx + dx * cs - dy * sn, cy + dx * sn + dy * cs);
    }

    // Along each diagonal of the turned canvas, the two points where it
    // leaves the turned picture.
    struct Pair {
        QPointF a, b;
        bool hasA = false, hasB = false;
    };
    const QPointF diagonals[2][2] = {{{0, 0}, {rw, rh}}, {{rw, 0}, {0, rh}}};
    Pair pairs[2];
    for (int d = 0; d < 2; ++d) {
        Pair& pair = pairs[d];
        for (int i = 0; i < 4; ++i) {
            QPointF q;
            if (!LineIntersection(diagonals[d][0], diagonals[d][1], p[i], p[(i + 1) % 4], q))
                continue;
            if (!(q.x() > 0 && q.x() < rw && q.y() > 0 && q.y() < rh))
                continue;
            if (!pair.hasA && i < 3) {
                pair.a = q;
                pair.hasA = true;
            } else {
                pair.b = q;
                pair.hasB = true;
            }
        }
        if (pair.a.x() > pair.b.x())
            std::swap(pair.a, pair.b);
    }
    if (!(pairs[0].hasA && pairs[0].hasB) && !(pairs[1].hasA && pairs[1].hasB))
        return QRect();
    const Pair& kept = (pairs[0].hasA && pairs[0].hasB && (!(pairs[1].hasA && pairs[1].hasB) ||
                                                            pairs[0].a.x() > pairs[1].a.x()))
                           ? pairs[0]
                           : pairs[1];
    const double top = std::min(kept.a.y(), kept.b.y());
    const int left = RoundEven(kept.a.x());
    const int width = RoundEven(std::fabs(kept.b.x() - kept.a.x()));
    const int height = RoundEven(std::fabs(kept.b.y() - kept.a.y()));
    return QRect(left, RoundEven(top), width, height);
}

void AutoCrop(TBitmap32& rotated, QSize originalSize, int angle)
{
    const QRect r = AutoCropRect(QSize(rotated.Width(), rotated.Height()), originalSize, angle);
    if (r.isEmpty())
        return;
    rotated = CopyRect(rotated, r);
}

void RotateAndCrop(TBitmap32& bitmap, double angle)
{
    if (bitmap.Empty() || angle == 0)
        return;
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    // The largest rectangle of the picture's proportions inside the turned
    // picture: scale s with s * (w |cos| + h |sin|) <= w and likewise for h.
    const double r = angle * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
    const double k = std::min(w / (w * c + h * s), h / (w * s + h * c));
    const int cw = std::max(1, int(std::floor(w * k)));
    const int ch = std::max(1, int(std::floor(h * k)));
    TAffineTransformation t;
    t.Translate(-w / 2.0, -h / 2.0);
    t.Rotate(angle);
    t.Translate(cw / 2.0, ch / 2.0);
    TBitmap32 out(cw, ch);
    out.Clear(clWhite32);
    Transform(out, bitmap, t, TLinearResampler());
    bitmap = std::move(out);
}
