/*
 * Pixel filters that work directly on a bitmap's 32-bit rows. The colour filters hand a per-pixel
 * function to one parallel loop, while those that look at neighbours copy the picture first and
 * read from the copy, because bands of rows are written at the same time. The filters that write
 * rows in parallel take the writable pointer once, before the bands start. Grey level comes from
 * one weighted sum, shared by the grey, tint and mask code. The raised frame is drawn pixel by
 * pixel, and the 3D contour is a series of such frames.
 */
#include "corrections/filters/FilterOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "effects/filters/BlurPasses.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// The weights add up to 256, so white gives exactly 255 and the result can index a 256-entry table
// without a check.
inline int Luminance(TColor32 c)
{
    return (61 * int(RedComponent(c)) + 174 * int(GreenComponent(c)) + 21 * int(BlueComponent(c))) >> 8;
}

// f keeps each pixel's alpha or makes it opaque, so a picture known to be
// opaque stays known so. The pixels are made the bitmap's own before the
// bands start: a copy from a shared picture then runs on every thread, not
// on one band while the others wait for it.
template <typename F>
void ForEachPixel(TBitmap32& bmp, F f)
{
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const int w = bmp.Width();
    // Bands run at the same time, so f must depend on its pixel alone and may only read what it
    // captures.
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                row[x] = f(row[x]);
        }
    });
}

// One channel of an HSL colour: up from p to q over the first sixth of the circle, level at q
// until one half, down to p by two thirds, then level at p. With p = 0, q = 1 and t = 1/12 it
// gives 0.5. Callers pass t at most a third outside 0..1, so a single wrap is enough.
double HueToRgb(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

}  // namespace

void MonochromeBitmap(TBitmap32& bmp)
{
    ForEachPixel(bmp, [](TColor32 c) {
        const uint32_t g = uint32_t(Luminance(c));
        return (c & 0xFF000000u) | (g << 16) | (g << 8) | g;
    });
}

void NegativeBitmap(TBitmap32& bmp)
{
    // XOR with 0xFF equals 255 minus the value, and the zero top byte of the mask leaves alpha
    // alone.
    ForEachPixel(bmp, [](TColor32 c) { return c ^ 0x00FFFFFFu; });
}

