#include "corrections/levels/GimpHistogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/parallel/ParallelFor.h"

TGimpHistogram32::TGimpHistogram32() : f_HistogramMap(256, 256) { f_HistogramMap.Clear(prty_BackgroundColor); }

namespace {

// A thread's counts of one channel, zero between counts.
//
// Two pixels are counted with one increment, as a pair: the counter of the
// pair's two levels, first + 256 x second, on a 256 x 256 table that is split
// back into levels at the end. The two pixels of a pair lie close together,
// so their levels are alike and the pairs a stretch of photo holds (grainy
// ones too) take a few lines of the core's nearest cache, whatever the
// levels. Every pair has its counter, so there is nothing to work out beyond
// the levels and nothing to test: the increments, one store each, are what
// the count waits for, and the arithmetic runs beside them. 16-bit pair
// counters keep the lines a photo uses few (32-bit ones cost a decoded JPEG
// photo about a tenth more, measured); one table: a second one, taking every
// other pair, was slower. A pair counter that wraps past 65535 adds 65536 to
// both its levels' totals at once (`wrapped`): the carry of the increment
// itself tells, a branch a photo never takes, where looking through the
// table for counters near overflowing every few rows cost a sixth of the
// count.
constexpr int kSets = 8;
constexpr int kPairKeys = 256 * 256;
struct alignas(64) TCounts {
    uint16_t pairs[kPairKeys];
    uint64_t wrapped[256];
    // Single levels: the plain path's, in eight sets so that pixels that
    // share a level (common in flat areas) never wait on one counter (each
    // increment would otherwise wait for the store of the one before); the
    // AVX2 path's row ends go to the first set. 32 bits: emptied when one
    // could pass 2^32 - 1, which a photo never brings near.
    uint32_t levels[kSets][256];
};

// The level of a pixel in a channel: 0 its luminance, 1 red, 2 green, 3 blue.
template <int Channel>
inline uint32_t Level(TColor32 c)
{
    if constexpr (Channel == 0)
        return (306 * ((c >> 16) & 0xFF) + 601 * ((c >> 8) & 0xFF) + 117 * (c & 0xFF) + 512) >> 10;
    else
        return (c >> (8 * (3 - Channel))) & 0xFF;
}

// A pixel at a time, for processors without AVX2. The luminance of a chunk
// is worked out first (a loop the compiler vectorises) and then counted.
template <int Channel>
void CountPlainRow(const TColor32* __restrict p, int width, TCounts& k)
{
    if constexpr (Channel == 0) {
        constexpr int kChunk = 256;
        alignas(32) uint8_t levels[kChunk];
        for (int from = 0; from < width; from += kChunk) {
            const int n = std::min(kChunk, width - from);
            for (int i = 0; i < n; ++i)
                levels[i] = uint8_t(Level<0>(p[from + i]));
            int i = 0;
            for (; i + kSets <= n; i += kSets)
                for (int s = 0; s < kSets; ++s)
                    ++k.levels[s][levels[i + s]];
            for (; i < n; ++i)
                ++k.levels[0][levels[i]];
        }
    } else {
        int x = 0;
        for (; x + kSets <= width; x += kSets)
            for (int s = 0; s < kSets; ++s)
                ++k.levels[s][Level<Channel>(p[x + s])];
        for (; x < width; ++x)
            ++k.levels[0][Level<Channel>(p[x])];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The luminance of eight pixels, 64 times the plain formula's sum plus 32768,
// so the level lies in bits 16..23 of each 32-bit lane: blue beside red and
// green beside a cleared alpha as byte pairs, multiplied and added into 16
// bits (13 B + 34 R, 2 G), then 576 (13 B + 34 R) + 19232 (2 G)
// = 64 (117 B + 306 R + 601 G), the same integer sum.
__attribute__((target("avx2"), always_inline)) inline __m256i LuminanceHigh8(__m256i v)
{
    const __m256i order = _mm256_setr_epi8(0, 2, 1, -1, 4, 6, 5, -1, 8, 10, 9, -1, 12, 14, 13, -1,  //
                                           0, 2, 1, -1, 4, 6, 5, -1, 8, 10, 9, -1, 12, 14, 13, -1);
    const __m256i bytes = _mm256_set1_epi32(13 | (34 << 8) | (2 << 16));
    const __m256i words = _mm256_set1_epi32(576 | (19232 << 16));
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(v, order), bytes), words);
    return _mm256_add_epi32(sum, _mm256_set1_epi32(512 * 64));
}

// The levels of a block of 32 pixels as the keys of its 16 pairs (first
// level in the low byte), in an order of the routine's choosing: counting
// does not need the pixels' order.
template <int Channel>
__attribute__((target("avx2"), always_inline)) inline void PairKeys(const TColor32* p, uint16_t* keys)
{
    // The hardware's own prefetch does not run far enough ahead of a loop
    // this busy between its loads: ask for the lines 8 KB on (a prefetch
    // past the picture's end is harmless).
    _mm_prefetch(reinterpret_cast<const char*>(p + 2048), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + 2048 + 16), _MM_HINT_T0);
    const auto* q = reinterpret_cast<const __m256i*>(p);
    __m256i v0 = _mm256_loadu_si256(q), v1 = _mm256_loadu_si256(q + 1);
    __m256i v2 = _mm256_loadu_si256(q + 2), v3 = _mm256_loadu_si256(q + 3);
    // Each pixel read once: the compiler would otherwise load it again as
    // the operand of a second instruction.
    asm("" : "+x"(v0), "+x"(v1), "+x"(v2), "+x"(v3));
    __m256i levels;
    if constexpr (Channel == 0) {
        // Every value fits a byte, so the saturating packs only narrow; they
        // interleave the pixels, keeping neighbours side by side.
        const __m256i a = _mm256_srli_epi32(LuminanceHigh8(v0), 16), b = _mm256_srli_epi32(LuminanceHigh8(v1), 16);
        const __m256i c = _mm256_srli_epi32(LuminanceHigh8(v2), 16), d = _mm256_srli_epi32(LuminanceHigh8(v3), 16);
        levels = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
    } else {
        // The channel's byte of each pixel, the four loads' pixels to four
        // different 32-bit lanes: neighbouring pixels side by side.
        constexpr int kFrom = 3 - Channel;
        constexpr int kFour = int(uint32_t(kFrom) | uint32_t(4 + kFrom) << 8 | uint32_t(8 + kFrom) << 16 |
                                  uint32_t(12 + kFrom) << 24);
        constexpr int kNone = int(0x80808080u);
        const __m256i to0 = _mm256_setr_epi32(kFour, kNone, kNone, kNone, kFour, kNone, kNone, kNone);
        const __m256i to1 = _mm256_setr_epi32(kNone, kFour, kNone, kNone, kNone, kFour, kNone, kNone);
        const __m256i to2 = _mm256_setr_epi32(kNone, kNone, kFour, kNone, kNone, kNone, kFour, kNone);
        const __m256i to3 = _mm256_setr_epi32(kNone, kNone, kNone, kFour, kNone, kNone, kNone, kFour);
        levels = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, to0), _mm256_shuffle_epi8(v1, to1)),
                                 _mm256_or_si256(_mm256_shuffle_epi8(v2, to2), _mm256_shuffle_epi8(v3, to3)));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), levels);
    // The keys are read back from memory, one load each: taking them out of
    // the vector register costs more than the loads.
    asm("" : "+m"(*reinterpret_cast<uint16_t(*)[16]>(keys)));
}

