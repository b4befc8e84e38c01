#include "effects/filters/LensEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <emmintrin.h>

#include "effects/filters/TileShrunk.h"
#include "platform/parallel/ParallelFor.h"

namespace {

inline TColor32 Sample(const TBitmap32& src, int W, int H, float fx, float fy)
{
    int ix = int(fx), iy = int(fy);
    float wx0, wx1, wy0, wy1;
    if (fx >= 0) {
        wx1 = fx - float(ix);
        wx0 = 1 - wx1;
    } else {
        wx0 = -(fx - float(ix));
        wx1 = 1 - wx0;
    }
    if (fy >= 0) {
        wy1 = fy - float(iy);
        wy0 = 1 - wy1;
    } else {
        wy0 = -(fy - float(iy));
        wy1 = 1 - wy0;
    }
    if (ix < 0)
        ix = W - 1 - ((-ix) % W);
    else if (ix > W - 1)
        ix %= W;
    if (iy < 0)
        iy = H - 1 - ((-iy) % H);
    else if (iy > H - 1)
        iy %= H;
    const int row0 = iy, row1 = iy + 1 >= H ? H - iy - 1 : iy + 1;
    const int col0 = ix, col1 = ix + 1 >= W ? W - ix - 1 : ix + 1;
    const TColor32* l0 = src.ScanLine(row0);
    const TColor32* l1 = src.ScanLine(row1);
    // The four pixels' channels (blue, green, red, alpha in the lanes) weighted
    // and summed in float, in the same order for every lane; the conversion
    // back rounds to nearest with ties to even (the default rounding mode).
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [zero](TColor32 c) {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero));
    };
    __m128 acc = _mm_mul_ps(lanes(l0[col0]), _mm_set1_ps(wx0 * wy0));
    acc = _mm_add_ps(acc, _mm_mul_ps(lanes(l0[col1]), _mm_set1_ps(wx1 * wy0)));
    acc = _mm_add_ps(acc, _mm_mul_ps(lanes(l1[col0]), _mm_set1_ps(wx0 * wy1)));
    acc = _mm_add_ps(acc, _mm_mul_ps(lanes(l1[col1]), _mm_set1_ps(wx1 * wy1)));
    const __m128i v = _mm_cvtps_epi32(acc);
    return TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero)));
}

// sin and cos of x in single precision: x is reduced by the nearest multiple
// of pi / 2 (in two parts, so large turns keep their accuracy) and the
// minimax polynomials of the quarter turn give both.
inline void SinCos(float x, float& s, float& c)
{
    // Adding 1.5 * 2^23 rounds to an integer (ties to even) for |x| < 2^22.
    const float q = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const int k = int(q);
    float t = x - q * 1.5703125f;
    t = t - q * 4.83826794e-4f;
    const float t2 = t * t;
    const float sp = t + t * t2 * (-1.6666654611e-1f + t2 * (8.3321608736e-3f + t2 * -1.9515295891e-4f));
    const float cp = 1.0f - 0.5f * t2 + t2 * t2 * (4.166664568298827e-2f + t2 * (-1.388731625493765e-3f + t2 * 2.443315711809948e-5f));
    switch (k & 3) {
    case 0: s = sp, c = cp; break;
    case 1: s = cp, c = -sp; break;
    case 2: s = -sp, c = -cp; break;
    default: s = -cp, c = sp; break;
    }
}

// SinCos on four lanes, step for step.
inline void SinCos4(__m128 x, __m128& s, __m128& c)
{
    const __m128 magic = _mm_set1_ps(12582912.0f);
    const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(0.636619772f)), magic), magic);
    const __m128i k = _mm_cvttps_epi32(q);
    __m128 t = _mm_sub_ps(x, _mm_mul_ps(q, _mm_set1_ps(1.5703125f)));
    t = _mm_sub_ps(t, _mm_mul_ps(q, _mm_set1_ps(4.83826794e-4f)));
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 ps = _mm_add_ps(_mm_set1_ps(8.3321608736e-3f), _mm_mul_ps(t2, _mm_set1_ps(-1.9515295891e-4f)));
    ps = _mm_add_ps(_mm_set1_ps(-1.6666654611e-1f), _mm_mul_ps(t2, ps));
    const __m128 sp = _mm_add_ps(t, _mm_mul_ps(_mm_mul_ps(t, t2), ps));
    __m128 pc = _mm_add_ps(_mm_set1_ps(-1.388731625493765e-3f), _mm_mul_ps(t2, _mm_set1_ps(2.443315711809948e-5f)));
    pc = _mm_add_ps(_mm_set1_ps(4.166664568298827e-2f), _mm_mul_ps(t2, pc));
    const __m128 cp = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), t2)),
                                 _mm_mul_ps(_mm_mul_ps(t2, t2), pc));
    // k & 1 swaps sine and cosine (the cosine taking the sine's opposite);
    // k & 2 turns both round.
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 s1 = _mm_or_ps(_mm_and_ps(odd, cp), _mm_andnot_ps(odd, sp));
    const __m128 c1 = _mm_or_ps(_mm_and_ps(odd, _mm_xor_ps(sp, sign)), _mm_andnot_ps(odd, cp));
    const __m128 flip = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, _mm_set1_epi32(2)), _mm_set1_epi32(2))), sign);
    s = _mm_xor_ps(s1, flip);
    c = _mm_xor_ps(c1, flip);
}

}  // namespace

