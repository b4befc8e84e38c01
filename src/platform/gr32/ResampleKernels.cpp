#include "platform/gr32/ResampleKernels.h"

#include <cmath>
#include <numbers>

double TTriangleKernel::Filter(double x) const
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double TBellKernel::Filter(double x) const
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

double TLanczos3Kernel::Filter(double x) const
{
    x = std::fabs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}