// One increment of a pair counter, and the carry it may bring.
__attribute__((always_inline)) inline void CountPair(TCounts& k, uint32_t key)
{
    asm goto("addw $1, (%0,%1,2)\n\tjc %l2" : : "r"(k.pairs), "r"(uintptr_t(key)) : "cc", "memory" : wrapped);
    return;
wrapped:
    k.wrapped[key & 255] += 65536;
    k.wrapped[key >> 8] += 65536;
}

__attribute__((always_inline)) inline void CountPairs(const uint16_t* keys, TCounts& k)
{
    for (int i = 0; i < 16; ++i)
        CountPair(k, keys[i]);
}

// One loop works out the keys of a block while it counts the block three
// before it, from a ring of four: the arithmetic and the loads of the picture
// run beside the increments instead of between them.
template <int Channel>
__attribute__((target("avx2"))) void CountRowAvx2(const TColor32* __restrict p, int width, TCounts& k)
{
    alignas(32) uint16_t keys[4][16];
    const int blocks = width / 32;
    int b = 0;
    if (blocks >= 4) {
        PairKeys<Channel>(p, keys[0]);
        PairKeys<Channel>(p + 32, keys[1]);
        PairKeys<Channel>(p + 64, keys[2]);
        b = 3;
        for (; b + 4 <= blocks; b += 4) {
            PairKeys<Channel>(p + 32 * b, keys[3]);
            CountPairs(keys[0], k);
            PairKeys<Channel>(p + 32 * (b + 1), keys[0]);
            CountPairs(keys[1], k);
            PairKeys<Channel>(p + 32 * (b + 2), keys[1]);
            CountPairs(keys[2], k);
            PairKeys<Channel>(p + 32 * (b + 3), keys[2]);
            CountPairs(keys[3], k);
        }
        // Slots 0, 1 and 2 hold blocks b - 3, b - 2 and b - 1, uncounted.
        CountPairs(keys[0], k);
        CountPairs(keys[1], k);
        CountPairs(keys[2], k);
    }
    for (; b < blocks; ++b) {
        PairKeys<Channel>(p + 32 * b, keys[0]);
        CountPairs(keys[0], k);
    }
    for (int x = blocks * 32; x < width; ++x)
        ++k.levels[0][Level<Channel>(p[x])];
}