void SharpenBitmap24(TBitmap32& bmp, double alpha)
{
    const int W = bmp.Width();
    const int H = bmp.Height();
    // Done before the range check, so that pictures left unsharpened come out opaque too.
    MakeOpaque(bmp);
    if (W < 3 || H < 3 || !(alpha > 1 && alpha < 6))
        return;
    // 16.16 fixed point. The weights leave flat areas unchanged: for alpha 3, A is 196608 and B is
    // 26214, so a flat 100 gives 300 - 200 = 100.
    const int64_t A = std::llround(alpha * 65536);
    const int64_t B = std::llround((alpha - 1) / 5 * 65536);
    // Neighbours must be read from the unsharpened picture, since other rows are being overwritten
    // meanwhile.
    const TBitmap32 src = bmp;
    // The copy the writes need is made here, on every thread; the alpha
    // bytes are never written.
    TColor32* const bits = bmp.BitsKeepingAlpha();
    qv::ParallelFor(H - 2, [&](int b0, int b1) {
        // The bands count the H - 2 inner rows from 0; the shift by one keeps y - 1 and y + 1
        // inside the picture.
        for (int y = b0 + 1; y < b1 + 1; ++y) {
            const uint8_t* up = reinterpret_cast<const uint8_t*>(src.ScanLine(y - 1));
            const uint8_t* mid = reinterpret_cast<const uint8_t*>(src.ScanLine(y));
            const uint8_t* dn = reinterpret_cast<const uint8_t*>(src.ScanLine(y + 1));
            uint8_t* out = reinterpret_cast<uint8_t*>(bits + size_t(y) * size_t(W));
            // Counts bytes, four to a pixel, from the second pixel to the last but one; for W = 4
            // that is bytes 4 to 11.
            for (int i = 4; i < (W - 1) * 4; ++i) {
                if ((i & 3) == 3)
                    continue;
                const int64_t c = mid[i];
                const int64_t s = up[i] + mid[i - 4] + c + mid[i + 4] + dn[i];
                const int64_t v = ((c * A + 32767) >> 16) - ((B * s + 32767) >> 16);
                out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    });
}

TColor32 HslColor32(int Hue, double Saturation, double Lightness)
{
    // The second modulo brings negative hues into range: -30 becomes 330.
    const double h = (((Hue % 360) + 360) % 360) / 360.0;
    const double s = std::clamp(Saturation, 0.0, 1.0), l = std::clamp(Lightness, 0.0, 1.0);
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto ch = [](double x) { return uint8_t(std::clamp(std::lround(x * 255), 0L, 255L)); };
    return Color32(ch(HueToRgb(p, q, h + 1.0 / 3)), ch(HueToRgb(p, q, h)), ch(HueToRgb(p, q, h - 1.0 / 3)));
}

void ColorizeBitmap(TBitmap32& bmp, int Hue, int Saturation, double Luminosity)
{
    const double s = std::clamp(Saturation, 0, 100) / 100.0;
    // The result depends on luminance alone, so the HSL conversion runs 256 times instead of once
    // per pixel. At luminosity 1.1, luminance 232 and above reaches lightness 1 and turns white.
    std::array<TColor32, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = HslColor32(Hue, s, std::min(1.0, v / 255.0 * Luminosity));
    ForEachPixel(bmp, [&](TColor32 c) { return table[size_t(Luminance(c))]; });
}

void HueStrip(TBitmap32& strip, int width, int height)
{
    strip.SetSize(std::max(width, 0), std::max(height, 0));
    if (strip.Empty())
        return;
    TBitmap32 row(width, 1);
    for (int x = 0; x < width; ++x) {
        // A width of 1 would divide by zero, hence the fixed hue. At width 360, column 0 gets 359
        // and column 359 gets 0.
        const int hue = width > 1 ? 359 - int(std::lround(359.0 * x / (width - 1))) : 359;
        TBitmap32 one(1, 1);
        one.Clear(Color32(116, 116, 116));  // luminance 116: lightness 0.5 at luminosity 1.1
        ColorizeBitmap(one, hue, 100, 1.1);
        row.SetPixel(x, 0, one.Pixel(0, 0));
    }
    for (int y = 0; y < height; ++y)
        std::copy(row.ScanLine(0), row.ScanLine(0) + width, strip.ScanLine(y));
}

int NoiseWindowSide(int side)
{
    // Under the default rounding mode halves go to the even number, so a side of 25 or less gives
    // 0, which MedianFilter takes as no filtering.
    return std::min(30, int(std::nearbyint(side / 50.0)));
}

void MedianFilter(TBitmap32& bmp, int Wx, int Wy)
{
    const int W = bmp.Width();
    const int H = bmp.Height();
    if (W <= 0 || H <= 0)
        return;
    if (Wx < 1 || Wy < 1 || (Wx == 1 && Wy == 1)) {
        MakeOpaque(bmp);
        return;
    }
    const int ox = Wx / 2;
    const int oy = Wy / 2;
    // Zero-based position of the median among the sorted samples: 4 of 9 for a 3 x 3 window, 1 of
    // 4 for 2 x 2, the lower middle one.
    const int rank = (Wx * Wy - 1) / 2;
    const TBitmap32 src = bmp;
    // Made the picture's own here, on every thread; every pixel comes out
    // opaque.
    TColor32* const bits = bmp.BitsKeepingAlpha();
    qv::ParallelFor(H, [&](int y0, int y1) {
        std::vector<const uint8_t*> rows(static_cast<size_t>(Wy));
        for (int y = y0; y < y1; ++y) {
            // Rows past the top or bottom repeat the edge row, so the window always holds Wx * Wy
            // samples and rank stays valid.
            for (int j = 0; j < Wy; ++j)
                rows[size_t(j)] = reinterpret_cast<const uint8_t*>(src.ScanLine(std::clamp(y - oy + j, 0, H - 1)));
            // Rebuilt at the start of each row for the window around x = 0, so rows don't depend
            // on each other and can be split between bands.
            int hist[3][256] = {};
            for (int i = 0; i < Wx; ++i) {
                const int cx = std::clamp(i - ox, 0, W - 1) * 4;
                for (const uint8_t* r : rows)
                    for (int c = 0; c < 3; ++c)
                        ++hist[c][r[cx + c]];
            }
            int med[3], below[3];
            for (int c = 0; c < 3; ++c) {
                int m = 0, b = 0;
                // Stops at the smallest value with more than rank samples at or below it. From
                // here on below[c] is the number of samples less than med[c].
                while (b + hist[c][m] <= rank)
                    b += hist[c][m++];
                med[c] = m;
                below[c] = b;
            }
            TColor32* out = bits + size_t(y) * size_t(W);
            for (int x = 0;; ++x) {
                out[x] = 0xFF000000u | (uint32_t(med[2]) << 16) | (uint32_t(med[1]) << 8) | uint32_t(med[0]);
                if (x + 1 >= W)
                    break;
                // The window at x covers columns x - ox to x - ox + Wx - 1. With Wx = 3, moving on
                // from x = 5 drops column 4 and adds column 7.
                const int leave = std::clamp(x - ox, 0, W - 1) * 4;
                const int enter = std::clamp(x + 1 - ox + Wx - 1, 0, W - 1) * 4;
                if (leave != enter) {
                    for (const uint8_t* r : rows)
                        for (int c = 0; c < 3; ++c) {
                            const int a = r[leave + c];
                            const int e = r[enter + c];
                            --hist[c][a];
                            ++hist[c][e];
                            // Counted against the old median: with median 100, a 90 leaving and a
                            // 120 entering lower the count by one.
                            below[c] += int(e < med[c]) - int(a < med[c]);
                        }
                    for (int c = 0; c < 3; ++c) {
                        int m = med[c], b = below[c];
                        // Too many samples lie below, so the median steps down; the next loop
                        // steps up when too few lie at or below it. After both, b <= rank < b +
                        // hist[c][m] holds again.
                        while (b > rank)
                            b -= hist[c][--m];
                        while (b + hist[c][m] <= rank)
                            b += hist[c][m++];
                        med[c] = m;
                        below[c] = b;
                    }
                }
            }
        }
    }, 2);
}

void NewBlur(TBitmap32& bmp, int lev)
{
    if (bmp.Empty())
        return;
    MakeOpaque(bmp);
    // The level is scaled to the width: lev 4 at width 1600 asks for 8.
    BlurBitmapPasses(bmp, int(std::nearbyint(lev * (bmp.Width() / 800.0))));
}

void Masker(TBitmap32& Pic, const TBitmap32& Mask)
{
    // Also keeps mw - 1 and mh - 1 from becoming -1 below.
    if (Mask.Empty())
        return;
    const int mw = Mask.Width(), mh = Mask.Height();
    // Made the picture's own before the bands, which then take no lock.
    TColor32* const bits = Pic.Bits();
    const int w = Pic.Width();
    qv::ParallelFor(Pic.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            const TColor32* m = Mask.ScanLine(std::min(y, mh - 1));
            for (int x = 0; x < w; ++x)
                row[x] = (row[x] & 0x00FFFFFFu) | (TColor32(RedComponent(m[std::min(x, mw - 1)])) << 24);
        }
    });
}

