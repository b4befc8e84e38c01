#include "effects/filters/HueSatLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/parallel/ParallelFor.h"

namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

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
    int hue;         // -180..180
    int saturation;  // remapped, -255..727
    int lightness;   // -255..255
};

// Lightness curve of one byte.
inline int LightCurve(int i, int lightness)
{
    const int darker = i - ((i * -lightness) >> 8);
    const int lighter = i + ((lightness * (255 - i)) >> 8);
    return Clamp255(lightness < 0 ? darker : lighter);
}

// n div d for 0 <= n <= 65025 and 1 <= d <= 510 whenever the quotient is at
// most 255 (true for both divisions below, whose numerator never exceeds
// 255 times the divisor): the float quotient is then never within rounding
// distance of the next integer, so truncating it is exact.
inline int DivExact(int n, int d) { return int(float(n) / float(d)); }

// The per-pixel work, written without branches and table lookups so that the
// compiler turns it into vector code (eight pixels a step where the machine
// has AVX2, four otherwise). Every value is the same integer as the textbook
// formula gives.
__attribute__((target_clones("avx2", "default")))
void HslRun(const TColor32* __restrict s, TColor32* __restrict d, size_t count, HslParams p)
{
    const int hue = p.hue, saturation = p.saturation, lightness = p.lightness;
    for (size_t i = 0; i < count; ++i) {
        const TColor32 c = s[i];
        const int r = int((c >> 16) & 0xFF);
        const int g = int((c >> 8) & 0xFF);
        const int b = int(c & 0xFF);
        const TColor32 alpha = c & 0xFF000000u;

        // Which byte is largest, with the ties resolved as the hue formula
        // needs them: green before red unless green is smaller, blue only when
        // strictly larger than both.
        const bool gLess = g < r;
        int mn = gLess ? g : r;
        int mx = gLess ? r : g;
        int delta = gLess ? g - b : b - r;
        int base = gLess ? 0 : 120;
        const bool bMax = mx < b;
        mn = ((!bMax) & (b < mn)) ? b : mn;
        delta = bMax ? r - g : delta;
        base = bMax ? 240 : base;
        mx = bMax ? b : mx;

        const int sum = mx + mn;
        const int diff = mx - mn;
        const int L = sum >> 1;
        const int den = L < 128 ? sum : 512 - sum;  // 0 only for black, where diff is 0
        const int sat0 = DivExact(diff * 255, den > 0 ? den : 1);
        const int S = Clamp255(sat0 + (sat0 * saturation) / 255);

        // Hue step delta * 60 div diff, truncated towards zero.
        const int absDelta = delta < 0 ? -delta : delta;
        const int q = DivExact(absDelta * 60, diff > 0 ? diff : 1);
        int H = (delta < 0 ? -q : q) + hue + base;
        H = H > 359 ? H - 360 : (H < 0 ? H + 360 : H);

        const int m2 = L < 128 ? L * (255 + S) : (L + S) * 255 - L * S;
        const int m1 = 511 * L - m2;
        const int D = m2 - m1;
        // The six 60-degree sectors: where hi, mid and lo go, and the hue
        // step k of the middle value.
        //   sector  R    G    B     k
        //   0       hi   mid  lo    H
        //   1       mid  hi   lo    120 - H
        //   2       lo   hi   mid   H - 120
        //   3       lo   mid  hi    240 - H
        //   4       mid  lo   hi    H - 240
        //   5       hi   lo   mid   360 - H
        const int s6 = int(unsigned(H) / 60u);
        const int k = (s6 & 1) ? 60 * (s6 + 1) - H : H - 60 * s6;
        // Every numerator is non-negative, so division truncates as floor.
        const int hi = LightCurve(Clamp255(int(unsigned(m2) / 255u)), lightness);
        const int lo = LightCurve(Clamp255(int(unsigned(m1) / 255u)), lightness);
        const int mid = LightCurve(Clamp255(int(unsigned(60 * m1 + D * k) / 15300u)), lightness);
        const int rOut = ((s6 == 0) | (s6 == 5)) ? hi : (((s6 == 1) | (s6 == 4)) ? mid : lo);
        const int gOut = ((s6 == 1) | (s6 == 2)) ? hi : (((s6 == 0) | (s6 == 3)) ? mid : lo);
        const int bOut = ((s6 == 3) | (s6 == 4)) ? hi : (((s6 == 2) | (s6 == 5)) ? mid : lo);
        // Without saturation the pixel is the grey of its lightness.
        const int grey = LightCurve(L, lightness);
        const bool isGrey = S == 0;
        d[i] = alpha | (TColor32(isGrey ? grey : rOut) << 16) | (TColor32(isGrey ? grey : gOut) << 8)
             | TColor32(isGrey ? grey : bOut);
    }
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

    const HslParams params{Hue, Saturation, Lightness};
    TColor32* d = Dst.Bits();  // made unique before the threads start
    const TColor32* s = Src.ConstBits();
    const size_t w = size_t(Src.Width());
    qv::ParallelFor(Src.Height(), [&](int y0, int y1) {
        const size_t o = size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        if (s == d) {
            // In place: each pixel reads only itself, so a row buffer keeps
            // the no-aliasing promise of the kernel.
            std::vector<TColor32> row(w);
            for (size_t k = 0; k < n; k += w) {
                std::copy_n(s + o + k, w, row.data());
                HslRun(row.data(), d + o + k, w, params);
            }
        } else {
            HslRun(s + o, d + o, n, params);
        }
    });
}
