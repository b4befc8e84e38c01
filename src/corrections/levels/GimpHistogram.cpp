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
// Two neighbouring pixels whose levels lie within 32 of each other (nearly
// all of a photo, grainy ones too) are counted with one increment instead of
// two, as a pair: the first level times 64 plus the difference + 32; the
// levels of a pair further apart are counted on their own. A pair counter is
// emptied into a 32-bit one of the same pair (`pairTotals`, both sets
// together) and the pairs are split back into levels at the end. 16-bit pair
// counters take half the memory of 32-bit ones, so more of those a stretch of
// photo hits stay in the core's nearest cache (measured faster).
constexpr int kSets = 8;
constexpr int kPairSets = 2;
constexpr int kPairBits = 6;
constexpr int kPairSpan = 1 << kPairBits;  // differences -32..31
constexpr int kPairCounters = 256 * kPairSpan;
struct TSetCounts {
    uint16_t c[kSets][256];
    // One more counter a set: where pairs too far apart go (never read).
    uint16_t pairs[kPairSets][kPairCounters + 1];
    uint32_t pairTotals[kPairCounters];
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

inline void CountBytes(const uint8_t* __restrict b, int n, TSetCounts& k)
{
    int i = 0;
    for (; i + kSets <= n; i += kSets)
        for (int s = 0; s < kSets; ++s)
            ++k.c[s][b[i + s]];
    for (; i < n; ++i)
        ++k.c[0][b[i]];
}

// The levels of a chunk of 32-pixel blocks (n a multiple of 32) in one
// channel. Block b fills bytes[32 b .. 32 b + 31] with its 32 levels, in an
// order of the routine's choosing that keeps neighbours side by side in
// pairs (counting does not need the pixels' order), out[16 b .. 16 b + 15]
// with the counters of its 16 pairs, and far[b]: bit 2 j set where pair j
// lies too far apart to be counted as a pair (its counter is then the unused
// one, kPairCounters, and its two levels are counted on their own), or
// kAllLevels where every level of the block is to be counted on its own.
constexpr uint32_t kAllLevels = ~0u;
using TLevelRun = void (*)(const TColor32* __restrict p, int n, uint16_t* __restrict out, uint8_t* __restrict bytes,
                           uint32_t* __restrict far);

void LuminanceRunPlain(const TColor32* __restrict p, int n, uint16_t* __restrict, uint8_t* __restrict bytes,
                       uint32_t* __restrict far)
{
    for (int i = 0; i < n; ++i)
        bytes[i] = uint8_t(Level<0>(p[i]));
    std::fill(far, far + n / 32, kAllLevels);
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

template <int Channel>
__attribute__((target("avx2"))) void LevelRunAvx2(const TColor32* __restrict p, int n, uint16_t* __restrict out,
                                                  uint8_t* __restrict levels, uint32_t* __restrict farPairs)
{
    for (int i = 0; i + 32 <= n; i += 32) {
        const auto* q = reinterpret_cast<const __m256i*>(p + i);
        // The counting between two loads keeps the hardware's own prefetch
        // from running far enough ahead: ask for the lines 4 KB on (a
        // prefetch past the picture's end is harmless).
        _mm_prefetch(reinterpret_cast<const char*>(p + i + 1024), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p + i + 1024 + 16), _MM_HINT_T0);
        const __m256i a = Levels8<Channel>(_mm256_loadu_si256(q));
        const __m256i b = Levels8<Channel>(_mm256_loadu_si256(q + 1));
        const __m256i c = Levels8<Channel>(_mm256_loadu_si256(q + 2));
        const __m256i d = Levels8<Channel>(_mm256_loadu_si256(q + 3));
        // Every value fits a byte, so the saturating packs only narrow; they
        // interleave the pixels, keeping neighbours side by side.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
        const __m256i first = _mm256_and_si256(bytes, _mm256_set1_epi16(0x00FF));
        const __m256i second = _mm256_srli_epi16(bytes, 8);
        const __m256i step = _mm256_add_epi16(_mm256_sub_epi16(second, first), _mm256_set1_epi16(kPairSpan / 2));
        // All ones where the step is within 0..63.
        const __m256i near = _mm256_cmpeq_epi16(_mm256_srli_epi16(step, kPairBits), _mm256_setzero_si256());
        const __m256i pair = _mm256_add_epi16(_mm256_slli_epi16(first, kPairBits), step);
        const __m256i block = _mm256_blendv_epi8(_mm256_set1_epi16(kPairCounters), pair, near);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i / 2), block);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + i), bytes);
        farPairs[i / 32] = ~uint32_t(_mm256_movemask_epi8(near)) & 0x55555555u;
    }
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