void Masking(TBitmap32& Maska, TBitmap32& Picture)
{
    if (Maska.Empty() || Picture.Empty())
        return;
    // This changes the caller's mask as well, not just the stretched copy.
    MakeOpaque(Maska);
    TBitmap32 stretched;
    ResizeBitmap32(Maska, stretched, Picture.Width(), Picture.Height(), TLinearResampler());
    // Made the picture's own before the bands, which then take no lock.
    TColor32* const bits = Picture.Bits();
    const TColor32* const mBits = stretched.ConstBits();
    const int w = Picture.Width();
    qv::ParallelFor(Picture.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            // The stretched mask has Picture's size, so one row offset serves both.
            const TColor32* m = mBits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                row[x] = (row[x] & 0x00FFFFFFu) | (TColor32(Luminance(m[x])) << 24);
        }
    });
}

namespace {

inline TColor32 BlendTowards(TColor32 c, uint32_t target, uint32_t alpha)
{
    auto mix = [&](int shift) {
        const uint32_t v = (c >> shift) & 0xFF;
        // Adding 127 rounds to nearest. Alpha 0 keeps the value and 255 gives the target; 100
        // towards 255 at alpha 51 gives 131.
        return ((v * (255 - alpha) + target * alpha + 127) / 255) << shift;
    };
    return (c & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

}  // namespace

void RaiseRect(TBitmap32& bmp, int x1, int y1, int x2, int y2, int contrast)
{
    if (contrast == 0 || bmp.Empty())
        return;
    const int amount = std::abs(contrast);
    // Contrast 20 gives light 102 and dark 51; light reaches its limit from contrast 50 on.
    const uint32_t light = uint32_t(std::min(255, amount * 512 / 100));
    const uint32_t dark = uint32_t(std::min(255, amount * 255 / 100));
    // top/left colour and alpha, bottom/right colour and alpha
    const uint32_t c1 = contrast > 0 ? 255 : 0, a1 = contrast > 0 ? light : dark;
    const uint32_t c2 = contrast > 0 ? 0 : 255, a2 = contrast > 0 ? dark : light;
    // The right and bottom bounds are exclusive; from here on they name the last column and row.
    --x2;
    --y2;
    if (x2 < x1 || y2 < y1)
        return;
    auto put = [&](int x, int y, uint32_t target, uint32_t alpha) {
        if (x >= 0 && y >= 0 && x < bmp.Width() && y < bmp.Height())
            bmp.SetPixel(x, y, BlendTowards(bmp.Pixel(x, y), target, alpha));
    };
    for (int x = x1; x <= x2; ++x)
        put(x, y1, c1, a1);
    // The horizontal edges own the corners and the sides skip them. With the checks for a single
    // row or column, no pixel is blended twice.
    if (y2 > y1)
        for (int x = x1; x <= x2; ++x)
            put(x, y2, c2, a2);
    for (int y = y1 + 1; y < y2; ++y) {
        put(x1, y, c1, a1);
        if (x2 > x1)
            put(x2, y, c2, a2);
    }
}

void ButtonizeImage(TBitmap32& bmp, int Width, int Depth, bool InnerContour, int baseWidth)
{
    if (bmp.Empty() || baseWidth <= 0)
        return;
    const int W = bmp.Width();
    const int H = bmp.Height();
    const int k = InnerContour ? 2 : 1;
    // Taken from the width alone, so on a low picture the inner rings may cross over; RaiseRect
    // then draws nothing.
    const int n = int(std::nearbyint(W / 100.0 * Width));
    const double f = 2400.0 / baseWidth * (Depth / 50.0);
    // With n = 40, f = 3 and an inner contour, ring 0 has contrast 120, ring 20 has 0 and ring 30
    // has -60.
    for (int i = 0; i < n; ++i)
        RaiseRect(bmp, i, i, W - i, H - i, int(std::nearbyint((n - k * i) * f)));
}
