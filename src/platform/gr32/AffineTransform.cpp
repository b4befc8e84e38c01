#include "platform/gr32/AffineTransform.h"

#include "platform/gr32/AlphaMix.h"

#include "platform/parallel/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void TAffineTransformation::Clear()
{
    const double id[2][3] = {{1, 0, 0}, {0, 1, 0}};
    std::memcpy(Matrix, id, sizeof(Matrix));
}

void TAffineTransformation::Multiply(const double a[2][3])
{
    double r[2][3];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * Matrix[0][j] + a[i][1] * Matrix[1][j];
        r[i][2] += a[i][2];
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            Matrix[i][j] = r[i][j];
}

void TAffineTransformation::Translate(double dx, double dy)
{
    const double a[2][3] = {{1, 0, dx}, {0, 1, dy}};
    Multiply(a);
}

void TAffineTransformation::Scale(double sx, double sy)
{
    const double a[2][3] = {{sx, 0, 0}, {0, sy, 0}};
    Multiply(a);
}

void TAffineTransformation::Rotate(double alpha)
{
    const double r = alpha * std::numbers::pi / 180.0;
    double s = std::sin(r), c = std::cos(r);
    // Keep quarter turns exact so that they move pixel centres onto centres.
    if (std::fmod(alpha, 90.0) == 0.0) {
        s = std::round(s);
        c = std::round(c);
    }
    const double a[2][3] = {{c, s, 0}, {-s, c, 0}};
    Multiply(a);
}

void TAffineTransformation::Rotate(double cx, double cy, double alpha)
{
    Translate(-cx, -cy);
    Rotate(alpha);
    Translate(cx, cy);
}

QPointF TAffineTransformation::Transform(const QPointF& p) const
{
    return QPointF(Matrix[0][0] * p.x() + Matrix[0][1] * p.y() + Matrix[0][2],
                   Matrix[1][0] * p.x() + Matrix[1][1] * p.y() + Matrix[1][2]);
}

bool TAffineTransformation::IsSingular() const
{
    const double det = Matrix[0][0] * Matrix[1][1] - Matrix[0][1] * Matrix[1][0];
    return !(std::fabs(det) > 1e-12) || !std::isfinite(det);
}

QPointF TAffineTransformation::ReverseTransform(const QPointF& p) const
{
    const double det = Matrix[0][0] * Matrix[1][1] - Matrix[0][1] * Matrix[1][0];
    const double x = p.x() - Matrix[0][2], y = p.y() - Matrix[1][2];
    return QPointF((Matrix[1][1] * x - Matrix[0][1] * y) / det, (-Matrix[1][0] * x + Matrix[0][0] * y) / det);
}

