/*
 * Paints two-colour gradients in three stages: Ramp turns the settings into 256 colours,
 * PatternIndex picks a ramp entry for each pixel of a small pattern, and StretchNearest enlarges
 * that pattern to the wanted size. The setters pass a value on to the virtual Change methods only
 * when it differs from the stored one. The Change methods of this class just store it, so the
 * pattern bitmap stays as it was until Draw runs again.
 */
#include "text/render/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/parallel/ParallelFor.h"

namespace {

// Pixel size of a style's pattern. The constants in PatternIndex are written for these sizes, so a
// size and its formula have to change together.
struct TPatternSize {
    int w, h;
};

TPatternSize PatternSize(TGR32_GradientStyle s)
{
    switch (s) {
    case gsRadialC: return {362, 362};
    case gsRadialT: case gsRadialB: return {362, 181};
    case gsRadialL: case gsRadialR: return {181, 362};
    case gsRadialTL: case gsRadialTR: case gsRadialBL: case gsRadialBR: return {181, 181};
    case gsLinearH: return {256, 1};
    case gsLinearV: return {1, 256};
    case gsReflectedH: return {1, 512};
    case gsReflectedV: return {512, 1};
    case gsDiagonalLF: case gsDiagonalLB: return {128, 129};
    case gsDiagonalRF: case gsDiagonalRB: return {256, 256};
    case gsArrowL: case gsArrowR: return {129, 256};
    case gsArrowU: case gsArrowD: return {256, 129};
    case gsDiamond: case gsButterfly: return {256, 256};
    }
    // A value outside the enumeration gets this size and index 0 from PatternIndex, which paints
    // it in the first ramp colour.
    return {1, 256};
}

// A distance of 180 on both axes gives 254.56, rounded to 255, so the far corner of a radial
// pattern lands exactly on the last ramp entry.
int RoundSqrt(int a, int b) { return int(std::lround(std::sqrt(double(a * a + b * b)))); }

// The ramp index of pixel (x, y) of a w x h pattern.
int PatternIndex(TGR32_GradientStyle s, int x, int y, int w, int h)
{
    // Distances to the nearer edge, which mirror the pattern about its middle. xr is the distance
    // from the middle of a 362-pixel row, where columns 180 and 181 both give 0.
    const int xm = std::min(x, w - 1 - x), ym = std::min(y, h - 1 - y);
    const int xr = x <= 180 ? 180 - x : x - 181;
    switch (s) {
    case gsRadialC: return RoundSqrt(180 - xm, 180 - ym);
    case gsRadialT: return RoundSqrt(xr, y);
    case gsRadialB: return RoundSqrt(xr, 180 - y);
    case gsRadialL: return RoundSqrt(x, 180 - ym);
    case gsRadialR: return RoundSqrt(180 - x, 180 - ym);
    case gsRadialTL: return RoundSqrt(x, y);
    case gsRadialTR: return RoundSqrt(180 - x, y);
    case gsRadialBL: return RoundSqrt(x, 180 - y);
    case gsRadialBR: return RoundSqrt(180 - x, 180 - y);
    case gsLinearH: return x;
    case gsLinearV: return y;
    // The middle rows 255 and 256 get index 0 and the outer rows 0 and 511 get 255, so the first
    // colour lies in the middle.
    case gsReflectedH: return 255 - ym;
    case gsReflectedV: return 255 - xm;
    // On 128 x 129 pixels the sum runs from 0 to 127 + 128 = 255; the 127 added in the next style
    // shifts its difference into the same range.
    case gsDiagonalLF: return x + y;
    case gsDiagonalLB: return y - x + 127;
    case gsDiagonalRF: return std::abs(x + y - 255);
    case gsDiagonalRB: return std::abs(y - x);
    // Both halves meet at index 0 at the right end of the middle rows: 255 - 128 - 127 above and
    // 128 - 128 below.
    case gsArrowL: return y < 128 ? 255 - x - y : y - x;
    case gsArrowR: return y < 128 ? x - y + 127 : x + y - 128;
    case gsArrowU: return x < 128 ? 255 - x - y : x - y;
    case gsArrowD: return x < 128 ? y - x + 127 : x + y - 128;
    // The four quadrants give 255 at the corners and 1 at the centre, so entry 0 is not used.
    case gsDiamond:
        if (y < 128)
            return x < 128 ? 255 - x - y : x - y;
        return x < 128 ? y - x : x + y - 255;
    // High indices lie at the middle of the top and bottom edges, low ones at the middle of the
    // left and right edges.
    case gsButterfly:
        if (y < 128)
            return x < 128 ? x - y + 128 : 383 - x - y;
        return x < 128 ? x + y - 128 : y - x + 128;
    }
    return 0;
}

// One channel of the ramp, on integers.
void RampChannel(int f, int t, int shift, int rotation, int* e)
{
    // A positive shift pulls the start towards the end, a negative one the end towards the start.
    // From 0 to 200, a shift of 50 starts at 100 and a shift of -50 ends at 100; at 100 or -100
    // the channel is flat.
    if (shift > 0)
        f += MulDivRound(t - f, shift, 100);
    else if (shift < 0)
        t += MulDivRound(t - f, shift, 100);
    const int d = t - f;
    // Rotation moves the turning point. At 50, q is 128: the ramp climbs to t at entry 127 and is
    // back at f at entry 255. At 100, m is 0, the first loop is skipped and the ramp runs
    // backwards.
    const int q = MulDivRound(255, rotation, 100);
    if (q == 0) {
        for (int i = 0; i < 256; ++i)
            e[i] = f + d * i / 255;
    } else if (q > 0) {
        const int m = 255 - q;
        for (int i = 0; i < m; ++i)
            e[i] = f + d * i / m;
        for (int i = m; i < 256; ++i)
            e[i] = f + d * (255 - i) / q;
    } else {
        // The mirrored case starts at t, reaches f at entry k and returns to t. With rotation
        // -100, k is 255 and the second loop does not run, so its zero divisor is never used.
        const int k = -q;
        for (int i = 0; i <= k && i < 256; ++i)
            e[i] = t - d * i / k;
        for (int i = k + 1; i < 256; ++i)
            e[i] = t - d * (255 - i) / (255 - k);
    }
    for (int i = 0; i < 256; ++i)
        e[i] = std::clamp(e[i], 0, 255);
}

}  // namespace

