/*
 * Corrects a picture in place from statistics of its own pixels: levels, contrast, white balance,
 * histogram equalisation and saturation. The first three count the pixels, derive a 256-entry
 * table per channel or one for all, and apply it through MapChannels. Equalisation and saturation
 * rewrite each pixel relative to its luminance instead, in parallel bands of rows. Where the
 * statistics give nothing to work with, such as a flat histogram, the counting corrections return
 * before touching a pixel.
 */
#include "corrections/autofix/AutoFixes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"

namespace {

using THistogram = std::array<int64_t, 256>;
using TTable = std::array<uint8_t, 256>;

// The weights add up to 256, so the shift by 8 divides by their sum: a grey of value v gives v,
// white gives 255, and the result can index a 256-entry table without a check. Pure green gives
// 174 * 255 >> 8 = 173.
inline int Luminance(TColor32 c)
{
    return (61 * int(RedComponent(c)) + 174 * int(GreenComponent(c)) + 21 * int(BlueComponent(c))) >> 8;
}

// Counts per band and adds the bands under a lock: integer sums, so the
// result is the same for any thread count.
template <int N, typename Count>
std::array<THistogram, N> CountHistograms(const TBitmap32& bmp, Count count)
{
    std::array<THistogram, N> total{};
    std::mutex lock;
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        // Each band counts into its own tables, so the lock is taken once per band and not for
        // each pixel.
        std::array<THistogram, N> local{};
        for (int y = y0; y < y1; ++y) {
            const TColor32* row = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x)
                count(local, row[x]);
        }
        const std::lock_guard<std::mutex> guard(lock);
        for (int c = 0; c < N; ++c)
            for (int i = 0; i < 256; ++i)
                total[size_t(c)][size_t(i)] += local[size_t(c)][size_t(i)];
    });
    return total;
}

