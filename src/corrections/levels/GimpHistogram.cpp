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

// Counts of one channel. Neighbouring pixels go to eight separate sets, so
// pixels that share a level (common in flat areas) never wait on one counter
// (each increment would otherwise wait for the store of the one before).
// 16-bit counters keep the sets small; they are emptied into 64-bit totals
// before any of them can pass 65535.
//
// Two neighbouring pixels whose levels lie within 64 of each other (nearly
// all of a photo, grainy ones too) are counted with one increment instead of
// two, as a pair: (difference + 64) x 256 + first level; the
// levels of a pair further apart are counted on their own. Pairs of one
// difference lie side by side, so the differences a stretch of photo holds
// (those near 0) take a few lines of the core's nearest cache, whatever its
// levels, and the rare large ones stay out of it. The increments are what the
// count waits for, so the pair counters are one 16-bit set (64 KB, of which a
// photo keeps a fraction busy): a second set would spare a flat picture the
// wait on one counter, but costs a photo more (measured). A pair counter is
// emptied into a 32-bit one of the same pair (`pairTotals`) when it could
// pass 65535, and the pairs are split back into levels at the end.
constexpr int kSets = 8;
constexpr int kPairBits = 7;
constexpr int kPairSpan = 1 << kPairBits;  // differences -64..63
constexpr int kPairCounters = 256 * kPairSpan;
struct alignas(64) TSetCounts {
    uint16_t c[kSets][256];
    // One more counter: where pairs too far apart go (never read); padded to
    // whole 32-byte blocks.
    alignas(64) uint16_t pairs[kPairCounters + 16];
    alignas(64) uint32_t pairTotals[kPairCounters];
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
void CountPlainRow(const TColor32* __restrict p, int width, TSetCounts& k)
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
                    ++k.c[s][levels[i + s]];
            for (; i < n; ++i)
                ++k.c[0][levels[i]];
        }
    } else {
        int x = 0;
        for (; x + kSets <= width; x += kSets)
            for (int s = 0; s < kSets; ++s)
                ++k.c[s][Level<Channel>(p[x + s])];
        for (; x < width; ++x)
            ++k.c[0][Level<Channel>(p[x])];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a lane group: the multiply-add of 16-bit halves gives
// 117 B + 306 R and 601 G (+ 0 A) in each pixel's 32 bits, the same integer
// sum as the plain formula.
__attribute__((target("avx2"), always_inline)) inline __m256i Luminance8(__m256i v)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = _mm256_set1_epi32((306 << 16) | 117);
    const __m256i green = _mm256_set1_epi32(601);
    const __m256i br = _mm256_madd_epi16(_mm256_and_si256(v, lowBytes), blueRed);
    const __m256i g = _mm256_madd_epi16(_mm256_srli_epi16(v, 8), green);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(br, g), _mm256_set1_epi32(512)), 10);
}

// The level of eight pixels in a channel, one per 32-bit lane.
template <int Channel>
__attribute__((target("avx2"), always_inline)) inline __m256i Levels8(__m256i v)
{
    if constexpr (Channel == 0)
        return Luminance8(v);
    else
        return _mm256_and_si256(_mm256_srli_epi32(v, 8 * (3 - Channel)), _mm256_set1_epi32(0xFF));
}