QRectF TAffineTransformation::GetTransformedBounds(const QRectF& r) const
{
    const QPointF p[4] = {Transform(r.topLeft()), Transform(r.topRight()), Transform(r.bottomRight()),
                          Transform(r.bottomLeft())};
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (const QPointF& q : p) {
        x0 = std::min(x0, q.x());
        x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y());
        y1 = std::max(y1, q.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

namespace {

constexpr int kFracBits = 8;  // sub-pixel positions of the weight tables
constexpr int kFracSteps = 1 << kFracBits;
constexpr double kOne32 = 4294967296.0;  // 1.0 in 32.32 fixed point
constexpr int kWeightBits = 14;

// Kernel weights of the four taps -1..2 around a sample for every sub-pixel
// fraction, in 2.14 fixed point summing exactly to 1 (flat areas stay flat).
struct KernelTable {
    int16_t w[kFracSteps][4];
};

void BuildKernelTable(const TCustomKernel& kernel, KernelTable& t)
{
    for (int f = 0; f < kFracSteps; ++f) {
        const double fx = double(f) / kFracSteps;
        double d[4] = {kernel.Filter(fx + 1), kernel.Filter(fx), kernel.Filter(1 - fx), kernel.Filter(2 - fx)};
        const double sum = d[0] + d[1] + d[2] + d[3];
        int total = 0;
        for (int k = 0; k < 4; ++k) {
            t.w[f][k] = int16_t(std::lround(d[k] / sum * (1 << kWeightBits)));
            total += t.w[f][k];
        }
        t.w[f][fx < 0.5 ? 1 : 2] += int16_t((1 << kWeightBits) - total);
    }
}

struct Span {
    int x0, x1;  // [x0, x1)
};

// Destination columns of row y whose source point may lie in the source.
Span RowSpan(const double inv[2][3], double cy, int xmin, int xmax, int sw, int sh)
{
    double lo = xmin, hi = xmax;
    auto limit = [&](double a, double b, double size) {
        // 0 <= a * (x + 0.5) + b < size, with a pixel of slack each side.
        if (std::fabs(a) < 1e-15) {
            if (b < -1 || b > size + 1)
                hi = lo - 1;
            return;
        }
        double t0 = (-1 - b) / a - 0.5, t1 = (size + 1 - b) / a - 0.5;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, std::floor(t0));
        hi = std::min(hi, std::ceil(t1) + 1);
    };
    limit(inv[0][0], inv[0][1] * cy + inv[0][2], sw);
    limit(inv[1][0], inv[1][1] * cy + inv[1][2], sh);
    if (hi <= lo)
        return {0, 0};
    return {int(lo), int(hi)};
}

// Opaque: every alpha of the picture is 255, so no two taps differ in it.
template <bool Opaque>
inline TColor32 SampleLinear(const TColor32* bits, int sw, int sh, int64_t u, int64_t v)
{
    // u, v: 32.32 positions in pixel-index space (centre of pixel i at i).
    const int ix = int(u >> 32), iy = int(v >> 32);
    const uint32_t fx = uint32_t(u >> (32 - kFracBits)) & (kFracSteps - 1);
    const uint32_t fy = uint32_t(v >> (32 - kFracBits)) & (kFracSteps - 1);
#ifdef __SSE2__
    // Inside the picture the two taps of a row are neighbours: both rows are
    // interpolated at once, one 16-bit lane per channel. a * (256 - f) + b * f
    // + 128 stays below 2^16, so every lane gives the bits of the scalar form.
    if (uint32_t(ix) < uint32_t(sw - 1) && uint32_t(iy) < uint32_t(sh - 1) &&
        (Opaque || !AlphasDiffer(bits[size_t(iy) * size_t(sw) + size_t(ix)], bits[size_t(iy) * size_t(sw) + size_t(ix) + 1],
                      bits[size_t(iy + 1) * size_t(sw) + size_t(ix)],
                      bits[size_t(iy + 1) * size_t(sw) + size_t(ix) + 1]))) {
        const TColor32* p0 = bits + size_t(iy) * size_t(sw) + size_t(ix);
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + sw)), zero);
        // Left taps of both rows in the low half, right taps in the high half.
        const __m128i left = _mm_unpacklo_epi64(a, b), right = _mm_unpackhi_epi64(a, b);
        const __m128i round = _mm_set1_epi16(0x80);
        const __m128i h = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(short(kFracSteps - fx))),
                                        _mm_mullo_epi16(right, _mm_set1_epi16(short(fx)))),
                          round),
            kFracBits);
        const __m128i v = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(h, _mm_set1_epi16(short(kFracSteps - fy))),
                                        _mm_mullo_epi16(_mm_unpackhi_epi64(h, h), _mm_set1_epi16(short(fy)))),
                          round),
            kFracBits);
        return TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    }