// Maps low to 0 and high to 255 in a straight line and clamps what lies outside. With low 20 and
// high 220, level 70 becomes 50 * 255 / 200 = 63.75, rounded to 64. Needs high above low, which
// callers check first, or the division fails.
TTable StretchTable(int low, int high)
{
    TTable t{};
    for (int i = 0; i < 256; ++i) {
        const double v = std::nearbyint(double(i - low) * 255.0 / double(high - low));
        t[size_t(i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
}

void ApplyTables(TBitmap32& bmp, const TTable& r, const TTable& g, const TTable& b)
{
    MapChannels(bmp, bmp, r.data(), g.data(), b.data());
}

}  // namespace

namespace TImaBest {

// Half a per cent of the pixels, rounded up: 300 pixels give 1.5 + 0.5 = 2. An exact multiple of
// 200 lands on a half, which the default rounding mode takes to the even number, so 200 and 400
// pixels both give 2.
int64_t ClipCount(int64_t pixelCount)
{
    return int64_t(std::nearbyint(double(pixelCount) / 200.0 + 0.5));
}

// Walks in from each end to the first level where the running count exceeds e, so that few stray
// pixels cannot set the limits. With e = 3, 3 pixels at level 10 and 5 at level 11, low is 11,
// since 3 is not above 3. If the total does not exceed e, the limits keep their defaults.
TStretchLimits StretchLimits(const std::array<int64_t, 256>& h, int64_t e)
{
    TStretchLimits l;
    int64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += h[size_t(i)];
        if (sum > e) {
            l.low = i;
            break;
        }
    }
    sum = 0;
    for (int i = 255; i >= 0; --i) {
        sum += h[size_t(i)];
        if (sum > e) {
            l.high = i;
            break;
        }
    }
    return l;
}

void AutoLevels(TBitmap32& bmp)
{
    if (bmp.Empty())
        return;
    const auto h = CountHistograms<3>(bmp, [](std::array<THistogram, 3>& l, TColor32 c) {
        ++l[0][RedComponent(c)];
        ++l[1][GreenComponent(c)];
        ++l[2][BlueComponent(c)];
    });
    const int64_t e = ClipCount(int64_t(bmp.PixelCount()));
    TStretchLimits lim[3];
    for (int c = 0; c < 3; ++c) {
        lim[c] = StretchLimits(h[size_t(c)], e);
        // All three channels are checked before any table is applied, so one flat channel leaves
        // the whole picture unchanged instead of stretching the other two.
        if (lim[c].high <= lim[c].low)
            return;
    }
    ApplyTables(bmp, StretchTable(lim[0].low, lim[0].high), StretchTable(lim[1].low, lim[1].high),
                StretchTable(lim[2].low, lim[2].high));
}

void AutoContrast(TBitmap32& bmp)
{
    if (bmp.Empty())
        return;
    const auto h = CountHistograms<1>(bmp, [](std::array<THistogram, 1>& l, TColor32 c) { ++l[0][size_t(Luminance(c))]; });
    const TStretchLimits lim = StretchLimits(h[0], ClipCount(int64_t(bmp.PixelCount())));
    if (lim.high <= lim.low)
        return;
    // One table serves all three channels, so greys stay grey, whereas AutoLevels stretches each
    // channel by its own limits and can shift the colours.
    const TTable t = StretchTable(lim.low, lim.high);
    ApplyTables(bmp, t, t, t);
}

TBitmap32& AutoContrastReturnBmp32(TBitmap32& bmp)
{
    AutoContrast(bmp);
    return bmp;
}

}  // namespace TImaBest

void AutoWhiteBalance(TBitmap32& bmp)
{
    if (bmp.Empty())
        return;
    // Sums of red, green, blue and the count, of the unclipped pixels and of all.
    const auto h = CountHistograms<2>(bmp, [](std::array<THistogram, 2>& l, TColor32 c) {
        const int r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
        // Pixels with a channel at 250 or more go to the second set, as a clipped channel no
        // longer shows the true colour ratio. The tables hold sums here, not level counts: slots 0
        // to 2 for the channels and slot 3 for the number of pixels.
        const int set = (r >= 250 || g >= 250 || b >= 250) ? 1 : 0;
        l[size_t(set)][0] += r;
        l[size_t(set)][1] += g;
        l[size_t(set)][2] += b;
        l[size_t(set)][3] += 1;
    });
    double sum[3];
    // When every pixel is near clipping, the first set is empty and the second one has to serve.
    const bool useAll = h[0][3] == 0;
    for (int c = 0; c < 3; ++c)
        sum[c] = double(h[0][size_t(c)] + (useAll ? h[1][size_t(c)] : 0));
    if (sum[0] <= 0 || sum[1] <= 0 || sum[2] <= 0)
        return;  // a channel without light cannot be balanced
    const double target = (sum[0] + sum[1] + sum[2]) / 3;
    TTable t[3];
    for (int c = 0; c < 3; ++c) {
        // The channels share one pixel count, so sums compare like averages. Averages of 120, 100
        // and 80 have the target 100 and gains of about 0.83, 1 and 1.25, which takes a blue of
        // 200 to 250. The bounds keep a strong colour cast from being driven beyond half or
        // double.
        const double gain = std::clamp(target / sum[c], 0.5, 2.0);
        for (int i = 0; i < 256; ++i) {
            const double v = std::nearbyint(i * gain);
            t[c][size_t(i)] = uint8_t(v > 255 ? 255 : v);
        }
    }
    ApplyTables(bmp, t[0], t[1], t[2]);
}

void EqualizeHistogram(TBitmap32& bmp)
{
    if (bmp.Empty())
        return;
    const auto h = CountHistograms<1>(bmp, [](std::array<THistogram, 1>& l, TColor32 c) { ++l[0][size_t(Luminance(c))]; });
    const int64_t n = int64_t(bmp.PixelCount());
    int first = 0;
    while (first < 256 && h[0][size_t(first)] == 0)
        ++first;
    const int64_t cdfMin = h[0][size_t(first)];
    // All pixels share one luminance: there is nothing to spread, and the divisor below would be
    // zero.
    if (n - cdfMin <= 0)
        return;
    TTable t{};
    int64_t cdf = 0;
    for (int i = 0; i < 256; ++i) {
        cdf += h[0][size_t(i)];
        // Subtracting cdfMin sends the darkest level in use to 0. With 25 pixels at 50, 50 at 100
        // and 25 at 200, level 100 gets 255 * 50 / 75 = 170 and level 200 gets 255. A pixel of
        // luminance 100 then has 70 added to each channel, clamped at 255.
        const double v = std::nearbyint(255.0 * double(std::max<int64_t>(cdf - cdfMin, 0)) / double(n - cdfMin));
        t[size_t(i)] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    // Each channel through the luminance's table would shift colours whose
    // channels sit far from the luminance; the pixel is instead moved by the
    // change its luminance gets.
    // Made the picture's own before the bands (a copy runs on every thread);
    // every alpha stays.
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const int w = bmp.Width();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const TColor32 c = row[x];
                const int l = Luminance(c);
                const int d = int(t[size_t(l)]) - l;
                auto ch = [d](int v) { return uint32_t(std::clamp(v + d, 0, 255)); };
                row[x] = (c & 0xFF000000u) | (ch(RedComponent(c)) << 16) | (ch(GreenComponent(c)) << 8) |
                         ch(BlueComponent(c));
            }
        }
    });
}

// Scales each channel's distance from the pixel's luminance. An Amount of -100 makes the factor 0
// and leaves grey, 0 changes nothing, and 50 takes a channel of 200 at luminance 100 to 250.
void AdjustSaturation(TBitmap32& bmp, int Amount)
{
    // Callers raise saturation by up to 160 %: only the lower end is bounded.
    const int factor = 100 + std::clamp(Amount, -100, 1000);
    // Made the picture's own before the bands; every alpha stays.
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const int w = bmp.Width();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const TColor32 c = row[x];
                const int l = Luminance(c);
                // Integer division cuts towards zero, so the two signs are rounded apart: a
                // distance of 3 at factor 150 gives 4.5 and becomes 5, and -3 becomes -5.
                auto ch = [&](int v) {
                    const int d = (v - l) * factor;
                    // round half away from zero of d / 100
                    const int q = d >= 0 ? (d + 50) / 100 : -((-d + 50) / 100);
                    return uint32_t(std::clamp(l + q, 0, 255));
                };
                row[x] = (c & 0xFF000000u) | (ch(RedComponent(c)) << 16) | (ch(GreenComponent(c)) << 8) |
                         ch(BlueComponent(c));
            }
        }
    });
}
