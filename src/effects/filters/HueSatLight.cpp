#include "effects/filters/HueSatLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The per-pixel divisions by run-time values (by the chroma and by the
// lightness-dependent denominator) depend on at most two bytes each, so they
// are tabulated once per call instead of being divided per pixel.
struct Tables {
    uint8_t light[256];
    // Hue step num div diff for num = delta * 60, delta in -255..255.
    std::vector<int8_t> hue;   // [diff * 511 + delta + 255]
    // Final saturation for a chroma diff and a sum max + min (0..510),
    // with the saturation amount applied and clamped.
    std::vector<uint8_t> sat;  // [diff * 511 + sum]
};

void BuildTables(Tables& t, int saturation, int lightness)
{
    for (int i = 0; i < 256; ++i) {
        if (lightness < 0)
            t.light[i] = uint8_t(Clamp255(i - ((i * -lightness) >> 8)));
        else
            t.light[i] = uint8_t(Clamp255(i + ((lightness * (255 - i)) >> 8)));
    }
    t.hue.assign(256 * 511, 0);
    t.sat.assign(256 * 511, 0);
    for (int diff = 1; diff < 256; ++diff) {
        int8_t* h = &t.hue[size_t(diff) * 511];
        for (int delta = -diff; delta <= diff; ++delta)
            h[delta + 255] = int8_t((delta * 60) / diff);
        uint8_t* s = &t.sat[size_t(diff) * 511];
        // diff <= sum and diff <= 510 - sum for every real colour.
        for (int sum = diff; sum <= 510 - diff; ++sum) {
            const int l = sum >> 1;
            int v = l < 128 ? (diff * 255) / sum : (diff * 255) / (512 - sum);
            v += (v * saturation) / 255;
            s[sum] = uint8_t(Clamp255(v));
        }
    }
}

} // namespace

void AdjustHueSatLight32(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness)
{
    Hue = std::clamp(Hue, -180, 180);
    Saturation = RemapSaturation(std::clamp(Saturation, -255, 255));
    Lightness = std::clamp(Lightness, -255, 255);

    if (&Src != &Dst && (Dst.Width() != Src.Width() || Dst.Height() != Src.Height()))
        Dst.SetSizeUninitialized(Src.Width(), Src.Height());
    if (Src.Empty())
        return;

    Tables t;
    BuildTables(t, Saturation, Lightness);
    const uint8_t* T = t.light;
    const int8_t* hueTab = t.hue.data();
    const uint8_t* satTab = t.sat.data();

    const size_t count = Src.PixelCount();
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    for (size_t i = 0; i < count; ++i) {
        const TColor32 c = s[i];
        const int r = int((c >> 16) & 0xFF);
        const int g = int((c >> 8) & 0xFF);
        const int b = int(c & 0xFF);
        const TColor32 alpha = c & 0xFF000000u;

        int mn = r, mx = g, base = 120, delta = b - r;
        if (g < r) {
            mn = g;
            mx = r;
            delta = g - b;
            base = 0;
        }
        if (mx < b) {
            mx = b;
            delta = r - g;
            base = 240;
        } else if (b < mn) {
            mn = b;
        }
        const int sum = mx + mn;
        const int diff = mx - mn;
        const int L = sum >> 1;
        const int S = diff == 0 ? 0 : satTab[diff * 511 + sum];
        if (S == 0) {
            const TColor32 v = T[L];
            d[i] = alpha | (v << 16) | (v << 8) | v;
            continue;
        }
        int H = hueTab[diff * 511 + delta + 255] + Hue + base;
        if (H > 359)
            H -= 360;
        else if (H < 0)
            H += 360;

        const int m2 = L < 128 ? L * (255 + S) : (L + S) * 255 - L * S;
        const int m1 = 511 * L - m2;
        const int D = m2 - m1;
        // Every numerator below is non-negative, so division truncates as floor.
        const int hi = m2 / 255;
        const int lo = m1 / 255;
        int R, G, B;
        switch (H / 60) {
        case 0:
            R = hi, G = (60 * m1 + D * H) / 15300, B = lo;
            break;
        case 1:
            R = (60 * m1 + D * (120 - H)) / 15300, G = hi, B = lo;
            break;
        case 2:
            R = lo, G = hi, B = (60 * m1 + D * (H - 120)) / 15300;
            break;
        case 3:
            R = lo, G = (60 * m1 + D * (240 - H)) / 15300, B = hi;
            break;
        case 4:
            R = (60 * m1 + D * (H - 240)) / 15300, G = lo, B = hi;
            break;
        default:
            R = hi, G = lo, B = (60 * m1 + D * (360 - H)) / 15300;
            break;
        }
        d[i] = alpha | (TColor32(T[Clamp255(R)]) << 16) | (TColor32(T[Clamp255(G)]) << 8) |
               TColor32(T[Clamp255(B)]);
    }
}