#endif
    const int x0 = std::clamp(ix, 0, sw - 1), x1 = std::clamp(ix + 1, 0, sw - 1);
    const int y0 = std::clamp(iy, 0, sh - 1), y1 = std::clamp(iy + 1, 0, sh - 1);
    const TColor32* r0 = bits + size_t(y0) * size_t(sw);
    const TColor32* r1 = bits + size_t(y1) * size_t(sw);
    // Where transparency changes, colours count by their alpha.
    if (AlphasDiffer(r0[x0], r0[x1], r1[x0], r1[x1]))
        return BilinearAlphaWeighted(r0[x0], r0[x1], r1[x0], r1[x1], fx, fy);
    auto lerp = [](TColor32 a, TColor32 b, uint32_t f) {
        const uint32_t g = kFracSteps - f;
        const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> kFracBits) & 0x00FF00FFu;
        const uint32_t ag =
            ((((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> kFracBits) & 0x00FF00FFu;
        return rb | (ag << 8);
    };
    return lerp(lerp(r0[x0], r0[x1], fx), lerp(r1[x0], r1[x1], fx), fy);
}

struct CubicSampler {
    KernelTable table;
#ifdef __SSE2__
    __m128i pair01[kFracSteps];  // horizontal weights w0 w1 repeated
    __m128i pair23[kFracSteps];  // w2 w3 repeated
    __m128 vert[kFracSteps][4];  // vertical weights, scaled back to 1
#endif

    explicit CubicSampler(const TCustomKernel& kernel)
    {
        BuildKernelTable(kernel, table);
#ifdef __SSE2__
        const float unit = 1.0f / float(1 << kWeightBits) / float(1 << kWeightBits);
        for (int f = 0; f < kFracSteps; ++f) {
            const int16_t* w = table.w[f];
            pair01[f] = _mm_set_epi16(w[1], w[0], w[1], w[0], w[1], w[0], w[1], w[0]);
            pair23[f] = _mm_set_epi16(w[3], w[2], w[3], w[2], w[3], w[2], w[3], w[2]);
            for (int k = 0; k < 4; ++k)
                vert[f][k] = _mm_set1_ps(float(w[k]) * unit);
        }
#endif
    }

    // rows[k] points at the first of four pixels of tap row k.
    inline TColor32 Combine(const TColor32* const rows[4], uint32_t fx, uint32_t fy) const
    {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k]));
            // Interleave pixels 0/1 and 2/3 byte by byte so that one
            // multiply-add sums a channel of two neighbours.
            __m128i a = _mm_unpacklo_epi8(px, _mm_srli_si128(px, 4));
            __m128i b = _mm_unpacklo_epi8(_mm_srli_si128(px, 8), _mm_srli_si128(px, 12));
            a = _mm_unpacklo_epi8(a, zero);
            b = _mm_unpacklo_epi8(b, zero);
            const __m128i h = _mm_add_epi32(_mm_madd_epi16(a, pair01[fx]), _mm_madd_epi16(b, pair23[fx]));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_cvtepi32_ps(h), vert[fy][k]));
        }
        __m128i r = _mm_cvtps_epi32(acc);
        r = _mm_packs_epi32(r, r);
        r = _mm_packus_epi16(r, r);
        return TColor32(_mm_cvtsi128_si32(r));
#else
        const int16_t* wx = table.w[fx];
        const int16_t* wy = table.w[fy];
        const float unit = 1.0f / float(1 << kWeightBits) / float(1 << kWeightBits);
        TColor32 out = 0;
        for (int ch = 0; ch < 32; ch += 8) {
            float acc = 0;
            for (int k = 0; k < 4; ++k) {
                int h = 0;
                for (int t = 0; t < 4; ++t)
                    h += wx[t] * int((rows[k][t] >> ch) & 0xFF);
                acc += float(h) * float(wy[k]) * unit;
            }
            const float c = std::nearbyint(std::clamp(acc, 0.f, 255.f));
            out |= TColor32(c) << ch;
        }
        return out;
