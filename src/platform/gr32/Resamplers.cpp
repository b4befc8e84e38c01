#include "platform/gr32/Resamplers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/parallel/ParallelFor.h"

double TCubicKernel::Filter(double x) const
{
    const double a = Coeff;
    x = std::fabs(x);
    if (x <= 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

double TSplineKernel::Filter(double x) const
{
    x = std::fabs(x);
    if (x < 1.0)
        return 2.0 / 3.0 - x * x + 0.5 * x * x * x;
    if (x < 2.0) {
        const double t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}

namespace {

// Source taps and weights of every destination index along one axis.
struct Contributions {
    std::vector<int> count;   // taps per destination index
    std::vector<int> index;   // source index of each tap (flattened)
    std::vector<float> weight;
    std::vector<int> offset;  // where a destination index's taps begin
};

// Adds the taps of one destination index, merging clamped indices and
// normalising the weights to a sum of 1 so that flat areas stay flat.
void AddTaps(Contributions& c, std::vector<std::pair<int, double>>& taps)
{
    double sum = 0;
    for (auto& t : taps)
        sum += t.second;
    c.offset.push_back(int(c.index.size()));
    if (taps.empty() || sum == 0) {
        c.count.push_back(0);
        return;
    }
    std::sort(taps.begin(), taps.end());
    int n = 0;
    for (size_t k = 0; k < taps.size(); ++k) {
        if (n > 0 && c.index.back() == taps[k].first) {
            c.weight.back() += float(taps[k].second / sum);
            continue;
        }
        c.index.push_back(taps[k].first);
        c.weight.push_back(float(taps[k].second / sum));
        ++n;
    }
    c.count.push_back(n);
}

Contributions BuildContributions(int srcLen, int dstLen, const TCustomResampler& r)
{
    Contributions c;
    const double scale = double(srcLen) / dstLen;
    std::vector<std::pair<int, double>> taps;
    auto clampIndex = [srcLen](int j) { return std::clamp(j, 0, srcLen - 1); };
    const TCustomKernel* kernel =
        r.Kind() == TResamplerKind::Kernel ? &static_cast<const TKernelResampler&>(r).Kernel() : nullptr;
    const bool box = r.Kind() == TResamplerKind::Draft && scale > 1.0;

    for (int i = 0; i < dstLen; ++i) {
        taps.clear();
        if (r.Kind() == TResamplerKind::Nearest) {
            taps.push_back({std::min(int((i + 0.5) * scale), srcLen - 1), 1.0});
        } else if (box) {
            // Area average of the source span [i * scale, (i + 1) * scale).
            const double lo = i * scale, hi = (i + 1) * scale;
            for (int j = int(std::floor(lo)); j < hi && j < srcLen; ++j) {
                const double w = std::min(hi, j + 1.0) - std::max(lo, double(j));
                if (w > 0)
                    taps.push_back({j, w});
            }
        } else {
            // Sample position in pixel-index space (pixel j has its centre at j).
            const double s = (i + 0.5) * scale - 0.5;
            double radius = 1.0;
            double stretch = 1.0;
            if (kernel) {
                radius = kernel->GetWidth();
                if (scale > 1.0)
                    stretch = scale;
            }
            const double support = radius * stretch;
            const int j0 = int(std::ceil(s - support));
            const int j1 = int(std::floor(s + support));
            for (int j = j0; j <= j1; ++j) {
                const double x = (j - s) / stretch;
                const double w = kernel ? kernel->Filter(x) : std::max(0.0, 1.0 - std::fabs(x));
                if (w != 0)
                    taps.push_back({clampIndex(j), w});
            }
            if (taps.empty())
                taps.push_back({clampIndex(int(std::lround(s))), 1.0});
        }
        AddTaps(c, taps);
    }
    return c;
}

inline uint32_t ToByte(float v)
{
    v = v < 0.f ? 0.f : (v > 255.f ? 255.f : v);
    return uint32_t(v + 0.5f);
}

void ResizeNearest(const TBitmap32& src, TBitmap32& dst, int w, int h)
{
    std::vector<int> xs(static_cast<size_t>(w));
    const double sx = double(src.Width()) / w, sy = double(src.Height()) / h;
    for (int x = 0; x < w; ++x)
        xs[size_t(x)] = std::min(int((x + 0.5) * sx), src.Width() - 1);
    TColor32* out = dst.Bits();  // made unique before the threads start
    // Four bands a thread, as the kernel resize: a late worker holds up little.
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = src.ScanLine(std::min(int((y + 0.5) * sy), src.Height() - 1));
            TColor32* d = out + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                d[x] = s[xs[size_t(x)]];
        }
    }, 16, 4);
}

// c[i] = w0 b0[i] + w1 b1[i] + ... over a row's bytes (each channel of each
// pixel), summed in tap order.
void SumRowBytesPlain(const uint8_t* const* rows, const float* weights, int n, int len, float* __restrict c)
{
    for (int i = 0; i < len; ++i) {
        float a = weights[0] * float(rows[0][i]);
        for (int k = 1; k < n; ++k)
            a += weights[k] * float(rows[k][i]);
        c[i] = a;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums 32 bytes at a time, kept in registers across the taps: the
// same products added in the same order (no fused multiply-add), so the
// same bits as the plain loop. Reading the picture's bytes, not rows made
// floats, moves a quarter of the memory.
__attribute__((target("avx2"))) void SumRowBytesAvx2(const uint8_t* const* rows, const float* weights, int n, int len,
                                                     float* __restrict c)
{
    int i = 0;
    for (; i + 32 <= len; i += 32) {
        // Set by the first tap; zero only for a row of no taps.
        __m256 a[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (int k = 0; k < n; ++k) {
            const uint8_t* b = rows[k] + i;
            const __m256 w = _mm256_set1_ps(weights[k]);
            for (int j = 0; j < 4; ++j) {
                const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * j));
                const __m256 p = _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight)));
                a[j] = k == 0 ? p : _mm256_add_ps(a[j], p);
            }
        }
        for (int j = 0; j < 4; ++j)
            _mm256_storeu_ps(c + i + 8 * j, a[j]);
    }
    for (; i < len; ++i) {
        float a = weights[0] * float(rows[0][i]);
        for (int k = 1; k < n; ++k)
            a += weights[k] * float(rows[k][i]);
        c[i] = a;
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

std::atomic<bool> g_avx2{
#if defined(__x86_64__) || defined(__i386__)
    HasAvx2()
#else
    false
#endif
};

void SumRowBytes(const uint8_t* const* rows, const float* weights, int n, int len, float* c)
{
    if (n == 0) {
        std::fill(c, c + len, 0.f);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (g_avx2.load(std::memory_order_relaxed)) {
        SumRowBytesAvx2(rows, weights, n, len, c);
        return;
    }
#endif
    SumRowBytesPlain(rows, weights, n, len, c);
}

// A destination pixel's channels from the vertical pass's column of floats,
// summed tap by tap in the plain order.
inline void SumTaps(const float* column, const Contributions& cx, int x, float& b, float& g, float& rr, float& a)
{
    b = g = rr = a = 0;
    const int ox = cx.offset[size_t(x)];
    for (int k = 0; k < cx.count[size_t(x)]; ++k) {
        const float* c = &column[size_t(cx.index[size_t(ox + k)]) * 4];
        const float wx = cx.weight[size_t(ox + k)];
        b += wx * c[0];
        g += wx * c[1];
        rr += wx * c[2];
        a += wx * c[3];
    }
}

// One destination row from the vertical pass's column of floats: a pixel's
// four channels are summed together, tap by tap, in the plain order.
void HorizontalRow(const float* column, const Contributions& cx, int w, TColor32* d)
{
#if defined(__x86_64__) || defined(__i386__)
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
    for (int x = 0; x < w; ++x) {
        const int n = cx.count[size_t(x)];
        const int* index = cx.index.data() + cx.offset[size_t(x)];
        const float* weight = cx.weight.data() + cx.offset[size_t(x)];
        __m128 a = zero;
        for (int k = 0; k < n; ++k)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weight[k]), _mm_loadu_ps(column + size_t(index[k]) * 4)));
        // ToByte on each channel: clamped to 0..255, rounded half up.
        const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(a, zero), top), half));
        const __m128i words = _mm_packs_epi32(v, v);
        d[x] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
