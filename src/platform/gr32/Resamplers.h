#pragma once

#include "platform/gr32/TBitmap32.h"

#include <memory>

// Reconstruction kernels: a weight function of the distance in source pixels
// and the radius outside which it is zero. Used only to build weight tables
// once per call, never per pixel.
class TCustomKernel {
public:
    virtual ~TCustomKernel() = default;
    virtual double Filter(double x) const = 0;
    virtual double GetWidth() const = 0;
};

// Cubic convolution (Keys) with a = Coeff, -0.5 by default:
//   |x| <= 1:     (a + 2)|x|^3 - (a + 3)|x|^2 + 1
//   1 < |x| < 2:  a|x|^3 - 5a|x|^2 + 8a|x| - 4a
//   otherwise 0. Interpolating: 1 at 0, 0 at every other integer.
class TCubicKernel : public TCustomKernel {
public:
    explicit TCubicKernel(double coeff = -0.5) : Coeff(coeff) {}
    double Filter(double x) const override;
    double GetWidth() const override { return 2.0; }
    double Coeff;
};

// Uniform cubic B-spline:
//   |x| < 1:      2/3 - |x|^2 + |x|^3 / 2
//   1 <= |x| < 2: (2 - |x|)^3 / 6
//   otherwise 0. Smooth and never negative, so it softens slightly.
class TSplineKernel : public TCustomKernel {
public:
    double Filter(double x) const override;
    double GetWidth() const override { return 2.0; }
};

enum class TResamplerKind { Nearest, Linear, Draft, Kernel };

// How a bitmap is sampled between its pixels when it is stretched or
// transformed. Resamplers are small descriptions; the work is done by
// ResizeBitmap32 and Transform with one loop per kind.
class TCustomResampler {
public:
    virtual ~TCustomResampler() = default;
    TResamplerKind Kind() const { return m_kind; }

protected:
    explicit TCustomResampler(TResamplerKind kind) : m_kind(kind) {}

private:
    TResamplerKind m_kind;
};

// The pixel whose area holds the sample point.
class TNearestResampler : public TCustomResampler {
public:
    TNearestResampler() : TCustomResampler(TResamplerKind::Nearest) {}
};

// Bilinear interpolation between the four nearest pixel centres.
class TLinearResampler : public TCustomResampler {
public:
    TLinearResampler() : TCustomResampler(TResamplerKind::Linear) {}
};

// Fast: when a side shrinks, each pixel is the area-weighted mean of the
// source pixels it covers (box filter); when it grows, and in transforms,
// bilinear.
class TDraftResampler : public TCustomResampler {
public:
    TDraftResampler() : TCustomResampler(TResamplerKind::Draft) {}
};

// Convolution with a kernel; when a side shrinks the kernel is widened by
// the reduction factor so that the result is not aliased.
class TKernelResampler : public TCustomResampler {
public:
    TKernelResampler() : TKernelResampler(std::make_shared<TCubicKernel>()) {}
    explicit TKernelResampler(std::shared_ptr<const TCustomKernel> kernel)
        : TCustomResampler(TResamplerKind::Kernel), m_kernel(std::move(kernel))
    {
    }
    const TCustomKernel& Kernel() const { return *m_kernel; }
    void SetKernel(std::shared_ptr<const TCustomKernel> kernel) { m_kernel = std::move(kernel); }

private:
    std::shared_ptr<const TCustomKernel> m_kernel;
};

// Stretches the whole of Src into Dst resized to NewWidth x NewHeight
// (channels, alpha included, are resampled independently). The same size
// copies exactly. Src and Dst may be the same bitmap. Dst keeps its draw
// mode and master alpha.
void ResizeBitmap32(const TBitmap32& Src, TBitmap32& Dst, int NewWidth, int NewHeight, const TCustomResampler& Resampler);

// The same stretch for a picture that is drawn over another afterwards (a
// layer): colours are mixed weighted by their alpha, so transparent pixels
// lend no colour to the edges (no dark or grey fringe), and a fully
// transparent result is 0. An opaque Src gives exactly ResizeBitmap32.
void ResizeBitmap32Alpha(const TBitmap32& Src, TBitmap32& Dst, int NewWidth, int NewHeight,
                         const TCustomResampler& Resampler);

// Whether the kernel resize sums its rows through the AVX2 build (on where
// the processor has it; the same bits as the plain build). Tests switch it
// off to check the plain path.
bool ResizeUsesAvx2();
void SetResizeAvx2(bool on);
