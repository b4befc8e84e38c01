#include "effects/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Eight floats or ints: GCC's generic vectors, lowered to whatever the
// clone's instruction set offers (two SSE registers on the default path).
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));
constexpr int kLanes = 8;

// Positions summed together: eight vectors of accumulators, enough
// independent additions to hide their latency.
constexpr int kBlock = 64;
constexpr int kVectors = kBlock / kLanes;

// The vertical pass walks the picture in strips this many pixels wide, so
// the 2n + 1 rows it sums stay in the core's cache.
constexpr int kStrip = 128;

// For kBlock positions from `at`: w0 * centre + w[k] * (lo[k] + hi[k]) for
// k = 1..n in that order (each position's sum in the same order whatever the
// instruction set or thread count; there is no fused multiply-add), then
// truncated to a byte: 255 at or above 255, 0 at or below 0. The sums carry
// float rounding of a few thousandths; without the 0.005 allowance a flat
// area would come out one level darker (89.9999 truncating to 89).
[[gnu::always_inline]] inline void SumBlock(int32_t* out, const float* centre, const float* const* lo,
                                            const float* const* hi, const float* w, int n, size_t at)
{
    F8 acc[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        F8 c;
        std::memcpy(&c, centre + at + size_t(v) * kLanes, sizeof c);
        acc[v] = w[0] * c;
    }
    for (int k = 1; k <= n; ++k) {
        const float wk = w[k];
        const float* a = lo[k] + at;
        const float* b = hi[k] + at;
        for (int v = 0; v < kVectors; ++v) {
            F8 x, y;
            std::memcpy(&x, a + v * kLanes, sizeof x);
            std::memcpy(&y, b + v * kLanes, sizeof y);
            acc[v] += wk * (x + y);
        }
    }
    for (int v = 0; v < kVectors; ++v) {
        F8 s = acc[v] + 0.005f;
        s = s >= 255.f ? F8{} + 255.f : s;
        s = s <= 0.f ? F8{} : s;
        const I8 t = __builtin_convertvector(s, I8);
        std::memcpy(out + v * kLanes, &t, sizeof t);
    }
}

// Blue, green and red of `count` pixels as floats in three arrays.
[[gnu::always_inline]] inline void Spread(const TColor32* src, int count, float* b, float* g, float* r)
{
    int x = 0;
    for (; x + kLanes <= count; x += kLanes) {
        U8 p;
        std::memcpy(&p, src + x, sizeof p);
        const F8 fb = __builtin_convertvector(I8(p & 0xFF), F8);
        const F8 fg = __builtin_convertvector(I8((p >> 8) & 0xFF), F8);
        const F8 fr = __builtin_convertvector(I8((p >> 16) & 0xFF), F8);
        std::memcpy(b + x, &fb, sizeof fb);
        std::memcpy(g + x, &fg, sizeof fg);
        std::memcpy(r + x, &fr, sizeof fr);
    }
    for (; x < count; ++x) {
        b[x] = float(BlueComponent(src[x]));
        g[x] = float(GreenComponent(src[x]));
        r[x] = float(RedComponent(src[x]));
    }
}

// Opaque pixels from three channel blocks; `count` of them are stored.
[[gnu::always_inline]] inline void Pack(TColor32* dst, int count, const int32_t* b, const int32_t* g,
                                        const int32_t* r)
{
    TColor32 px[kBlock];
    for (int j = 0; j < kBlock; ++j)
        px[j] = 0xFF000000u | (TColor32(r[j]) << 16) | (TColor32(g[j]) << 8) | TColor32(b[j]);
    std::memcpy(dst, px, sizeof(TColor32) * size_t(count));
}

struct Pass {
    const TColor32* source;  // the rows pass reads these (the same memory as bits, or the picture shared before)
    TColor32* bits;
    int W, H, n;
    const float* w;
};