#else
    for (int x = 0; x < w; ++x) {
        float b, g, rr, a;
        SumTaps(column, cx, x, b, g, rr, a);
        d[x] = (ToByte(a) << 24) | (ToByte(rr) << 16) | (ToByte(g) << 8) | ToByte(b);
    }
#endif
}

void ResizeSeparable(const TBitmap32& src, TBitmap32& dst, int w, int h, const TCustomResampler& r)
{
    const int sw = src.Width();
    const Contributions cx = BuildContributions(sw, w, r);
    const Contributions cy = BuildContributions(src.Height(), h, r);
    TColor32* out = dst.Bits();  // made unique before the threads start
    // Destination rows are independent: each band has its own column buffer.
    // The vertical pass reads the source rows' bytes straight from the
    // picture (neighbouring destination rows share them in the cache).
    // Four bands a thread: a worker the system wakes late (a command after
    // a pause, a busy machine) holds up a small band, not an eighth of the
    // picture.
    qv::ParallelFor(h, [&](int y0, int y1) {
        std::vector<float> column(size_t(sw) * 4);  // vertical pass of one destination row
        std::vector<const uint8_t*> taps;
        for (int y = y0; y < y1; ++y) {
            const int oy = cy.offset[size_t(y)];
            const int n = cy.count[size_t(y)];
            taps.clear();
            for (int k = 0; k < n; ++k)
                taps.push_back(reinterpret_cast<const uint8_t*>(src.ScanLine(cy.index[size_t(oy + k)])));
            SumRowBytes(taps.data(), cy.weight.data() + oy, n, 4 * sw, column.data());
            HorizontalRow(column.data(), cx, w, out + size_t(y) * size_t(w));
        }
    }, 4, 4);
}