// The levels of a block of 32 pixels: pairs[0..15] gets the counters of its
// 16 pairs of neighbours (in an order of the routine's choosing: counting
// does not need the pixels' order), the unused one kPairCounters for a pair
// too far apart. Returns bit 2 j set where pair j lies too far apart, and
// then fills levels[0..31] with the block's levels, pair j's two at 2 j and
// 2 j + 1.
template <int Channel>
__attribute__((target("avx2"), always_inline)) inline uint32_t LevelBlock(const TColor32* p, uint16_t* pairs,
                                                                          uint8_t* levels)
{
    // The counting between two loads keeps the hardware's own prefetch from
    // running far enough ahead: ask for the lines 4 KB on (a prefetch past
    // the picture's end is harmless).
    _mm_prefetch(reinterpret_cast<const char*>(p + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + 1024 + 16), _MM_HINT_T0);
    const auto* q = reinterpret_cast<const __m256i*>(p);
    __m256i v0 = _mm256_loadu_si256(q), v1 = _mm256_loadu_si256(q + 1);
    __m256i v2 = _mm256_loadu_si256(q + 2), v3 = _mm256_loadu_si256(q + 3);
    // Each pixel read once: the compiler would otherwise load it again as
    // the operand of a second instruction.
    asm("" : "+x"(v0), "+x"(v1), "+x"(v2), "+x"(v3));
    const __m256i a = Levels8<Channel>(v0), b = Levels8<Channel>(v1);
    const __m256i c = Levels8<Channel>(v2), d = Levels8<Channel>(v3);
    // Every value fits a byte, so the saturating packs only narrow; they
    // interleave the pixels, keeping neighbours side by side.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
    const __m256i first = _mm256_and_si256(bytes, _mm256_set1_epi16(0x00FF));
    const __m256i second = _mm256_srli_epi16(bytes, 8);
    const __m256i step = _mm256_add_epi16(_mm256_sub_epi16(second, first), _mm256_set1_epi16(kPairSpan / 2));
    // All ones where the step is within 0..127.
    const __m256i near = _mm256_cmpeq_epi16(_mm256_srli_epi16(step, kPairBits), _mm256_setzero_si256());
    const __m256i pair = _mm256_add_epi16(_mm256_slli_epi16(step, 8), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs),
                       _mm256_blendv_epi8(_mm256_set1_epi16(kPairCounters), pair, near));
    const uint32_t apart = ~uint32_t(_mm256_movemask_epi8(near)) & 0x55555555u;
    if (apart)
        _mm256_store_si256(reinterpret_cast<__m256i*>(levels), bytes);
    return apart;
}

// Counts a block LevelBlock worked out.
__attribute__((always_inline)) inline void CountBlock(const uint16_t* pairs, const uint8_t* levels, uint32_t apart,
                                                      TSetCounts& k)
{
    for (int i = 0; i < 16; ++i)
        ++k.pairs[pairs[i]];
    // Pairs too far apart (few in a photo, some in a grainy one): their
    // levels on their own, byte 2 j to set 2 j mod 8 and byte 2 j + 1 to
    // the next.
    while (apart) {
        const int at = __builtin_ctz(apart);
        ++k.c[at & 7][levels[at]];
        ++k.c[(at + 1) & 7][levels[at + 1]];
        apart &= apart - 1;
    }
}

// One loop works out the levels of a block while it counts the block three
// before it, from a ring of four: the arithmetic and the loads of the picture
// run beside the increments instead of between them. The ring is unrolled so
// its far-pair masks stay in registers (a store less a block).
template <int Channel>
__attribute__((target("avx2"))) void CountRowAvx2(const TColor32* __restrict p, int width, TSetCounts& k)
{
    alignas(32) uint16_t pairs[4][16];
    alignas(32) uint8_t levels[4][32];
    const int blocks = width / 32;
    int b = 0;
    if (blocks >= 4) {
        uint32_t apart0 = LevelBlock<Channel>(p, pairs[0], levels[0]);
        uint32_t apart1 = LevelBlock<Channel>(p + 32, pairs[1], levels[1]);
        uint32_t apart2 = LevelBlock<Channel>(p + 64, pairs[2], levels[2]);
        b = 3;
        for (; b + 4 <= blocks; b += 4) {
            const uint32_t apart3 = LevelBlock<Channel>(p + 32 * b, pairs[3], levels[3]);
            CountBlock(pairs[0], levels[0], apart0, k);
            apart0 = LevelBlock<Channel>(p + 32 * (b + 1), pairs[0], levels[0]);
            CountBlock(pairs[1], levels[1], apart1, k);
            apart1 = LevelBlock<Channel>(p + 32 * (b + 2), pairs[1], levels[1]);
            CountBlock(pairs[2], levels[2], apart2, k);
            apart2 = LevelBlock<Channel>(p + 32 * (b + 3), pairs[2], levels[2]);
            CountBlock(pairs[3], levels[3], apart3, k);
        }
        // Slots 0, 1 and 2 hold blocks b - 3, b - 2 and b - 1, uncounted.
        CountBlock(pairs[0], levels[0], apart0, k);
        CountBlock(pairs[1], levels[1], apart1, k);
        CountBlock(pairs[2], levels[2], apart2, k);
    }
    for (; b < blocks; ++b) {
        const uint32_t apart = LevelBlock<Channel>(p + 32 * b, pairs[0], levels[0]);
        CountBlock(pairs[0], levels[0], apart, k);
    }
    for (int x = blocks * 32; x < width; ++x)
        ++k.c[0][Level<Channel>(p[x])];
}

