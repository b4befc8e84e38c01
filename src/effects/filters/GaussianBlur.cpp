#include "effects/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

std::vector<double> GaussianKernel(double Radius)
{
    const double r = Radius > 1e-6 ? Radius : 1e-6;
    double w[201];
    double sum = 0;
    for (int k = -100; k <= 100; ++k) {
        const double q = k / r;
        w[k + 100] = std::exp(-q * q / 2);
        sum += w[k + 100];
    }
    for (double& v : w)
        v /= sum;
    int n = 100;
    double t = 0;
    while (t < 0.25 / (2 * 256) && n > 1) {
        t += 2 * w[n + 100];
        --n;
    }
    std::vector<double> kernel(w + 100 - n, w + 100 + n + 1);
    double s = 0;
    for (double v : kernel)
        s += v;
    for (double& v : kernel)
        v /= s;
    return kernel;
}

namespace {

// acc[j] = w0 * c[j] + sum over k of w[k] * (lo_k[j] + hi_k[j]): the
// symmetric kernel folded, every element summed in the same order whatever
// the instruction set, so all builds and thread counts agree.
__attribute__((target_clones("avx2", "default"))) void FoldedRowSum(float* acc, const float* centre,
                                                                     const float* const* lo, const float* const* hi,
                                                                     const float* w, int n, int len)
{
    for (int j = 0; j < len; ++j)
        acc[j] = w[0] * centre[j];
    for (int k = 1; k <= n; ++k) {
        const float wk = w[k];
        const float* a = lo[k];
        const float* b = hi[k];
        for (int j = 0; j < len; ++j)
            acc[j] += wk * (a[j] + b[j]);
    }
}

__attribute__((target_clones("avx2", "default"))) void FoldedColumnSum(float* acc, const uint8_t* centre,
                                                                        const uint8_t* const* lo,
                                                                        const uint8_t* const* hi, const float* w,
                                                                        int n, int len)
{
    for (int j = 0; j < len; ++j)
        acc[j] = w[0] * float(centre[j]);
    for (int k = 1; k <= n; ++k) {
        const float wk = w[k];
        const uint8_t* a = lo[k];
        const uint8_t* b = hi[k];
        for (int j = 0; j < len; ++j)
            acc[j] += wk * (float(a[j]) + float(b[j]));
    }
}

// Truncates the sums to bytes (255 at or above 255, 0 at or below 0) and
// makes every pixel opaque. The sums carry float rounding of a few
// thousandths; without the allowance a flat area would come out one level
// darker (89.9999 truncating to 89).
void StoreRow(const float* acc, TColor32* row, int width)
{
    constexpr float kRounding = 0.005f;
    for (int x = 0; x < width; ++x) {
        const float* p = acc + 4 * x;
        auto ch = [](float v) {
            const float s = v + kRounding;
            return s >= 255.f ? 255u : s <= 0.f ? 0u : uint32_t(s);
        };
        row[x] = 0xFF000000u | (ch(p[2]) << 16) | (ch(p[1]) << 8) | ch(p[0]);
    }
}

}  // namespace

void GaussianBlurBitmap32(TBitmap32& Bitmap, double Radius)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    if (W <= 0 || H <= 0)
        return;
    const std::vector<double> kernel = GaussianKernel(Radius);
    const int n = int(kernel.size() / 2);
    std::vector<float> w(size_t(n) + 1);
    for (int k = 0; k <= n; ++k)
        w[size_t(k)] = float(kernel[size_t(n + k)]);

    // Horizontal pass, row by row in place: the row is spread into floats
    // with n edge pixels repeated on each side.
    qv::ParallelFor(H, [&](int y0, int y1) {
        std::vector<float> padded(size_t(W + 2 * n) * 4);
        std::vector<float> acc(size_t(W) * 4);
        std::vector<const float*> lo(size_t(n) + 1), hi(size_t(n) + 1);
        for (int y = y0; y < y1; ++y) {
            TColor32* row = Bitmap.ScanLine(y);
            for (int i = -n; i < W + n; ++i) {
                const uint8_t* px = reinterpret_cast<const uint8_t*>(row + std::clamp(i, 0, W - 1));
                float* d = padded.data() + size_t(i + n) * 4;
                d[0] = px[0];
                d[1] = px[1];
                d[2] = px[2];
                d[3] = px[3];
            }
            const float* centre = padded.data() + size_t(n) * 4;
            for (int k = 1; k <= n; ++k) {
                lo[size_t(k)] = centre - 4 * k;
                hi[size_t(k)] = centre + 4 * k;
            }
            FoldedRowSum(acc.data(), centre, lo.data(), hi.data(), w.data(), n, W * 4);
            StoreRow(acc.data(), row, W);
        }
    });

    // Vertical pass from a copy of the horizontal result.
    const TBitmap32 source = Bitmap;
    qv::ParallelFor(H, [&](int y0, int y1) {
        std::vector<float> acc(size_t(W) * 4);
        std::vector<const uint8_t*> lo(size_t(n) + 1), hi(size_t(n) + 1);
        auto rowBytes = [&](int y) {
            return reinterpret_cast<const uint8_t*>(source.ScanLine(std::clamp(y, 0, H - 1)));
        };
        for (int y = y0; y < y1; ++y) {
            for (int k = 1; k <= n; ++k) {
                lo[size_t(k)] = rowBytes(y - k);
                hi[size_t(k)] = rowBytes(y + k);
            }
            FoldedColumnSum(acc.data(), rowBytes(y), lo.data(), hi.data(), w.data(), n, W * 4);
            StoreRow(acc.data(), Bitmap.ScanLine(y), W);
        }
    }, 4);
}