// The kernel resize of a layer: every colour counts by its pixel's alpha
// (the colour of a transparent pixel has no weight), and the result is
// divided by the alpha it comes to, so edges fade out in their own colour.
// With every pixel opaque it gives the same bits as ResizeSeparable.
void ResizeSeparableAlpha(const TBitmap32& src, TBitmap32& dst, int w, int h, const TCustomResampler& r)
{
    constexpr bool premultiplied = true;
    const int sw = src.Width();
    const Contributions cx = BuildContributions(sw, w, r);
    const Contributions cy = BuildContributions(src.Height(), h, r);
    TColor32* out = dst.Bits();  // made unique before the threads start
    // Neighbouring destination rows share most source rows: a band keeps the
    // rows of its window as floats in a ring (slot = row mod ring), so each is
    // converted once, when the ring fits in memory.
    int ring = 1;
    for (int y = 0; y < h; ++y)
        if (cy.count[size_t(y)] > 0) {
            const int o = cy.offset[size_t(y)];
            ring = std::max(ring, cy.index[size_t(o + cy.count[size_t(y)] - 1)] - cy.index[size_t(o)] + 1);
        }
    const bool cacheRows = double(ring) * sw * 4 * sizeof(float) <= 64.0 * 1024 * 1024;
    // Destination rows are independent: each band has its own column buffer.
    qv::ParallelFor(h, [&](int y0, int y1) {
        std::vector<float> column(size_t(sw) * 4);  // vertical pass of one destination row
        std::vector<float> rows(cacheRows ? size_t(ring) * size_t(sw) * 4 : 0);
        std::vector<int> rowIn(cacheRows ? size_t(ring) : 0, -1);
        for (int y = y0; y < y1; ++y) {
            std::fill(column.begin(), column.end(), 0.f);
            const int oy = cy.offset[size_t(y)];
            for (int k = 0; k < cy.count[size_t(y)]; ++k) {
                const int sy = cy.index[size_t(oy + k)];
                const TColor32* s = src.ScanLine(sy);
                const float wy = cy.weight[size_t(oy + k)];
                float* c = column.data();
                if (!cacheRows) {
                    for (int x = 0; x < sw; ++x) {
                        const TColor32 p = s[x];
                        const float k = premultiplied ? float(p >> 24) / 255.f : 1.f;
                        c[4 * x + 0] += wy * (k * float(p & 0xFF));
                        c[4 * x + 1] += wy * (k * float((p >> 8) & 0xFF));
                        c[4 * x + 2] += wy * (k * float((p >> 16) & 0xFF));
                        c[4 * x + 3] += wy * float(p >> 24);
                    }
                    continue;
                }
                float* f = rows.data() + size_t(sy % ring) * size_t(sw) * 4;
                if (rowIn[size_t(sy % ring)] != sy) {
                    rowIn[size_t(sy % ring)] = sy;
                    for (int x = 0; x < sw; ++x) {
                        const TColor32 p = s[x];
                        const float k = premultiplied ? float(p >> 24) / 255.f : 1.f;
                        f[4 * x + 0] = k * float(p & 0xFF);
                        f[4 * x + 1] = k * float((p >> 8) & 0xFF);
                        f[4 * x + 2] = k * float((p >> 16) & 0xFF);
                        f[4 * x + 3] = float(p >> 24);
                    }
                }
                // The same products and sums as above, in the same order.
                for (int i = 0; i < 4 * sw; ++i)
                    c[i] += wy * f[i];
            }
            TColor32* d = out + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                float b, g, rr, a;
                SumTaps(column.data(), cx, x, b, g, rr, a);
                if (premultiplied) {
                    const uint32_t alpha = ToByte(a);
                    if (alpha == 0 || !(a > 0.f)) {
                        d[x] = 0;
                        continue;
                    }
                    const float k = 255.f / a;
                    d[x] = (alpha << 24) | (ToByte(rr * k) << 16) | (ToByte(g * k) << 8) | ToByte(b * k);
                    continue;
                }
                d[x] = (ToByte(a) << 24) | (ToByte(rr) << 16) | (ToByte(g) << 8) | ToByte(b);
            }
        }
    }, 4);
}

} // namespace

