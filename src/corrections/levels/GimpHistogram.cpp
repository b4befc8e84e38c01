#include "corrections/levels/GimpHistogram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/parallel/ParallelFor.h"

TGimpHistogram32::TGimpHistogram32() : f_HistogramMap(256, 256) { f_HistogramMap.Clear(prty_BackgroundColor); }

namespace {

// Counts of one band. Four neighbouring pixels go to four separate sets, so
// pixels that share a level (common in flat areas) never wait on one counter
// (each increment would otherwise wait for the store of the one before); the
// luminance is computed in the same pass, which measured faster than a
// separate pass over the row.
constexpr int kSets = 4;
struct TBandCounts {
    uint32_t c[kSets][4][256];
};

inline uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) { return (306 * r + 601 * g + 117 * b + 512) >> 10; }

template <int S>
inline void CountPixel(TColor32 c, TBandCounts& k)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    ++k.c[S][1][r];
    ++k.c[S][2][g];
    ++k.c[S][3][b];
    ++k.c[S][0][Luminance(r, g, b)];
}

void CountRow(const TColor32* __restrict p, int width, TBandCounts& k)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const TColor32 c0 = p[x], c1 = p[x + 1], c2 = p[x + 2], c3 = p[x + 3];
        CountPixel<0>(c0, k);
        CountPixel<1>(c1, k);
        CountPixel<2>(c2, k);
        CountPixel<3>(c3, k);
    }
    for (; x < width; ++x)
        CountPixel<0>(p[x], k);
}

}  // namespace

void TGimpHistogram32::gimp_histogram_calculate(const TBitmap32& region)
{
    f_px_sum = double(region.Width()) * double(region.Height());
    f_n_channels = 4;
    f_values.assign(4, {});
    for (auto& v : f_values)
        v.fill(0.0);
    if (region.Empty())
        return;
    // Integer counts summed per band: the total is the same for any split.
    std::vector<uint64_t> total(4 * 256, 0);
    std::mutex merge;
    const int w = region.Width();
    // A counter never passes 2^32 - 1 within one chunk of rows.
    const int maxRows = std::max(1, int(std::min<int64_t>(region.Height(), (int64_t(1) << 31) / std::max(1, w))));
    qv::ParallelFor(region.Height(), [&](int y0, int y1) {
        auto k = std::make_unique<TBandCounts>();
        for (int start = y0; start < y1; start += maxRows) {
            std::fill(&k->c[0][0][0], &k->c[0][0][0] + sizeof(TBandCounts) / sizeof(uint32_t), 0u);
            const int stop = std::min(y1, start + maxRows);
            for (int y = start; y < stop; ++y)
                CountRow(region.ScanLine(y), w, *k);
            const std::lock_guard<std::mutex> lock(merge);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 256; ++i)
                    for (int s = 0; s < kSets; ++s)
                        total[size_t(ch * 256 + i)] += k->c[s][ch][i];
        }
    });
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            f_values[size_t(ch)][size_t(i)] = double(total[size_t(ch * 256 + i)]);
}

double TGimpHistogram32::gimp_histogram_get_value(int a_channel, int a_bin) const
{
    if (a_bin < 0 || a_bin > 255)
        return 0;
    if (a_channel == 5)
        return gimp_histogram_get_value(1, a_bin) + gimp_histogram_get_value(2, a_bin) +
               gimp_histogram_get_value(3, a_bin);
    if (a_channel < 0 || a_channel >= f_n_channels)
        return 0;
    return f_values[size_t(a_channel)][size_t(a_bin)];
}

double TGimpHistogram32::gimp_histogram_get_count(int a_channel, int a_start, int a_end) const
{
    if (f_n_channels == 0)
        return 0;
    a_start = std::clamp(a_start, 0, 255);
    a_end = std::clamp(a_end, 0, 255);
    if (a_end < a_start)
        return 0;
    if (a_channel == 5)
        return gimp_histogram_get_count(1, a_start, a_end) + gimp_histogram_get_count(2, a_start, a_end) +
               gimp_histogram_get_count(3, a_start, a_end);
    if (a_channel < 0 || a_channel >= f_n_channels)
        return 0;
    double sum = 0;
    for (int i = a_start; i <= a_end; ++i)
        sum += f_values[size_t(a_channel)][size_t(i)];
    return sum;
}

double TGimpHistogram32::ReferenceMaximum(int a_channel) const
{
    if (a_channel < 0 || a_channel >= f_n_channels)
        return 0;
    const auto& v = f_values[size_t(a_channel)];
    const double limit = f_px_sum * 0.05;
    double below = 0;
    double largest = 0;
    for (double c : v) {
        largest = std::max(largest, c);
        if (c < limit)
            below = std::max(below, c);
    }
    // Zero counts do not qualify: a picture of a few levels would otherwise
    // scale its columns to nothing.
    return std::nearbyint(below > 0 ? below : largest);
}

void TGimpHistogram32::gimp_histogram_view_expose(int a_channel)
{
    TBitmap32& map = f_HistogramMap;
    map.Clear(prty_BackgroundColor);
    const double max = ReferenceMaximum(a_channel);
    const int W = map.Width(), H = map.Height();
    if (max <= 0 || W <= 0 || H <= 0)
        return;
    const TColor32 line = prty_LineColor | 0xFF000000u;
    for (int x = 0; x < W; ++x) {
        const int from = x * 256 / W;
        const int to = std::max(from + 1, (x * 256 + 256) / W);
        double c = 0;
        for (int i = from; i < to && i < 256; ++i)
            c = std::max(c, gimp_histogram_get_value(a_channel, i));
        if (c <= 0)
            continue;
        const double height = std::nearbyint(c * (H - 1) / max);
        const int top = std::max(0, int(std::max(-1.0, (H - 1) - height)));
        for (int y = top; y <= H - 1; ++y)
            map.SetPixel(x, y, line);
    }
}
