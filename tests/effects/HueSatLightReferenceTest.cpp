// The vectorized hue/saturation/lightness routine against the table-driven
// scalar one it replaced, over every 24-bit colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/filters/HueSatLight.h"

namespace {

// The former routine, kept as the reference: per-pixel tables and a branch
// for grey pixels.
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Positive saturation grows along a power curve so that the top of the
// slider (255) means 727 while small values stay small.
int RemapSaturation(int saturation)
{
    if (saturation <= 0)
        return saturation;
    return int(std::nearbyint(std::pow(saturation / 25.5, 1.7) * 14.5));
}

// The per-pixel divisions by run-time values (the chroma, and the
// lightness-dependent denominator) use reciprocals: for n < 2^16 and
// d <= 512, (n * ceil(2^32 / d)) shr 32 is exactly n div d. All tables are
// small enough to stay in the first-level cache.
struct Tables {
    uint8_t light[256];
    uint8_t satAdjust[256];  // saturation amount applied and clamped
    uint64_t recip[513];  // 2^32 for d = 1 does not fit 32 bits
};

void BuildTables(Tables& t, int saturation, int lightness)
{
    for (int i = 0; i < 256; ++i) {
        if (lightness < 0)
            t.light[i] = uint8_t(Clamp255(i - ((i * -lightness) >> 8)));
        else
            t.light[i] = uint8_t(Clamp255(i + ((lightness * (255 - i)) >> 8)));
        t.satAdjust[i] = uint8_t(Clamp255(i + (i * saturation) / 255));
    }
    t.recip[0] = 0;
    for (uint64_t d = 1; d <= 512; ++d)
        t.recip[d] = ((uint64_t(1) << 32) + d - 1) / d;
}

inline int DivSmall(uint32_t n, uint64_t recip) { return int((n * recip) >> 32); }


void ReferenceHueSatLight(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness)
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
    const uint8_t* satAdjust = t.satAdjust;
    const uint64_t* recip = t.recip;

    // Where each of the three rebuilt values goes, and the hue step k of the
    // middle value, by whole degree: the six 60-degree sectors below are
    // handled without branches.
    //   sector  R    G    B     k
    //   0       hi   mid  lo    H
    //   1       mid  hi   lo    120 - H
    //   2       lo   hi   mid   H - 120
    //   3       lo   mid  hi    240 - H
    //   4       mid  lo   hi    H - 240
    //   5       hi   lo   mid   360 - H
    struct Sector {
        uint8_t hiShift, loShift, midShift;
        int16_t k;
    };
    static const uint8_t shifts[6][3] = {{16, 0, 8}, {8, 0, 16}, {8, 16, 0}, {0, 16, 8}, {0, 8, 16}, {16, 8, 0}};
    Sector sectors[360];
    for (int h = 0; h < 360; ++h) {
        const int s6 = h / 60;
        const int k = (s6 & 1) ? 60 * (s6 + 1) - h : h - 60 * s6;
        sectors[h] = {shifts[s6][0], shifts[s6][1], shifts[s6][2], int16_t(k)};
    }

    const size_t count = Src.PixelCount();
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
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
        mn = (!bMax && b < mn) ? b : mn;
        delta = bMax ? r - g : delta;
        base = bMax ? 240 : base;
        mx = bMax ? b : mx;

        const int sum = mx + mn;
        const int diff = mx - mn;
        const int L = sum >> 1;
        const uint32_t den = uint32_t(L < 128 ? sum : 512 - sum);
        const int S = satAdjust[DivSmall(uint32_t(diff) * 255u, recip[den])];  // 0 when diff is 0
        if (S == 0) {
            const TColor32 v = T[L];
            d[i] = alpha | (v << 16) | (v << 8) | v;
            continue;
        }
        // Hue step delta * 60 div diff, truncated towards zero.
        const int q = DivSmall(uint32_t(delta < 0 ? -delta : delta) * 60u, recip[diff]);
        int H = (delta < 0 ? -q : q) + Hue + base;
        H = H > 359 ? H - 360 : (H < 0 ? H + 360 : H);

        const int m2 = L < 128 ? L * (255 + S) : (L + S) * 255 - L * S;
        const int m1 = 511 * L - m2;
        const int D = m2 - m1;
        const Sector& sec = sectors[H];
        // Every numerator is non-negative, so division truncates as floor.
        const int hi = m2 / 255;
        const int lo = m1 / 255;
        const int mid = (60 * m1 + D * sec.k) / 15300;
        d[i] = alpha | (TColor32(T[Clamp255(hi)]) << sec.hiShift) | (TColor32(T[Clamp255(lo)]) << sec.loShift) |
               (TColor32(T[Clamp255(mid)]) << sec.midShift);
    }
}

}  // namespace

TEST(HueSatLightReference, EveryColourMatchesTheScalarRoutine)
{
    TBitmap32 all;
    all.SetSizeUninitialized(4096, 4096);
    TColor32* p = all.Bits();
    for (uint32_t i = 0; i < (1u << 24); ++i)
        p[i] = (i * 0x9E000000u & 0xFF000000u) | i;  // varied alpha, every colour once
    // Hue settings either side of 60 and 0 too, where the kernel's hue
    // offset changes range.
    const int settings[][3] = {{0, 0, 0},     {37, 120, -40}, {-180, -255, 255}, {180, 255, -255},
                               {-90, 250, 100}, {13, -17, 0},  {0, 60, 0},        {100, 0, -100},
                               {59, 30, 20},  {60, -200, 1},  {-1, 90, -1},      {-61, 180, 200}};
    // Each kernel the processor can run: the wide one, the eight-lane one
    // and the eight-lane one in its plain form for processors without AVX2.
    struct Kernel {
        int lanes;
        bool portable;
    };
    const Kernel kernels[] = {{16, false}, {8, false}, {8, true}};
    const int machine = HueSatLightLanes();
    for (const auto& s : settings) {
        TBitmap32 expected;
        ReferenceHueSatLight(all, expected, s[0], s[1], s[2]);
        for (const Kernel& kernel : kernels) {
            SetHueSatLightLanes(kernel.lanes);
            SetHueSatLightPortable(kernel.portable);
            if (HueSatLightLanes() != kernel.lanes)
                continue;
            TBitmap32 actual;
            AdjustHueSatLight32(all, actual, s[0], s[1], s[2]);
            size_t mismatches = 0;
            size_t first = 0;
            for (size_t i = 0; i < all.PixelCount(); ++i)
                if (expected.ConstBits()[i] != actual.ConstBits()[i] && mismatches++ == 0)
                    first = i;
            EXPECT_EQ(mismatches, 0u) << kernel.lanes << " lanes" << (kernel.portable ? " (plain)" : "") << ", hue "
                                      << s[0] << " saturation " << s[1] << " lightness " << s[2]
                                      << ", first at colour " << std::hex << (first & 0xFFFFFF);
        }
    }
    SetHueSatLightLanes(machine);
    SetHueSatLightPortable(false);
}