bool ResizeUsesAvx2() { return g_avx2.load(); }

void SetResizeAvx2(bool on)
{
#if defined(__x86_64__) || defined(__i386__)
    g_avx2.store(on && HasAvx2());
#else
    g_avx2.store(false);
    (void)on;
#endif
}

void ResizeBitmap32(const TBitmap32& Src, TBitmap32& Dst, int NewWidth, int NewHeight, const TCustomResampler& Resampler)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (&Src == &Dst) {
        if (NewWidth == Src.Width() && NewHeight == Src.Height())
            return;
        const TBitmap32 copy(Src);
        ResizeBitmap32(copy, Dst, NewWidth, NewHeight, Resampler);
        return;
    }
    const TDrawMode mode = Dst.DrawMode();
    const uint8_t master = Dst.MasterAlpha();
    if (NewWidth == Src.Width() && NewHeight == Src.Height()) {
        Dst.Assign(Src);
    } else if (Src.Empty()) {
        Dst.SetSize(NewWidth, NewHeight);
    } else {
        Dst.SetSizeUninitialized(NewWidth, NewHeight);
        if (!Dst.Empty()) {
            if (Resampler.Kind() == TResamplerKind::Nearest)
                ResizeNearest(Src, Dst, NewWidth, NewHeight);
            else
                ResizeSeparable(Src, Dst, NewWidth, NewHeight, Resampler);
        }
    }
    Dst.SetDrawMode(mode);
    Dst.SetMasterAlpha(master);
}

void ResizeBitmap32Alpha(const TBitmap32& Src, TBitmap32& Dst, int NewWidth, int NewHeight,
                         const TCustomResampler& Resampler)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    const bool same = NewWidth == Src.Width() && NewHeight == Src.Height();
    if (same || Src.Empty() || Resampler.Kind() == TResamplerKind::Nearest || IsOpaque(Src)) {
        ResizeBitmap32(Src, Dst, NewWidth, NewHeight, Resampler);
        return;
    }
    if (&Src == &Dst) {
        const TBitmap32 copy(Src);
        ResizeBitmap32Alpha(copy, Dst, NewWidth, NewHeight, Resampler);
        return;
    }
    const TDrawMode mode = Dst.DrawMode();
    const uint8_t master = Dst.MasterAlpha();
    Dst.SetSizeUninitialized(NewWidth, NewHeight);
    if (!Dst.Empty())
        ResizeSeparableAlpha(Src, Dst, NewWidth, NewHeight, Resampler);
    Dst.SetDrawMode(mode);
    Dst.SetMasterAlpha(master);
}