const char* GradientStyleName(TGR32_GradientStyle style)
{
    // Indexed by the enumeration's value, so the order must match TGR32_GradientStyle.
    static const char* const names[GradientStyleCount] = {
        "gsRadialC", "gsRadialT", "gsRadialB", "gsRadialL", "gsRadialR", "gsRadialTL", "gsRadialTR", "gsRadialBL",
        "gsRadialBR", "gsLinearH", "gsLinearV", "gsReflectedH", "gsReflectedV", "gsDiagonalLF", "gsDiagonalLB",
        "gsDiagonalRF", "gsDiagonalRB", "gsArrowL", "gsArrowR", "gsArrowU", "gsArrowD", "gsDiamond", "gsButterfly",
    };
    return style >= 0 && style < GradientStyleCount ? names[style] : "";
}

int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long n = (long long)a * b;
    const long long ac = std::llabs(c), an = std::llabs(n);
    // Adding half the divisor to absolute values rounds halves away from zero: for -5 * 1 / 2 this
    // is (10 + 2) / 4 = 3, and the sign makes it -3.
    const long long q = (2 * an + ac) / (2 * ac);
    return int(((n < 0) != (c < 0)) ? -q : q);
}

void TGR32_Gradient::SetShift(int s)
{
    // Clamped before the comparison, so asking for 150 when the shift is already 100 does not call
    // ChangeShift.
    s = std::clamp(s, -100, 100);
    if (s != m_shift)
        ChangeShift(s);
}

void TGR32_Gradient::SetRotation(int r)
{
    r = std::clamp(r, -100, 100);
    if (r != m_rotation)
        ChangeRotation(r);
}

void TGR32_Gradient::Assign(const TGR32_Gradient& src)
{
    // Going through the setters lets a derived class see each setting that differs, one at a time,
    // while the later ones still hold their old values.
    SetColor1(src.Color1());
    SetColor2(src.Color2());
    SetStyle(src.Style());
    SetShift(src.Shift());
    SetRotation(src.Rotation());
    SetReverse(src.Reverse());
}

void TGR32_Gradient::CopyFrom(const TGR32_Gradient& src)
{
    Assign(src);
    // Copied last, so it replaces a pattern that an overridden Change method may have drawn during
    // Assign.
    m_bitmap = src.m_bitmap;
}

std::array<TColor32, 256> TGR32_Gradient::Ramp() const
{
    // The ends are swapped before the shift applies, so a positive shift moves whichever colour
    // currently comes first.
    const TColor32 from = m_reverse ? m_color2 : m_color1;
    const TColor32 to = m_reverse ? m_color1 : m_color2;
    int r[256], g[256], b[256];
    RampChannel(RedComponent(from), RedComponent(to), m_shift, m_rotation, r);
    RampChannel(GreenComponent(from), GreenComponent(to), m_shift, m_rotation, g);
    RampChannel(BlueComponent(from), BlueComponent(to), m_shift, m_rotation, b);
    std::array<TColor32, 256> ramp{};
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = Color32(uint8_t(r[i]), uint8_t(g[i]), uint8_t(b[i]));
    return ramp;
}

void TGR32_Gradient::Draw()
{
    const std::array<TColor32, 256> ramp = Ramp();
    const TPatternSize size = PatternSize(m_style);
    m_bitmap.SetSizeUninitialized(size.w, size.h);
    for (int y = 0; y < size.h; ++y) {
        TColor32* row = m_bitmap.ScanLine(y);
        for (int x = 0; x < size.w; ++x)
            row[x] = ramp[size_t(std::clamp(PatternIndex(m_style, x, y, size.w, size.h), 0, 255))];
    }
}

void TGR32_Gradient::Draw(TBitmap32& dest, const QRect& rect)
{
    Draw();
    // A rectangle away from the origin stands for one of its size at the
    // origin: the pattern always fills the whole destination.
    dest.SetSizeUninitialized(std::max(0, rect.width()), std::max(0, rect.height()));
    StretchNearest(m_bitmap, dest);
}

void StretchNearest(const TBitmap32& src, TBitmap32& dst)
{
    if (dst.Empty())
        return;
    if (src.Empty()) {
        dst.Clear(0);
        return;
    }
    const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    std::vector<int> xs(static_cast<size_t>(dw));
    // The column map is worked out once and shared by all rows. Stretching 2 pixels to 4 gives 0,
    // 0, 1, 1, and the result stays below sw because 2x + 1 is less than 2dw.
    for (int x = 0; x < dw; ++x)
        xs[size_t(x)] = int(((2LL * x + 1) * sw) / (2LL * dw));
    // Writing pointers are taken before the threads start (a shared
    // picture gets its own memory once, here).
    TColor32* out = dst.Bits();
    const TColor32* in = src.Bits();
    // Each band writes only its own rows and merely reads the map and the source, so the threads
    // need no lock.
    qv::ParallelFor(dh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = in + size_t(((2LL * y + 1) * sh) / (2LL * dh)) * size_t(sw);
            TColor32* d = out + size_t(y) * size_t(dw);
            for (int x = 0; x < dw; ++x)
                d[x] = s[xs[size_t(x)]];
        }
    });
}