namespace {

// Sources further than this are treated as the lens's singularity.
constexpr float kFar = 1.0e8f;

// Builds the picture from rowMap(y, w, fx, fy), which fills the source
// positions of one row; a position that is not finite or lies impossibly far
// (the lens's singularity) keeps the pixel's own colour.
template <class RowMap>
void Remap(TBitmap32& bmp, const TEffectProgress& progress, RowMap rowMap)
{
    if (bmp.Empty()) {
        if (progress.Done)
            progress.Done();
        return;
    }
    const TBitmap32 src(bmp);
    TBitmap32 out;
    out.SetSizeUninitialized(bmp.Width(), bmp.Height());
    TColor32* const bits = out.Bits();
    const int w = bmp.Width(), h = bmp.Height();
    ForRowsWithProgress(bmp.Height(), progress, [&](int y0, int y1) {
        std::vector<float> xs(size_t(w) + 4), ys(size_t(w) + 4);
        for (int y = y0; y < y1; ++y) {
            rowMap(y, w, xs.data(), ys.data());
            TColor32* d = bits + size_t(y) * size_t(w);
            const TColor32* own = src.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const float fx = xs[size_t(x)], fy = ys[size_t(x)];
                d[x] = std::fabs(fx) < kFar && std::fabs(fy) < kFar ? Sample(src, w, h, fx, fy) : own[x];
            }
        }
    });
    out.SetDrawMode(bmp.DrawMode());
    out.SetMasterAlpha(bmp.MasterAlpha());
    bmp = std::move(out);
}

const TEffectProgress& ProgressFor(int mode, const TEffectContext& ctx)
{
    static const TEffectProgress none;
    return mode == 33 ? ctx.Progress : none;
}

}  // namespace

TColor32 WrapBilinearSample(const TBitmap32& src, float fx, float fy)
{
    return Sample(src, src.Width(), src.Height(), fx, fy);
}

void Fisha(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx)
{
    const float cx = float(bmp.Width()) / 2, cy = float(bmp.Height()) / 2;
    const float r0 = float(std::max(bmp.Width(), bmp.Height())) * float(0.05 * p.amount + 0.6);
    // Four pixels at a time; every lane does the scalar steps below in the
    // same order (IEEE division and square root round alike in both).
    Remap(bmp, ProgressFor(p.mode, ctx), [=](int y, int w, float* xs, float* ys) {
        const float dy = float(y) - cy;
        const float half = r0 / 2;
        int x = 0;
        const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy), vdy = _mm_set1_ps(dy), vr0 = _mm_set1_ps(r0);
        const __m128 one = _mm_set1_ps(1), vhalf = _mm_set1_ps(half), zero = _mm_setzero_ps();
        const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
        for (; x + 4 <= w; x += 4) {
            const __m128 dx = _mm_sub_ps(_mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3)), vcx);
            const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(vdy, vdy)));
            const __m128 q = _mm_sub_ps(one, _mm_div_ps(r, vr0));
            const __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_div_ps(one, q), one), vhalf);
            __m128 fx = _mm_add_ps(vcx, _mm_div_ps(_mm_mul_ps(dx, f), r));
            __m128 fy = _mm_add_ps(vcy, _mm_div_ps(_mm_mul_ps(vdy, f), r));
            const __m128 edge = _mm_cmpeq_ps(q, zero);
            fx = _mm_or_ps(_mm_and_ps(edge, nan), _mm_andnot_ps(edge, fx));
            const __m128 centre = _mm_cmpeq_ps(r, zero);
            fx = _mm_or_ps(_mm_and_ps(centre, vcx), _mm_andnot_ps(centre, fx));
            fy = _mm_or_ps(_mm_and_ps(centre, vcy), _mm_andnot_ps(centre, fy));
            _mm_storeu_ps(xs + x, fx);
            _mm_storeu_ps(ys + x, fy);
        }
        for (; x < w; ++x) {
            const float dx = float(x) - cx;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float q = 1 - r / r0;
            const float f = (1 / q - 1) * half;
            if (r == 0) {
                xs[x] = cx, ys[x] = cy;
            } else if (q == 0) {
                xs[x] = ys[x] = std::numeric_limits<float>::quiet_NaN();  // the lens's edge: the pixel stays
            } else {
                xs[x] = cx + dx * f / r;
                ys[x] = cy + dy * f / r;
            }
        }
    });
}

