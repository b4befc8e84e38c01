#pragma once

#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"

#include <QPointF>
#include <QRectF>

// A plane affine map built step by step; each step applies after the ones
// before it. Coordinates are continuous: pixel (i, j) covers the square
// [i, i + 1) x [j, j + 1), so a picture of W x H spans (0, 0)-(W, H).
class TAffineTransformation {
public:
    TAffineTransformation() { Clear(); }

    void Clear();
    void Translate(double dx, double dy);
    void Scale(double sx, double sy);
    void Scale(double s) { Scale(s, s); }
    // Turns by alpha degrees; positive values turn counter-clockwise on
    // screen (y grows downwards).
    void Rotate(double alpha);
    // The same turn about the point (cx, cy).
    void Rotate(double cx, double cy, double alpha);

    QPointF Transform(const QPointF& p) const;
    // The inverse map; the transformation must not be singular.
    QPointF ReverseTransform(const QPointF& p) const;
    // Bounding box of a transformed rectangle.
    QRectF GetTransformedBounds(const QRectF& r) const;
    bool IsSingular() const;

    // Row-major 2 x 3: x' = m[0][0] x + m[0][1] y + m[0][2], y' likewise.
    double Matrix[2][3];

private:
    void Multiply(const double a[2][3]);
};

// Maps every destination pixel centre back into Src and, when it falls
// inside Src, writes the sample taken by the resampler there: copied, or
// blended over the destination by alpha and master alpha when Src's draw
// mode is dmBlend. Destination pixels outside the transformed picture keep
// their values. A singular transformation, or Src being Dst, draws nothing.
// Kernel resamplers sample four taps each way (kernels of width up to 2).
void Transform(TBitmap32& Dst, const TBitmap32& Src, const TAffineTransformation& Transformation,
               const TCustomResampler& Resampler);
