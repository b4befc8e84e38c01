#pragma once

// More reconstruction kernels for TKernelResampler, beside the cubic and
// B-spline ones of Resamplers.h. Each is the textbook definition written in
// one comment above it; x is the distance in source pixels.

#include "platform/gr32/Resamplers.h"

// Triangle (tent, linear interpolation as a kernel):
//   |x| < 1: 1 - |x|
//   otherwise 0. As a shrinking filter it averages over twice the step.
class TTriangleKernel : public TCustomKernel {
public:
    double Filter(double x) const override;
    double GetWidth() const override { return 1.0; }
};

// Quadratic bell (the quadratic B-spline):
//   |x| < 1/2:       3/4 - x^2
//   1/2 <= |x| < 3/2: (|x| - 3/2)^2 / 2
//   otherwise 0. Never negative, softer than the triangle.
class TBellKernel : public TCustomKernel {
public:
    double Filter(double x) const override;
    double GetWidth() const override { return 1.5; }
};

// Lanczos with three lobes:
//   x = 0:      1
//   0 < |x| < 3: sinc(x) sinc(x / 3), sinc(t) = sin(pi t) / (pi t)
//   otherwise 0. Interpolating (0 at every other integer) and sharp, with a
//   small ring next to hard edges.
class TLanczos3Kernel : public TCustomKernel {
public:
    double Filter(double x) const override;
    double GetWidth() const override { return 3.0; }
};