// The largest pair counter: a band's counters are emptied only when one of
// them could pass 65535, which a photo's spread-out pairs seldom bring near,
// so the band looks before it empties (reading 64 KB, where emptying writes
// the 128 KB of totals as well).
__attribute__((target("avx2"))) int LargestPairCount(const TSetCounts& k)
{
    __m256i m = _mm256_setzero_si256();
    for (int i = 0; i < kPairCounters; i += 16)
        m = _mm256_max_epu16(m, _mm256_load_si256(reinterpret_cast<const __m256i*>(k.pairs + i)));
    __m128i h = _mm_max_epu16(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    h = _mm_max_epu16(h, _mm_srli_si128(h, 8));
    h = _mm_max_epu16(h, _mm_srli_si128(h, 4));
    h = _mm_max_epu16(h, _mm_srli_si128(h, 2));
    return _mm_extract_epi16(h, 0);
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

using TCountRow = void (*)(const TColor32* __restrict p, int width, TSetCounts& k);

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

// A thread's counters, kept for its next count: the pair counters and
// totals are about 200 KB, which the allocator would otherwise map afresh
// (and the system clear) for every band of every count.
TSetCounts& ThreadCounts()
{
    thread_local const std::unique_ptr<TSetCounts> counts = [] {
        auto k = std::make_unique<TSetCounts>();
        std::memset(k.get(), 0, sizeof(TSetCounts));
        return k;
    }();
    return *counts;
}

std::array<double, 256> CountChannel(const TBitmap32& picture, int channel)
{
    bool inPairs = false;
    const TCountRow countRow = PickCountRow(channel, inPairs);
    // Integer counts summed per level: the total is the same for any split.
    std::array<uint64_t, 256> total{};
    std::mutex merge;
    const int w = picture.Width();
    // Rows are counted in pieces; a piece of n pixels adds at most n / kSets
    // to a level counter, plus the fewer than 32 pixels of its end that all
    // go to the first set, and at most n / 2 to a pair counter.
    constexpr int kPiece = 1 << 14;
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        // Every counter is zero between counts.
        TSetCounts& k = ThreadCounts();
        std::array<uint64_t, 256> band{};
        int worstLevel = 0;  // the most a level counter can hold now
        int worstPair = 0;   // and a pair counter
        bool anyPairs = false;
        const auto emptyLevels = [&] {
            for (int s = 0; s < kSets; ++s)
                for (int i = 0; i < 256; ++i)
                    band[size_t(i)] += k.c[s][i];
            std::memset(k.c, 0, sizeof k.c);
            worstLevel = 0;
        };
        const auto emptyPairs = [&] {
            for (int i = 0; i < kPairCounters; ++i)
                k.pairTotals[i] += k.pairs[i];
            std::memset(k.pairs, 0, sizeof k.pairs);
            worstPair = 0;
        };
        for (int y = y0; y < y1; ++y) {
            const TColor32* row = picture.ScanLine(y);
            for (int x = 0; x < w; x += kPiece) {
                const int n = std::min(kPiece, w - x);
                const int level = n / kSets + 32, pair = inPairs ? n / 2 : 0;
                if (worstLevel + level > 0xFFFF)
                    emptyLevels();
#if defined(__x86_64__) || defined(__i386__)
                if (worstPair + pair > 0xFFFF)
                    worstPair = LargestPairCount(k);  // counted in pairs: AVX2 is there
#endif
                if (worstPair + pair > 0xFFFF)
                    emptyPairs();
                countRow(row + x, n, k);
                worstLevel += level;
                worstPair += pair;
                anyPairs = anyPairs || pair > 0;
            }
        }
        emptyLevels();
        if (anyPairs) {
            emptyPairs();
            for (int from = 0; from < kPairCounters; from += 16) {
                // Most pairs never occur: skip sixteen empty counters at once.
                uint64_t any[8];
                std::memcpy(any, &k.pairTotals[from], sizeof any);
                if ((any[0] | any[1] | any[2] | any[3] | any[4] | any[5] | any[6] | any[7]) == 0)
                    continue;
                for (int i = from; i < from + 16; ++i) {
                    // Only counters that were hit: beside the real pairs of
                    // levels near 0 and 255 lie ones whose second level would
                    // fall outside 0..255.
                    const uint32_t n = k.pairTotals[i];
                    if (n == 0)
                        continue;
                    const int first = i & 255;
                    band[size_t(first)] += n;
                    band[size_t(first + (i >> 8) - kPairSpan / 2)] += n;
                }
            }
            std::memset(k.pairTotals, 0, sizeof k.pairTotals);
        }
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
