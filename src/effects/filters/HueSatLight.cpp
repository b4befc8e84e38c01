#include "effects/filters/HueSatLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/parallel/ParallelFor.h"

namespace {

// Positive saturation grows along a power curve so that the top of the
// slider (255) means 727 while small values stay small.
int RemapSaturation(int saturation)
{
    if (saturation <= 0)
        return saturation;
    return int(std::nearbyint(std::pow(saturation / 25.5, 1.7) * 14.5));
}

// The parameters of one run, all loop-invariant.
struct HslParams {
    int hue;            // -180..180
    int satMagnitude;   // |remapped saturation|, 0..727
    int satSign;        // 0 for positive, -1 for negative saturation
    int lightA;         // lightness curve: i + sign * ((lightA * i + lightB) >> 8)
    int lightB;
    int lightSign;      // 0: lighter (add), -1: darker (subtract)
};

// Eight lanes at a time through the compiler's vector types: the kernel is
// vector code by construction instead of relying on the optimiser to turn a
// scalar loop with many choices into one (it stops doing so after small
// changes). On machines without AVX2 each operation splits into two halves.
// The helpers below are inlined into the kernel; their vector arguments never
// cross a real call, so the warning about the AVX calling convention is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef int32_t V8i __attribute__((vector_size(32)));
typedef uint32_t V8u __attribute__((vector_size(32)));
typedef float V8f __attribute__((vector_size(32)));

inline V8i Min(V8i a, V8i b) { return a < b ? a : b; }
inline V8i Max(V8i a, V8i b) { return a > b ? a : b; }
inline V8f ToFloat(V8i v) { return __builtin_convertvector(v, V8f); }
inline V8i Truncate(V8f v) { return __builtin_convertvector(v, V8i); }

// n div d for 0 <= n < 2^24 and 1 <= d <= 510 whenever the quotient is at
// most 255: the float quotient is then never within rounding distance of the
// next integer, so truncating it is exact.
inline V8i DivExact(V8i n, V8i d) { return Truncate(ToFloat(n) / ToFloat(d)); }

// n div k for 0 <= n < 2^23 with a quotient of at most 727 and k >= 255:
// adding a half keeps n + 0.5 exact and puts the true quotient at least
// 0.5 / k from every integer, more than the two roundings of the product by
// the reciprocal can move it.
inline V8i DivConst(V8i n, float reciprocal) { return Truncate((ToFloat(n) + 0.5f) * reciprocal); }

// The lightness curve, i - (i * -l) div 256 for darker settings and
// i + l * (255 - i) div 256 for lighter ones, as one formula: the shifted
// term is never negative, and its sign is the setting's. The result stays
// within 0..255 for every byte, so it needs no clamp.
inline V8i LightCurve(V8i i, int a, int b, int sign)
{
    const V8i t = (a * i + b) >> 8;
    return i + ((t ^ sign) - sign);
}

// (60 m1 + D w) div 15300 for the hue weight w of a channel at t degrees:
// the weight between lo (0) and hi (60) rises over the first 60 degrees,
// holds up to 180 and falls back by 240. At 0 and 60 this is exactly
// m1 div 255 and m2 div 255.
inline V8i ChannelValue(V8i t, V8i base60, V8i D)
{
    const V8i zero = {}, sixty = zero + 60;
    const V8i w = Max(zero, Min(Min(t, 240 - t), sixty));
    return DivConst(base60 + D * w, 1.0f / 15300.0f);
}

// Eight pixels; every value is the same integer as the textbook formula
// gives, and the bounds noted below are why no clamps are needed.
__attribute__((target_clones("avx2", "default")))
void HslRun8(const TColor32* s, TColor32* d, size_t blocks, HslParams p)
{
    const int la = p.lightA, lb = p.lightB, ls = p.lightSign;
    for (size_t k = 0; k < blocks; ++k, s += 8, d += 8) {
        V8u c;
        __builtin_memcpy(&c, s, sizeof c);
        const V8i r = V8i((c >> 16) & 0xFF);
        const V8i g = V8i((c >> 8) & 0xFF);
        const V8i b = V8i(c & 0xFF);
        const V8u alpha = c & 0xFF000000u;

        // Which byte is largest, with the ties resolved as the hue formula
        // needs them: green before red unless green is smaller, blue only when
        // strictly larger than both. Comparisons give all-ones lanes.
        const V8i gLess = g < r;
        const V8i rgMax = Max(r, g);
        const V8i bMax = rgMax < b;
        const V8i mx = Max(rgMax, b);
        const V8i mn = Min(Min(r, g), b);
        V8i delta = gLess ? g - b : b - r;
        delta = bMax ? r - g : delta;
        const V8i base = (120 & ~gLess & ~bMax) | (240 & bMax);

        const V8i sum = mx + mn;
        const V8i diff = mx - mn;
        const V8i L = sum >> 1;
        const V8i one = V8i{} + 1;
        const V8i den = L < 128 ? sum : 512 - sum;  // 0 only for black, where diff is 0
        const V8i sat0 = DivExact(diff * 255, Max(den, one));
        // sat0 * saturation div 255, truncated towards zero, through its
        // magnitude (at most 255 * 727).
        const V8i scaled = DivConst(sat0 * p.satMagnitude, 1.0f / 255.0f);
        const V8i S = Min(Max(sat0 + ((scaled ^ p.satSign) - p.satSign), V8i{}), V8i{} + 255);

        // Hue step delta * 60 div diff, truncated towards zero.
        const V8i deltaSign = delta >> 31;
        const V8i absDelta = (delta ^ deltaSign) - deltaSign;
        const V8i q = DivExact(absDelta * 60, Max(diff, one));
        V8i H = ((q ^ deltaSign) - deltaSign) + p.hue + base;
        H += (360 & (H < 0)) - (360 & (H > 359));

        // m2 = L (255 + S) below the middle and (L + S) 255 - L S above it,
        // both 255 L + S min(L, 255 - L). m2 <= 65025 and m1 <= 65280 (65280
        // only for white, which is grey), so the channel values are bytes.
        const V8i m2 = 255 * L + S * Min(L, 255 - L);
        const V8i m1 = 511 * L - m2;
        const V8i D = m2 - m1;
        // Each channel sits at its own offset on the hue circle: red 120
        // degrees ahead of green, blue 120 behind.
        const V8i tr = H + 120 - (360 & (H >= 240));
        const V8i tb = H + 240 - (360 & (H >= 120));
        const V8i base60 = 60 * m1;
        // Without saturation the pixel is the grey of its lightness.
        const V8i grey = S == 0;
        const V8i rOut = grey ? L : ChannelValue(tr, base60, D);
        const V8i gOut = grey ? L : ChannelValue(H, base60, D);
        const V8i bOut = grey ? L : ChannelValue(tb, base60, D);
        const V8u out = alpha | (V8u(LightCurve(rOut, la, lb, ls)) << 16) | (V8u(LightCurve(gOut, la, lb, ls)) << 8)
                      | V8u(LightCurve(bOut, la, lb, ls));
        __builtin_memcpy(d, &out, sizeof out);
    }
}

// Any count: whole blocks of eight in place, the rest through a padded copy.
void HslRun(const TColor32* s, TColor32* d, size_t count, const HslParams& p)
{
    const size_t blocks = count / 8;
    HslRun8(s, d, blocks, p);
    const size_t done = blocks * 8;
    if (done == count)
        return;
    TColor32 in[8] = {}, out[8];
    std::copy(s + done, s + count, in);
    HslRun8(in, out, 1, p);
    std::copy(out, out + (count - done), d + done);
}

} // namespace

void AdjustHueSatLight32(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness)
{
    Hue = std::clamp(Hue, -180, 180);
    Saturation = RemapSaturation(std::clamp(Saturation, -255, 255));
    Lightness = std::clamp(Lightness, -255, 255);

    if (&Src != &Dst && (Dst.Width() != Src.Width() || Dst.Height() != Src.Height() || Dst.IsShared()))
        Dst.SetSizeUninitialized(Src.Width(), Src.Height());
    if (Src.Empty())
        return;

    HslParams params{};
    params.hue = Hue;
    params.satMagnitude = Saturation < 0 ? -Saturation : Saturation;
    params.satSign = Saturation < 0 ? -1 : 0;
    params.lightA = -Lightness;
    params.lightB = Lightness < 0 ? 0 : 255 * Lightness;
    params.lightSign = Lightness < 0 ? -1 : 0;
    TColor32* d = Dst.Bits();  // made unique before the threads start
    const TColor32* s = Src.ConstBits();
    const size_t w = size_t(Src.Width());
    qv::ParallelFor(Src.Height(), [&](int y0, int y1) {
        const size_t o = size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        // In place too: each block of eight is read whole before it is written.
        HslRun(s + o, d + o, n, params);
    });
}