#endif

bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

std::atomic<bool> g_avx2{HasAvx2()};

using TCountRow = void (*)(const TColor32* __restrict p, int width, TCounts& k);

// The row routine of a channel; `inPairs` tells whether it counts in pairs.
TCountRow PickCountRow(int channel, bool& inPairs)
{
#if defined(__x86_64__) || defined(__i386__)
    inPairs = g_avx2.load(std::memory_order_relaxed);
    if (inPairs) {
        switch (channel) {
        case 0: return CountRowAvx2<0>;
        case 1: return CountRowAvx2<1>;
        case 2: return CountRowAvx2<2>;
        default: return CountRowAvx2<3>;
        }
    }
#endif
    inPairs = false;
    switch (channel) {
    case 0: return CountPlainRow<0>;
    case 1: return CountPlainRow<1>;
    case 2: return CountPlainRow<2>;
    default: return CountPlainRow<3>;
    }
}

// A thread's counters, kept for its next count: the pair table is 128 KB,
// which the allocator would otherwise map afresh (and the system clear) for
// every band of every count.
TCounts& ThreadCounts()
{
    thread_local const std::unique_ptr<TCounts> counts = [] {
        auto k = std::make_unique<TCounts>();
        std::memset(k.get(), 0, sizeof(TCounts));
        return k;
    }();
    return *counts;
}

// Adds the counters to a band's totals and clears them.
void EmptyCounts(TCounts& k, bool inPairs, std::array<uint64_t, 256>& band)
{
    for (int s = 0; s < kSets; ++s)
        for (int i = 0; i < 256; ++i)
            band[size_t(i)] += k.levels[s][i];
    std::memset(k.levels, 0, sizeof k.levels);
    if (!inPairs)
        return;
    for (int i = 0; i < 256; ++i)
        band[size_t(i)] += k.wrapped[i];
    std::memset(k.wrapped, 0, sizeof k.wrapped);
    for (int from = 0; from < kPairKeys; from += 32) {
        // Most pairs never occur: skip a line of empty counters at once, and
        // write only the lines that were used.
        uint64_t any[8];
        std::memcpy(any, &k.pairs[from], sizeof any);
        if ((any[0] | any[1] | any[2] | any[3] | any[4] | any[5] | any[6] | any[7]) == 0)
            continue;
        for (int i = from; i < from + 32; ++i) {
            const uint32_t n = k.pairs[i];
            band[size_t(i & 255)] += n;
            band[size_t(i >> 8)] += n;
        }
        std::memset(&k.pairs[from], 0, sizeof any);
    }
}