// The run that works out a channel's levels; none for a colour component
// without AVX2, which is then counted straight from the pixels' bytes (the
// byte needs no arithmetic to hide behind the counting).
TLevelRun PickLevelRun(int channel)
{
#if defined(__x86_64__) || defined(__i386__)
    if (g_avx2.load(std::memory_order_relaxed)) {
        switch (channel) {
        case 0: return LevelRunAvx2<0>;
        case 1: return LevelRunAvx2<1>;
        case 2: return LevelRunAvx2<2>;
        default: return LevelRunAvx2<3>;
        }
    }
#endif
    return channel == 0 ? LuminanceRunPlain : nullptr;
}

void CountBlocks(const uint16_t* __restrict out, const uint8_t* __restrict bytes, const uint32_t* __restrict far,
                 int blocks, TSetCounts& k)
{
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* level = bytes + 32 * b;
        uint32_t apart = far[b];
        if (apart == kAllLevels) {
            CountBytes(level, 32, k);
            continue;
        }
        const uint16_t* block = out + 16 * b;
        for (int i = 0; i < 16; i += kPairSets)
            for (int s = 0; s < kPairSets; ++s)
                ++k.pairs[s][block[i + s]];
        // Pairs too far apart (few in a photo, some in a grainy one): their
        // levels on their own, byte 2 j to set 2 j mod 8 as CountBytes does.
        while (apart) {
            const int at = __builtin_ctz(apart);
            ++k.c[at & 7][level[at]];
            ++k.c[(at + 1) & 7][level[at + 1]];
            apart &= apart - 1;
        }
    }
}

// The levels of a chunk are worked out into a small buffer while the chunk
// before it is counted, so the arithmetic overlaps the counting.
template <int Channel>
void CountLevelRow(const TColor32* p, int width, TLevelRun run, TSetCounts& k)
{
    constexpr int kChunk = 256;
    alignas(32) uint16_t buffer[2][kChunk / 2];
    alignas(32) uint8_t levels[2][kChunk];
    uint32_t far[2][kChunk / 32];
    const int body = width / 32 * 32;
    int done = std::min(kChunk, body);
    int current = 0;
    int pending = done;
    if (pending > 0)
        run(p, pending, buffer[0], levels[0], far[0]);
    while (pending > 0) {
        const int next = std::min(kChunk, body - done);
        if (next > 0)
            run(p + done, next, buffer[current ^ 1], levels[current ^ 1], far[current ^ 1]);
        CountBlocks(buffer[current], levels[current], far[current], pending / 32, k);
        done += next;
        current ^= 1;
        pending = next;
    }
    for (int x = body; x < width; ++x)
        ++k.c[0][Level<Channel>(p[x])];
}

template <int Channel>
void CountComponentRow(const TColor32* __restrict p, int width, TSetCounts& k)
{
    int x = 0;
    for (; x + kSets <= width; x += kSets)
        for (int s = 0; s < kSets; ++s)
            ++k.c[s][Level<Channel>(p[x + s])];
    for (; x < width; ++x)
        ++k.c[0][Level<Channel>(p[x])];
}

template <int Channel>
void CountRowOf(const TColor32* p, int width, TLevelRun run, TSetCounts& k)
{
    if (run)
        CountLevelRow<Channel>(p, width, run, k);
    else
        CountComponentRow<Channel>(p, width, k);
}

void CountRow(const TColor32* p, int width, int channel, TLevelRun run, TSetCounts& k)
{
    switch (channel) {
    case 0: CountRowOf<0>(p, width, run, k); break;
    case 1: CountRowOf<1>(p, width, run, k); break;
    case 2: CountRowOf<2>(p, width, run, k); break;
    default: CountRowOf<3>(p, width, run, k); break;
    }
}

// A thread's counters, kept for its next count: the pair sets and totals
// are 200 KB, which the allocator would otherwise map afresh (and the system
// clear) for every band of every count.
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
    const TLevelRun run = PickLevelRun(channel);
    // Integer counts summed per level: the total is the same for any split.
    std::array<uint64_t, 256> total{};
    std::mutex merge;
    const int w = picture.Width();
    // Rows are counted in pieces; a piece of n pixels adds at most n / kSets
    // to a level counter, plus the fewer than 32 pixels of its end that all
    // go to the first set, and at most n / 2 / kPairSets to a pair counter.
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
                k.pairTotals[i] += uint32_t(k.pairs[0][i]) + uint32_t(k.pairs[1][i]);
            std::memset(k.pairs, 0, sizeof k.pairs);
            worstPair = 0;
        };
        for (int y = y0; y < y1; ++y) {
            const TColor32* row = picture.ScanLine(y);
            for (int x = 0; x < w; x += kPiece) {
                const int n = std::min(kPiece, w - x);
                const int level = n / kSets + 32, pair = run ? n / 2 / kPairSets : 0;
                if (worstLevel + level > 0xFFFF)
                    emptyLevels();
                if (worstPair + pair > 0xFFFF)
                    emptyPairs();
                CountRow(row + x, n, channel, run, k);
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
                    const int first = i >> kPairBits;
                    band[size_t(first)] += n;
                    band[size_t(first + (i & (kPairSpan - 1)) - kPairSpan / 2)] += n;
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