#endif
    }

    inline TColor32 Sample(const TColor32* bits, int sw, int sh, int64_t u, int64_t v) const
    {
        const int ix = int(u >> 32), iy = int(v >> 32);
        const uint32_t fx = uint32_t(u >> (32 - kFracBits)) & (kFracSteps - 1);
        const uint32_t fy = uint32_t(v >> (32 - kFracBits)) & (kFracSteps - 1);
        if (ix >= 1 && ix + 2 < sw && iy >= 1 && iy + 2 < sh) {
            const TColor32* base = bits + size_t(iy - 1) * size_t(sw) + size_t(ix - 1);
            const TColor32* const rows[4] = {base, base + sw, base + 2 * size_t(sw), base + 3 * size_t(sw)};
            return Combine(rows, fx, fy);
        }
        // Near the edges the taps repeat the border pixels.
        TColor32 local[16];
        for (int k = 0; k < 4; ++k) {
            const TColor32* row = bits + size_t(std::clamp(iy - 1 + k, 0, sh - 1)) * size_t(sw);
            for (int t = 0; t < 4; ++t)
                local[4 * k + t] = row[std::clamp(ix - 1 + t, 0, sw - 1)];
        }
        const TColor32* const rows[4] = {local, local + 4, local + 8, local + 12};
        return Combine(rows, fx, fy);
    }
};

// Opaque: the source is known to be opaque at full master alpha, so its
// samples are opaque and cover what is below them.
template <TResamplerKind Kind, bool Blend, bool Opaque>
void TransformRows(TColor32* dstBits, int dstWidth, const TBitmap32& src, const double inv[2][3], int x0, int y0,
                   int x1, int y1, const CubicSampler* cubic)
{
    const int sw = src.Width(), sh = src.Height();
    const TColor32* bits = src.ConstBits();
    const uint8_t master = src.MasterAlpha();
    const int64_t du = std::llround(inv[0][0] * kOne32);
    const int64_t dv = std::llround(inv[1][0] * kOne32);
    constexpr bool interpolating = Kind != TResamplerKind::Nearest;
    const int64_t half = interpolating ? (int64_t(1) << 31) : 0;
    // Tiles keep the source rows a turned destination row crosses in cache.
    constexpr int kTileW = 256, kTileH = 32;
    for (int ty = y0; ty < y1; ty += kTileH) {
        const int tyEnd = std::min(y1, ty + kTileH);
        for (int tx = x0; tx < x1; tx += kTileW) {
            const int txEnd = std::min(x1, tx + kTileW);
            for (int y = ty; y < tyEnd; ++y) {
                const double cy = y + 0.5;
                const Span span = RowSpan(inv, cy, tx, txEnd, sw, sh);
                if (span.x1 <= span.x0)
                    continue;
                const double cx = span.x0 + 0.5;
                int64_t u = std::llround((inv[0][0] * cx + inv[0][1] * cy + inv[0][2]) * kOne32);
                int64_t v = std::llround((inv[1][0] * cx + inv[1][1] * cy + inv[1][2]) * kOne32);
                TColor32* out = dstBits + size_t(y) * size_t(dstWidth);
                // The pixel centre must fall inside the source picture. u and
                // v move by fixed steps, so the pixels that do form one run:
                // its ends are found here and the run is sampled without a
                // test per pixel.
                auto outside = [sw, sh](int64_t uu, int64_t vv) {
                    return uint64_t(uu >> 32) >= uint64_t(sw) || uint64_t(vv >> 32) >= uint64_t(sh);
                };
                int xa = span.x0, xb = span.x1;
                while (xa < xb && outside(u, v)) {
                    ++xa;
                    u += du;
                    v += dv;
                }
                if (xa < xb) {
                    int64_t ue = u + du * (xb - 1 - xa), ve = v + dv * (xb - 1 - xa);
                    while (xb > xa && outside(ue, ve)) {
                        --xb;
                        ue -= du;
                        ve -= dv;
                    }
                }
                for (int x = xa; x < xb; ++x, u += du, v += dv) {
                    const int64_t iu = u >> 32, iv = v >> 32;
                    TColor32 c;
                    if constexpr (Kind == TResamplerKind::Nearest)
                        c = bits[size_t(iv) * size_t(sw) + size_t(iu)];
                    else if constexpr (Kind == TResamplerKind::Kernel)
                        c = cubic->Sample(bits, sw, sh, u - half, v - half);
                    else
                        c = SampleLinear<Opaque>(bits, sw, sh, u - half, v - half);
                    if constexpr (Blend) {
                        // An opaque pixel at full master alpha covers what is below.
                        if (Opaque || ((c >> 24) == 0xFF && master == 0xFF))
                            out[x] = c;
                        else
                            out[x] = BlendOver(c, out[x], master);
                    }
                    else
                        out[x] = c;
                }
            }
        }
    }
}