std::array<double, 256> CountChannel(const TBitmap32& picture, int channel)
{
    bool inPairs = false;
    const TCountRow countRow = PickCountRow(channel, inPairs);
    // Integer counts summed per level: the total is the same for any split.
    std::array<uint64_t, 256> total{};
    std::mutex merge;
    const int w = picture.Width();
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        // Every counter is zero between counts.
        TCounts& k = ThreadCounts();
        std::array<uint64_t, 256> band{};
        // A row adds at most its width to a level counter.
        uint64_t worstLevel = 0;
        for (int y = y0; y < y1; ++y) {
            if (worstLevel + uint64_t(w) > UINT32_MAX) {
                EmptyCounts(k, inPairs, band);
                worstLevel = 0;
            }
            countRow(picture.ScanLine(y), w, k);
            worstLevel += uint64_t(w);
        }
        EmptyCounts(k, inPairs, band);
        const std::lock_guard<std::mutex> lock(merge);
        for (int i = 0; i < 256; ++i)
            total[size_t(i)] += band[size_t(i)];
    });
    std::array<double, 256> counts;
    for (int i = 0; i < 256; ++i)
        counts[size_t(i)] = double(total[size_t(i)]);
    return counts;
}

}  // namespace

bool HistogramUsesAvx2() { return g_avx2.load(); }

void SetHistogramAvx2(bool on) { g_avx2.store(on && HasAvx2()); }

void TGimpHistogram32::gimp_histogram_calculate(const TBitmap32& region, int a_shown_channel)
{
    f_px_sum = double(region.Width()) * double(region.Height());
    f_n_channels = 4;
    f_values.assign(4, {});
    for (auto& v : f_values)
        v.fill(0.0);
    f_picture = TBitmap32();
    f_counted.fill(region.Empty());
    if (region.Empty())
        return;
    f_picture = region;  // shares the pixels
    if (a_shown_channel == 5) {
        for (int c = 1; c <= 3; ++c)
            Counts(c);
    } else {
        Counts(a_shown_channel);
    }
}

void TGimpHistogram32::ReleasePicture() { f_picture = TBitmap32(); }

const std::array<double, 256>* TGimpHistogram32::Counts(int a_channel) const
{
    if (a_channel < 0 || a_channel >= f_n_channels)
        return nullptr;
    const size_t c = size_t(a_channel);
    if (!f_counted[c]) {
        if (f_picture.Empty())
            return nullptr;  // let go of before this channel was shown
        f_values[c] = CountChannel(f_picture, a_channel);
        f_counted[c] = true;
    }
    return &f_values[c];
}

double TGimpHistogram32::gimp_histogram_get_value(int a_channel, int a_bin) const
{
    if (a_bin < 0 || a_bin > 255)
        return 0;
    if (a_channel == 5)
        return gimp_histogram_get_value(1, a_bin) + gimp_histogram_get_value(2, a_bin) +
               gimp_histogram_get_value(3, a_bin);
    const auto* counts = Counts(a_channel);
    return counts ? (*counts)[size_t(a_bin)] : 0;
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
    const auto* counts = Counts(a_channel);
    if (!counts)
        return 0;
    double sum = 0;
    for (int i = a_start; i <= a_end; ++i)
        sum += (*counts)[size_t(i)];
    return sum;
}

double TGimpHistogram32::ReferenceMaximum(int a_channel) const
{
    const auto* counts = Counts(a_channel);
    if (!counts)
        return 0;
    const auto& v = *counts;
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
