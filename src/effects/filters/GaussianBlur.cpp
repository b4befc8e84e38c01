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

// Sums are made in blocks of kBlock values kept in a small local array
// while every tap is added, so the block stays in registers or L1; the
// buffers carry kBlock values of slack so every block is whole.
constexpr int kBlock = 64;

// out[j] = w0 * c[j] + sum over k of w[k] * (lo_k[j] + hi_k[j]): the
// symmetric kernel folded, every element summed in the same order whatever
// the instruction set, so all builds and thread counts agree.
__attribute__((target_clones("avx2", "default"))) void FoldedSumF(float* out, const float* centre,
                                                                   const float* const* lo, const float* const* hi,
                                                                   const float* w, int n, int len)
{
    for (int j0 = 0; j0 < len; j0 += kBlock) {
        float t[kBlock];
        for (int j = 0; j < kBlock; ++j)
            t[j] = w[0] * centre[j0 + j];
        for (int k = 1; k <= n; ++k) {
            const float wk = w[k];
            const float* a = lo[k] + j0;
            const float* b = hi[k] + j0;
            for (int j = 0; j < kBlock; ++j)
                t[j] += wk * (a[j] + b[j]);
        }
        for (int j = 0; j < kBlock; ++j)
            out[j0 + j] = t[j];
    }
}

__attribute__((target_clones("avx2", "default"))) void FoldedSumU8(float* out, const uint8_t* centre,
                                                                    const uint8_t* const* lo,
                                                                    const uint8_t* const* hi, const float* w, int n,
                                                                    int len)
{
    for (int j0 = 0; j0 < len; j0 += kBlock) {
        float t[kBlock];
        for (int j = 0; j < kBlock; ++j)
            t[j] = w[0] * float(centre[j0 + j]);
        for (int k = 1; k <= n; ++k) {
            const float wk = w[k];
            const uint8_t* a = lo[k] + j0;
            const uint8_t* b = hi[k] + j0;
            for (int j = 0; j < kBlock; ++j)
                t[j] += wk * float(int(a[j]) + int(b[j]));
        }
        for (int j = 0; j < kBlock; ++j)
            out[j0 + j] = t[j];
    }
}

// A sum truncated to a byte (255 at or above 255, 0 at or below 0). The
// sums carry float rounding of a few thousandths; without the allowance a
// flat area would come out one level darker (89.9999 truncating to 89).
inline uint8_t Truncate(float v)
{
    const float s = v + 0.005f;
    return s >= 255.f ? uint8_t(255) : s <= 0.f ? uint8_t(0) : uint8_t(s);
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
    const size_t planeSize = size_t(W) * size_t(H);
    const int rounded = (W + kBlock - 1) / kBlock * kBlock;

    // Horizontal pass into three byte planes (blue, green, red): each row is
    // spread into floats with n edge pixels repeated on each side.
    std::vector<uint8_t> planes(planeSize * 3 + kBlock);
    uint8_t* plane[3] = {planes.data(), planes.data() + planeSize, planes.data() + 2 * planeSize};
    qv::ParallelFor(H, [&](int y0, int y1) {
        const size_t span = size_t(rounded + 2 * n);
        std::vector<float> padded(span * 3);
        std::vector<float> out(static_cast<size_t>(rounded));
        std::vector<const float*> lo(size_t(n) + 1), hi(size_t(n) + 1);
        for (int y = y0; y < y1; ++y) {
            const TColor32* row = Bitmap.ScanLine(y);
            for (int i = -n; i < W + n; ++i) {
                const TColor32 c = row[std::clamp(i, 0, W - 1)];
                padded[size_t(i + n)] = float(BlueComponent(c));
                padded[span + size_t(i + n)] = float(GreenComponent(c));
                padded[2 * span + size_t(i + n)] = float(RedComponent(c));
            }
            for (int c = 0; c < 3; ++c) {
                const float* centre = padded.data() + size_t(c) * span + size_t(n);
                for (int k = 1; k <= n; ++k) {
                    lo[size_t(k)] = centre - k;
                    hi[size_t(k)] = centre + k;
                }
                FoldedSumF(out.data(), centre, lo.data(), hi.data(), w.data(), n, W);
                uint8_t* dst = plane[c] + size_t(y) * size_t(W);
                for (int x = 0; x < W; ++x)
                    dst[x] = Truncate(out[size_t(x)]);
            }
        }
    });

    // Vertical pass from the planes back into the bitmap, opaque.
    qv::ParallelFor(H, [&](int y0, int y1) {
        std::vector<float> out(static_cast<size_t>(rounded) * 3);
        std::vector<const uint8_t*> lo(size_t(n) + 1), hi(size_t(n) + 1);
        for (int y = y0; y < y1; ++y) {
            for (int c = 0; c < 3; ++c) {
                auto rowOf = [&](int r) { return plane[c] + size_t(std::clamp(r, 0, H - 1)) * size_t(W); };
                for (int k = 1; k <= n; ++k) {
                    lo[size_t(k)] = rowOf(y - k);
                    hi[size_t(k)] = rowOf(y + k);
                }
                FoldedSumU8(out.data() + size_t(c) * size_t(rounded), rowOf(y), lo.data(), hi.data(), w.data(), n,
                            W);
            }
            TColor32* row = Bitmap.ScanLine(y);
            const float* b = out.data();
            const float* g = b + rounded;
            const float* r = g + rounded;
            for (int x = 0; x < W; ++x)
                row[x] = 0xFF000000u | (TColor32(Truncate(r[x])) << 16) | (TColor32(Truncate(g[x])) << 8) |
                         TColor32(Truncate(b[x]));
        }
    }, 4);
}