// Destination rows are independent, so bands of them run on the worker
// threads; every pixel is computed exactly as on one thread. A turned
// picture covers the rows near its corners only in part, so rows take
// unequal time: many bands, taken by whichever thread is free, keep every
// thread busy to the end.
template <TResamplerKind Kind>
void TransformKind(TBitmap32& dst, const TBitmap32& src, const double inv[2][3], int x0, int y0, int x1, int y1,
                   const CubicSampler* cubic)
{
    TColor32* bits = dst.Bits();  // made unique before the threads start
    const int w = dst.Width();
    const bool blend = src.DrawMode() == TDrawMode::dmBlend;
    // Only the bilinear samples test alphas per pixel; a photo (known
    // opaque) skips those tests and the blending.
    const bool opaque = Kind == TResamplerKind::Linear && KnownOpaque(src) && src.MasterAlpha() == 0xFF;
    qv::ParallelFor(y1 - y0, [&](int b0, int b1) {
        if (opaque)
            TransformRows<Kind, false, true>(bits, w, src, inv, x0, y0 + b0, x1, y0 + b1, cubic);
        else if (blend)
            TransformRows<Kind, true, false>(bits, w, src, inv, x0, y0 + b0, x1, y0 + b1, cubic);
        else
            TransformRows<Kind, false, false>(bits, w, src, inv, x0, y0 + b0, x1, y0 + b1, cubic);
    }, 16, qv::kFineBandsPerThread);
}

} // namespace

void Transform(TBitmap32& Dst, const TBitmap32& Src, const TAffineTransformation& Transformation,
               const TCustomResampler& Resampler)
{
    if (Src.Empty() || Dst.Empty() || Transformation.IsSingular() || &Src == &Dst)
        return;
    const QRectF bounds = Transformation.GetTransformedBounds(QRectF(0, 0, Src.Width(), Src.Height()));
    const int x0 = std::max(0, int(std::floor(bounds.left())));
    const int y0 = std::max(0, int(std::floor(bounds.top())));
    const int x1 = std::min(Dst.Width(), int(std::ceil(bounds.right())));
    const int y1 = std::min(Dst.Height(), int(std::ceil(bounds.bottom())));
    if (x1 <= x0 || y1 <= y0)
        return;

    // Inverse matrix: destination point -> source point.
    const double(&m)[2][3] = Transformation.Matrix;
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double inv[2][3] = {
        {m[1][1] / det, -m[0][1] / det, (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / det},
        {-m[1][0] / det, m[0][0] / det, (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det},
    };

    switch (Resampler.Kind()) {
    case TResamplerKind::Nearest:
        TransformKind<TResamplerKind::Nearest>(Dst, Src, inv, x0, y0, x1, y1, nullptr);
        break;
    case TResamplerKind::Linear:
    case TResamplerKind::Draft:
        TransformKind<TResamplerKind::Linear>(Dst, Src, inv, x0, y0, x1, y1, nullptr);
        break;
    case TResamplerKind::Kernel: {
        // The table holds four taps: kernels here reach two pixels each way.
        auto sampler = std::make_unique<CubicSampler>(static_cast<const TKernelResampler&>(Resampler).Kernel());
        TransformKind<TResamplerKind::Kernel>(Dst, Src, inv, x0, y0, x1, y1, sampler.get());
        break;
    }
    }
}