void Multy(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx)
{
    if (bmp.Empty() || p.amount + 5 == 0) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    const double cell = bmp.Width() / (p.amount + 5);
    TileShrunkCopy(bmp, cell > 0 ? (cell < bmp.Width() ? RoundHalfEven(cell) : bmp.Width()) : 0);
    if (p.amount == 5 || p.amount == 6) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    Fisha(bmp, p, ctx);
}

void MyTwist(TBitmap32& Bmp, const TTwistParams& p, const TEffectContext& ctx)
{
    // In 64 bits: far-out amounts must not overflow; beyond 2^30 the turn is nil anyway.
    const int64_t T64 = (16 - int64_t(p.amount)) * RoundHalfEven(Bmp.Width() / 20.0);
    const int T = int(std::clamp<int64_t>(T64, -(int64_t(1) << 30), int64_t(1) << 30));
    if (T == 0 || Bmp.Empty()) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    const float cx = float(Bmp.Width() - 1) / 2, cy = float(Bmp.Height() - 1) / 2;
    const float invT = 1.0f / float(T);
    // theta = angle(dx, dy) - r / T + pi / 2; the angle's cosine and sine
    // are dx / r and dy / r, so the turn is one rotation of (dx, dy) by
    // phi = pi / 2 - r / T (the centre, r = 0, stays where it is).
    Remap(Bmp, ProgressFor(p.mode, ctx), [=](int y, int w, float* xs, float* ys) {
        const float dy = float(y) - cy;
        int x = 0;
        const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy), vdy = _mm_set1_ps(dy);
        for (; x + 4 <= w; x += 4) {
            const __m128 dx = _mm_sub_ps(_mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3)), vcx);
            const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(vdy, vdy)));
            const __m128 phi = _mm_sub_ps(_mm_set1_ps(1.5707964f), _mm_mul_ps(r, _mm_set1_ps(invT)));
            __m128 s4, c4;
            SinCos4(phi, s4, c4);
            _mm_storeu_ps(xs + x, _mm_add_ps(vcx, _mm_sub_ps(_mm_mul_ps(dx, c4), _mm_mul_ps(vdy, s4))));
            _mm_storeu_ps(ys + x, _mm_add_ps(vcy, _mm_add_ps(_mm_mul_ps(dx, s4), _mm_mul_ps(vdy, c4))));
        }
        for (; x < w; ++x) {
            const float dx = float(x) - cx;
            const float r = std::sqrt(dx * dx + dy * dy);
            float s, c;
            SinCos(1.5707964f - r * invT, s, c);
            xs[x] = cx + (dx * c - dy * s);
            ys[x] = cy + (dx * s + dy * c);
        }
    });
}

void ApplyBloatDistortion(TBitmap32& Bitmap, float power)
{
    const float hx = std::max(1.0f, float(Bitmap.Width() - 1) / 2), hy = std::max(1.0f, float(Bitmap.Height() - 1) / 2);
    const float cx = float(Bitmap.Width() - 1) / 2, cy = float(Bitmap.Height() - 1) / 2;
    const bool fishEye = power == 10.0f;
    Remap(Bitmap, {}, [=](int y, int w, float* xs, float* ys) {
        const float v = (float(y) - cy) / hy;
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) - cx) / hx;
            const float rho2 = u * u + v * v;
            if (rho2 >= 1) {
                xs[x] = ys[x] = std::numeric_limits<float>::quiet_NaN();  // outside the lens: the pixel stays
                continue;
            }
            float s;
            if (fishEye) {
                const float rho = std::sqrt(rho2);
                s = rho > 0 ? float(2 / M_PI) * std::asin(rho) / rho : float(2 / M_PI);
            } else {
                const float k = 1 - rho2;
                s = 1 - power * k * k;
            }
            xs[x] = cx + u * s * hx;
            ys[x] = cy + v * s * hy;
        }
    });
}