// Horizontal pass over rows [y0, y1), each row in place: spread into floats
// with n edge pixels repeated on each side, summed, truncated, packed.
__attribute__((target_clones("avx2", "default"))) void BlurRows(const Pass& p, int y0, int y1)
{
    const int W = p.W, n = p.n;
    const size_t span = size_t(W) + 2 * size_t(n) + kBlock;
    std::vector<float> padded(span * 3);  // the slack past each row stays zero
    std::vector<const float*> lo(size_t(n) + 1), hi(size_t(n) + 1);
    const float* base = padded.data() + n;
    for (int k = 1; k <= n; ++k) {
        lo[size_t(k)] = base - k;
        hi[size_t(k)] = base + k;
    }
    int32_t sums[3][kBlock];
    for (int y = y0; y < y1; ++y) {
        TColor32* row = p.bits + size_t(y) * size_t(W);
        for (int c = 0; c < 3; ++c) {
            // Spread fills the three channels at once; only the edges differ.
            float* centre = padded.data() + size_t(c) * span + size_t(n);
            if (c == 0)
                Spread(p.source + size_t(y) * size_t(W), W, centre, centre + span, centre + 2 * span);
            std::fill(centre - n, centre, centre[0]);
            std::fill(centre + W, centre + W + n, centre[W - 1]);
        }
        for (int x0 = 0; x0 < W; x0 += kBlock) {
            for (int c = 0; c < 3; ++c)
                SumBlock(sums[c], base, lo.data(), hi.data(), p.w, n, size_t(c) * span + size_t(x0));
            Pack(row + x0, std::min(kBlock, W - x0), sums[0], sums[1], sums[2]);
        }
    }
}

// Vertical pass over the strips [s0, s1), each top to bottom in place: the
// rows within n of the current one are kept as floats in a ring of 2n + 1
// entries (three channels of kStrip floats each), a row entering the ring
// before the output overwrites it.
__attribute__((target_clones("avx2", "default"))) void BlurColumns(const Pass& p, int s0, int s1)
{
    const int W = p.W, H = p.H, n = p.n;
    const int depth = 2 * n + 1;
    const size_t slotSize = 3 * size_t(kStrip);
    std::vector<float> ring(slotSize * size_t(depth));
    std::vector<const float*> lo(size_t(n) + 1), hi(size_t(n) + 1);
    auto slot = [&](int r) { return ring.data() + size_t(r % depth) * slotSize; };
    int32_t sums[3][kBlock];
    for (int s = s0; s < s1; ++s) {
        const int x0 = s * kStrip;
        const int len = std::min(kStrip, W - x0);
        auto load = [&](int r) {
            float* d = slot(r);
            Spread(p.bits + size_t(r) * size_t(W) + size_t(x0), len, d, d + kStrip, d + 2 * kStrip);
        };
        for (int r = 0; r <= std::min(n, H - 1); ++r)
            load(r);
        for (int y = 0; y < H; ++y) {
            if (y > 0 && y + n < H)
                load(y + n);
            for (int k = 1; k <= n; ++k) {
                lo[size_t(k)] = slot(std::max(y - k, 0));
                hi[size_t(k)] = slot(std::min(y + k, H - 1));
            }
            const float* centre = slot(y);
            TColor32* row = p.bits + size_t(y) * size_t(W) + size_t(x0);
            for (int b0 = 0; b0 < len; b0 += kBlock) {
                for (int c = 0; c < 3; ++c)
                    SumBlock(sums[c], centre, lo.data(), hi.data(), p.w, n, size_t(c) * kStrip + size_t(b0));
                Pack(row + b0, std::min(kBlock, len - b0), sums[0], sums[1], sums[2]);
            }
        }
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
    // Every pixel comes out opaque: a picture known to be opaque stays known
    // so, and its commit need not read it again to check. A picture shared
    // with another holder (the history, the view) is not copied first: the
    // rows pass reads it and writes memory of this bitmap's own.
    TBitmap32 shared;
    const TColor32* source = nullptr;
    TColor32* bits = nullptr;
    if (Bitmap.IsShared() && !qv::InsideParallelBand()) {
        shared = Bitmap;
        bits = Bitmap.BitsOverwrittenKeepingAlphaOf(shared);
        source = shared.ConstBits();
    } else {
        bits = Bitmap.BitsKeepingAlpha();
        source = bits;
    }
    const Pass pass{source, bits, W, H, n, w.data()};
    // Rows are independent in the first pass, columns in the second, so
    // each runs in place, split across threads with the same bits.
    qv::ParallelFor(H, [&](int y0, int y1) { BlurRows(pass, y0, y1); }, 4);
    qv::ParallelFor((W + kStrip - 1) / kStrip, [&](int s0, int s1) { BlurColumns(pass, s0, s1); }, 1);
}
