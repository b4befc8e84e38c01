#include "effects/filters/Watercolor.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "platform/gr32/PixelMemory.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"

TWaterSetting WaterPreset(int index)
{
    TWaterSetting s;
    s.randompaper = true;
    s.hpaper = 1;
    switch (index) {
    case 1:
        s.differencecolor = true;
        break;
    case 2:
        s.differencecolor = s.watermod = true;
        break;
    case 3:
        s.differencecolor = s.watermod = s.pigmentmod = true;
        break;
    default:
        break;
    }
    return s;
}

int PigmentPortion(int water)
{
    if (water <= 25)
        return 1;
    if (water <= 37)
        return 2;
    if (water == 38)
        return 1;
    return 3;
}

// ---- the paper tables ---------------------------------------------------------

namespace {

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 374761393u + b * 668265263u + c * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Lattice(int x, int y, uint32_t seed) { return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; }

// Smooth value noise with cells of `cell` pixels.
double ValueNoise(double x, double y, double cell, uint32_t seed)
{
    const double fx = x / cell, fy = y / cell;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Lattice(x0, y0, seed), b = Lattice(x0 + 1, y0, seed);
    const double c = Lattice(x0, y0 + 1, seed), d = Lattice(x0 + 1, y0 + 1, seed);
    return a + (b - a) * tx + (c - a + (a - b + d - c) * tx) * ty;
}

// A paper-like field: clumps of fibre at a few scales, fine grain and
// short streaks along the paper's grain; then the cells are ranked and
// given the table's values so that its histogram is exactly the one wanted.
// The first cells of the first two rows keep their given values.
std::vector<uint8_t> BuildPaper(int rows, int cols, uint32_t seed, const std::vector<std::pair<int, int>>& counts,
                                const std::vector<std::vector<uint8_t>>& fixedRows)
{
    const size_t n = size_t(rows) * size_t(cols);
    std::vector<double> field(n);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const double clumps = 0.45 * ValueNoise(x, y, 23.0, seed) + 0.25 * ValueNoise(x, y, 9.0, seed + 1);
            const double streak = 0.15 * ValueNoise(x * 0.35, y * 2.5, 6.0, seed + 2);
            const double grain = 0.15 * Lattice(x, y, seed + 3);
            field[size_t(y) * size_t(cols) + size_t(x)] = clumps + streak + grain;
        }
    std::vector<uint8_t> table(n, 0);
    std::vector<bool> fixed(n, false);
    std::vector<int> remaining(256, 0);
    for (const auto& [value, count] : counts)
        remaining[size_t(value)] = count;
    for (size_t r = 0; r < fixedRows.size(); ++r)
        for (size_t x = 0; x < fixedRows[r].size(); ++x) {
            const size_t i = r * size_t(cols) + x;
            table[i] = fixedRows[r][x];
            fixed[i] = true;
            --remaining[fixedRows[r][x]];
        }
    std::vector<size_t> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (!fixed[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return field[a] < field[b]; });
    size_t next = 0;
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < remaining[size_t(v)]; ++k)
            table[order[next++]] = uint8_t(v);
    return table;
}

}  // namespace

const uint8_t* WaterNoiseTable()
{
    static const std::vector<uint8_t> table =
        BuildPaper(kWaterNoiseRows, kWaterNoiseCols, 0x5741u,
                   {{36, 2}, {37, 6}, {38, 27}, {39, 76}, {40, 306}, {41, 1303}, {42, 1962}, {43, 8467}, {44, 10004},
                    {45, 8487}, {46, 1440}, {47, 28}, {48, 3}},
                   {{43, 43, 40, 39, 43, 45, 44, 43, 44, 41, 43, 44, 43, 43, 44, 41}, {43, 45, 43, 41, 45, 46, 45, 45}});
    return table.data();
}

const uint8_t* PigmentNoiseTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> row0(48, 43);
        std::fill(row0.begin() + 32, row0.end(), uint8_t(44));
        return BuildPaper(kPigmentNoiseRows, kPigmentNoiseCols, 0x5049u, {{42, 319}, {43, 23083}, {44, 27441}, {45, 1957}},
                          {row0, {44, 44, 44, 44, 44, 43, 43, 43}});
    }();
    return table.data();
}

// ---- the engine -----------------------------------------------------------------

namespace {

// Target of direction k at reach d: (x - d, y - d), (x - d, y + d), (x + d, y + d), (x + d, y - d).
constexpr int kDx[4] = {-1, -1, 1, 1};
constexpr int kDy[4] = {-1, 1, 1, -1};

QString NotLoadedText() { return QStringLiteral("Изображение не загружено"); }

QString NoMemoryText(size_t bytes)
{
    return QStringLiteral("Недостаточно памяти для акварели: нужно около %1 МБ.").arg(qulonglong(bytes >> 20));
}

// n steps of the generator as one affine map: seed -> a * seed + c.
struct TJump {
    uint32_t a = 1, c = 0;
    uint32_t operator()(uint32_t seed) const { return a * seed + c; }
};

// The congruential step composed n times, by squaring.
TJump Jump(uint64_t n)
{
    TJump acc, step{134775813u, 1u};
    while (n) {
        if (n & 1)
            acc = {acc.a * step.a, acc.c * step.a + step.c};
        step = {step.a * step.a, step.c * step.a + step.c};
        n >>= 1;
    }
    return acc;
}

// Advances the generator by n draws at once, so row bands draw their own part.
void SkipAhead(TNoiseRandom& r, uint64_t n) { r.Seed = Jump(n)(r.Seed); }

// The per-column offsets of water or pigment: drawn once for the run when
// random, else one fixed offset for every column.
struct TOffsets {
    std::vector<int> column;
    int fixed = 0;
};
TOffsets DrawOffsets(bool random, int h, int columns, TNoiseRandom& rng)
{
    TOffsets o;
    o.column.assign(size_t(columns), 0);
    if (random && h != 0) {
        for (int& v : o.column)
            v = h > 0 ? RandomRange(rng, 0, h) : RandomRange(rng, h, 0);
    } else {
        o.fixed = h;
    }
    return o;
}

struct TPaper {
    TOffsets water, pigment;
    const uint8_t* wt = WaterNoiseTable();
    const uint8_t* pt = PigmentNoiseTable();
    uint8_t Water(int x, int y) const
    {
        const int c = x % kWaterNoiseCols;
        return uint8_t(wt[size_t(y % kWaterNoiseRows) * kWaterNoiseCols + size_t(c)] + water.column[size_t(c)] +
                       water.fixed);
    }
    uint8_t Pigment(int x, int y) const
    {
        const int c = x % kPigmentNoiseCols;
        return uint8_t(pt[size_t(y % kPigmentNoiseRows) * kPigmentNoiseCols + size_t(c)] +
                       pigment.column[size_t(c)] + pigment.fixed);
    }
};

// One row of a pass away from the picture's edges: the colours and flags of
// the rows above, at and below it, and the row it writes.
struct TPassRow {
    const uint32_t *up, *mid, *dn;
    const uint8_t *fu, *fm, *fd;
    uint32_t* out;
};

// Pixel x of a pass row: the largest colour heard, or the smallest for a
// darkening particle, against its own. A slot that hears nothing counts as 0
// for the largest and 0xFFFFFFFF for the smallest.
inline uint32_t PassPixel(const TPassRow& r, int x)
{
    const uint32_t m0 = 0u - uint32_t(r.fd[x + 1] & 1u);
    const uint32_t m1 = 0u - uint32_t((r.fu[x + 1] >> 1) & 1u);
    const uint32_t m2 = 0u - uint32_t((r.fu[x - 1] >> 2) & 1u);
    const uint32_t m3 = 0u - uint32_t((r.fd[x - 1] >> 3) & 1u);
    const uint32_t s0 = r.dn[x + 1], s1 = r.up[x + 1], s2 = r.up[x - 1], s3 = r.dn[x - 1];
    const uint32_t mx = std::max(std::max(s0 & m0, s1 & m1), std::max(s2 & m2, s3 & m3));
    const uint32_t mn = std::min(std::min(s0 | ~m0, s1 | ~m1), std::min(s2 | ~m2, s3 | ~m3));
    const uint32_t dark = 0u - uint32_t((r.fm[x] >> 4) & 1u);
    return (std::min(r.mid[x], mn) & dark) | (std::max(r.mid[x], mx) & ~dark);
}

// The vector helpers are inlined into the row kernels; their vector
// arguments never cross a real call, so the warning about the AVX calling
// convention is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint64_t U64x4 __attribute__((vector_size(32)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

// Loads for eight lanes (AVX2) and four lanes (any x86-64: a plain build
// splits eight-lane choices into lane-by-lane code). Flags(p) gives lane i
// the four flag bytes around byte i, so bit k of byte i is bit
// 8 * (i % 4) + k of lane i.
struct TLanes8 {
    using V = U32x8;
    static constexpr int kCount = 8;
    static constexpr V kByteBit = {1u, 1u << 8, 1u << 16, 1u << 24, 1u, 1u << 8, 1u << 16, 1u << 24};
    [[gnu::always_inline]] static V Flags(const uint8_t* p)
    {
        uint64_t q;
        std::memcpy(&q, p, sizeof q);
        const V v = V(U64x4{q, 0, 0, 0});
#if defined(__clang__)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 1, 1, 1, 1);
#else
        return __builtin_shuffle(v, V{0, 0, 0, 0, 1, 1, 1, 1});
#endif
    }
};
struct TLanes4 {
    using V = U32x4;
    static constexpr int kCount = 4;
    static constexpr V kByteBit = {1u, 1u << 8, 1u << 16, 1u << 24};
    [[gnu::always_inline]] static V Flags(const uint8_t* p)
    {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return V{w, w, w, w};
    }
};

// Columns [1, W - 1) of a pass row, L::kCount pixels at a time with the
// same arithmetic as PassPixel in every lane (integer min and max, so the
// same bits), the last few one by one.
template <class L>
[[gnu::always_inline]] inline void PassRowLanes(const TPassRow& row, int W)
{
    using V = typename L::V;
    const uint32_t* __restrict up = row.up;
    const uint32_t* __restrict mid = row.mid;
    const uint32_t* __restrict dn = row.dn;
    const uint8_t* __restrict fu = row.fu;
    const uint8_t* __restrict fm = row.fm;
    const uint8_t* __restrict fd = row.fd;
    uint32_t* __restrict out = row.out;
    auto colours = [](const uint32_t* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const V none = {}, all = ~none, bit = L::kByteBit;
    int x = 1;
    for (; x + L::kCount <= W - 1; x += L::kCount) {
        const V f0 = L::Flags(fd + x + 1) & bit, f1 = L::Flags(fu + x + 1) & (bit << 1);
        const V f2 = L::Flags(fu + x - 1) & (bit << 2), f3 = L::Flags(fd + x - 1) & (bit << 3);
        const V s0 = colours(dn + x + 1), s1 = colours(up + x + 1);
        const V s2 = colours(up + x - 1), s3 = colours(dn + x - 1);
        // A slot that hears nothing counts as 0 for the largest and as all
        // ones for the smallest.
        const V h0 = f0 != 0 ? s0 : none, h1 = f1 != 0 ? s1 : none;
        const V h2 = f2 != 0 ? s2 : none, h3 = f3 != 0 ? s3 : none;
        const V l0 = f0 != 0 ? s0 : all, l1 = f1 != 0 ? s1 : all;
        const V l2 = f2 != 0 ? s2 : all, l3 = f3 != 0 ? s3 : all;
        const V ha = h0 > h1 ? h0 : h1, hb = h2 > h3 ? h2 : h3, mx = ha > hb ? ha : hb;
        const V la = l0 < l1 ? l0 : l1, lb = l2 < l3 ? l2 : l3, mn = la < lb ? la : lb;
        const V own = colours(mid + x);
        const V hi = own > mx ? own : mx, lo = own < mn ? own : mn;
        const V v = (L::Flags(fm + x) & (bit << 4)) != 0 ? lo : hi;
        std::memcpy(out + x, &v, sizeof v);
    }
    for (; x < W - 1; ++x)
        out[x] = PassPixel(row, x);
}

__attribute__((target("avx2"))) void PassRow8(const TPassRow& row, int W) { PassRowLanes<TLanes8>(row, W); }
void PassRow4(const TPassRow& row, int W) { PassRowLanes<TLanes4>(row, W); }

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();  // may run before the library's own start-up code
        return __builtin_cpu_supports("avx2");
    }();
    return has;
}

std::atomic<int> g_lanes{HasAvx2() ? 8 : 4};

void PassRow(const TPassRow& row, int W)
{
    if (g_lanes.load(std::memory_order_relaxed) == 8)
        PassRow8(row, W);
    else
        PassRow4(row, W);
}

// One row of a paper table repeated across the picture's width, with the
// column offsets added (modulo 256, as the bytes add).
void PaperRow(const uint8_t* table, const TOffsets& o, int cols, int W, uint8_t* out)
{
    const int n = std::min(cols, W);
    for (int x = 0; x < n; ++x)
        out[x] = uint8_t(table[x] + o.column[size_t(x)] + o.fixed);
    for (int x = n; x < W; x += n)
        std::memcpy(out + x, out, size_t(std::min(n, W - x)));
}

// The sending bits of one row when reaches are drawn in 0..1: four draws per
// particle, direction k first to last; reach 1 is a draw with its top bit
// set, as Random(2) takes the top bit. Eight particles at a time: lane j of
// seeds[k] runs 4j + k + 1 steps ahead of the row's start, and all lanes
// jump 32 steps per block. Returns the seed after the row's draws.
__attribute__((target_clones("avx2", "default"))) uint32_t DrawSendingBits(uint32_t seed, int W, uint8_t* out)
{
    int x = 0;
    if (W >= 8) {
        U32x8 seeds[4];
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 8; ++j)
                seeds[k][j] = Jump(uint64_t(4 * j + k + 1))(seed);
        const TJump block = Jump(32);
        for (; x + 8 <= W; x += 8) {
            const U32x8 bits = (seeds[0] >> 31) | ((seeds[1] >> 31) << 1) | ((seeds[2] >> 31) << 2) |
                               ((seeds[3] >> 31) << 3);
            uint32_t lanes[8];
            std::memcpy(lanes, &bits, sizeof lanes);
            for (int j = 0; j < 8; ++j)
                out[x + j] = uint8_t(lanes[j]);
            for (U32x8& v : seeds)
                v = v * block.a + block.c;
            seed = block(seed);
        }
    }
    TNoiseRandom r(seed);
    for (; x < W; ++x) {
        uint8_t f = 0;
        for (int k = 0; k < 4; ++k)
            f |= uint8_t(r.Random(2) << k);
        out[x] = f;
    }
    return r.Seed;
}

// The flags of one row: the sending bits where the particle has water, and
// bit 4 where it darkens (less water than pigment, when colours differ).
__attribute__((target_clones("avx2", "default"))) void FlagRow(const uint8_t* __restrict water,
                                                                const uint8_t* __restrict pigment,
                                                                const uint8_t* __restrict sends, bool differ, int W,
                                                                uint8_t* __restrict out)
{
    const uint8_t dark = differ ? 16 : 0;
    for (int x = 0; x < W; ++x)
        out[x] = uint8_t((water[x] != 0 ? sends[x] : 0) | (water[x] < pigment[x] ? dark : 0));
}

// A row of the final sweeps away from the picture's edges: the rows above,
// at and below it, and the row it writes.
struct TSweepRow {
    const uint32_t *up, *mid, *dn;
    uint32_t* out;
};

// Columns [1, W - 1): the largest of the eight neighbours.
template <class L>
[[gnu::always_inline]] inline void NeighbourMaxLanes(const uint32_t* __restrict up, const uint32_t* __restrict mid,
                                         const uint32_t* __restrict dn, uint32_t* __restrict out, int W)
{
    using V = typename L::V;
    auto max = [](const uint32_t* p, const uint32_t* q) {
        V a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, q, sizeof b);
        return a > b ? a : b;
    };
    int x = 1;
    for (; x + L::kCount <= W - 1; x += L::kCount) {
        const V a = max(up + x - 1, up + x), b = max(up + x + 1, mid + x - 1);
        const V c = max(mid + x + 1, dn + x - 1), d = max(dn + x, dn + x + 1);
        const V ab = a > b ? a : b, cd = c > d ? c : d;
        const V v = ab > cd ? ab : cd;
        std::memcpy(out + x, &v, sizeof v);
    }
    for (; x < W - 1; ++x) {
        const uint32_t a = std::max(std::max(up[x - 1], up[x]), std::max(up[x + 1], mid[x - 1]));
        const uint32_t b = std::max(std::max(mid[x + 1], dn[x - 1]), std::max(dn[x], dn[x + 1]));
        out[x] = std::max(a, b);
    }
}

// The mean of eight colour bytes' sum, rounded half to even: the remainder
// plus the quotient's low bit passes 4 exactly when it rounds up.
template <class T>
[[gnu::always_inline]] inline T Mean8(T sum)
{
    const T q = sum >> 3;
    return q + (((sum & 7) + (q & 1) + 3) >> 3);
}

// Columns [1, W - 1): the own colour where at least two of the eight
// neighbours share it, else their rounded mean with alpha 255.
template <class L>
[[gnu::always_inline]] inline void SmoothLanes(const uint32_t* __restrict up, const uint32_t* __restrict mid,
                                         const uint32_t* __restrict dn, uint32_t* __restrict out, int W)
{
    using V = typename L::V;
    int x = 1;
    for (; x + L::kCount <= W - 1; x += L::kCount) {
        const uint32_t* at[8] = {up + x - 1,  up + x,     up + x + 1, mid + x - 1,
                                 mid + x + 1, dn + x - 1, dn + x,     dn + x + 1};
        V own;
        std::memcpy(&own, mid + x, sizeof own);
        const V zero = {};
        V same = zero, r = zero, g = zero, b = zero;
        for (const uint32_t* p : at) {
            V c;
            std::memcpy(&c, p, sizeof c);
            same += c == own ? zero + 1 : zero;
            r += (c >> 16) & 0xFF;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
        }
        const V avg = 0xFF000000u | (Mean8(r) << 16) | (Mean8(g) << 8) | Mean8(b);
        const V v = same >= 2 ? own : avg;
        std::memcpy(out + x, &v, sizeof v);
    }
    for (; x < W - 1; ++x) {
        const uint32_t own = mid[x];
        const uint32_t c[8] = {up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x + 1], dn[x - 1], dn[x], dn[x + 1]};
        uint32_t same = 0, r = 0, g = 0, b = 0;
        for (int k = 0; k < 8; ++k) {
            same += c[k] == own;
            r += (c[k] >> 16) & 0xFF;
            g += (c[k] >> 8) & 0xFF;
            b += c[k] & 0xFF;
        }
        const uint32_t avg = 0xFF000000u | (Mean8(r) << 16) | (Mean8(g) << 8) | Mean8(b);
        out[x] = same >= 2 ? own : avg;
    }
}

__attribute__((target("avx2"))) void NeighbourMaxRow8(const TSweepRow& row, int W)
{
    NeighbourMaxLanes<TLanes8>(row.up, row.mid, row.dn, row.out, W);
}

__attribute__((target("avx2"))) void SmoothRow8(const TSweepRow& row, int W)
{
    SmoothLanes<TLanes8>(row.up, row.mid, row.dn, row.out, W);
}

void NeighbourMaxRow(const TSweepRow& row, int W)
{
    if (g_lanes.load(std::memory_order_relaxed) == 8)
        NeighbourMaxRow8(row, W);
    else
        NeighbourMaxLanes<TLanes4>(row.up, row.mid, row.dn, row.out, W);
}

void SmoothRow(const TSweepRow& row, int W)
{
    if (g_lanes.load(std::memory_order_relaxed) == 8)
        SmoothRow8(row, W);
    else
        SmoothLanes<TLanes4>(row.up, row.mid, row.dn, row.out, W);
}

// Round half to even of sum / n for sums of colour bytes.
inline uint32_t MeanHalfEven(uint32_t sum, uint32_t n)
{
    const uint32_t q = sum / n, r = sum % n;
    return q + ((2 * r > n) | ((2 * r == n) & (q & 1)));
}

// Steps 8 and 9: med = the largest colour among the in-grid neighbours, then
// every pixel keeps med where at least two neighbours share it, else takes
// the neighbours' rounded mean with alpha 255. `med2` is read, `med` is
// scratch of the same size.
void NeighbourMaxAndSmooth(const uint32_t* med2, uint32_t* med, TBitmap32& bmp, const TEffectProgress& progress,
                           int& step, int steps)
{
    const int W = bmp.Width(), H = bmp.Height();
    const size_t w = size_t(W);
    // The border pixels, with only their in-grid neighbours.
    auto maxAt = [&](int x, int y) {
        const int ya = std::max(0, y - 1), yb = std::min(H - 1, y + 1);
        const int xa = std::max(0, x - 1), xb = std::min(W - 1, x + 1);
        uint32_t m = 0;
        for (int yy = ya; yy <= yb; ++yy)
            for (int xx = xa; xx <= xb; ++xx)
                if (xx != x || yy != y)
                    m = std::max(m, med2[size_t(yy) * w + size_t(xx)]);
        med[size_t(y) * w + size_t(x)] = m;
    };
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (y == 0 || y == H - 1) {
                for (int x = 0; x < W; ++x)
                    maxAt(x, y);
                continue;
            }
            maxAt(0, y);
            const size_t at = size_t(y) * w;
            NeighbourMaxRow({med2 + at - w, med2 + at, med2 + at + w, med + at}, W);
            maxAt(W - 1, y);
        }
    });
    if (progress.Step)
        progress.Step(++step, steps);
    TColor32* const bits = bmp.Bits();
    auto smoothAt = [&](int x, int y) {
        const int ya = std::max(0, y - 1), yb = std::min(H - 1, y + 1);
        const int xa = std::max(0, x - 1), xb = std::min(W - 1, x + 1);
        const uint32_t own = med[size_t(y) * w + size_t(x)];
        uint32_t same = 0, n = 0, r = 0, g = 0, b = 0;
        for (int yy = ya; yy <= yb; ++yy)
            for (int xx = xa; xx <= xb; ++xx) {
                if (xx == x && yy == y)
                    continue;
                const uint32_t c = med[size_t(yy) * w + size_t(xx)];
                same += c == own;
                ++n;
                r += RedComponent(c);
                g += GreenComponent(c);
                b += BlueComponent(c);
            }
        bits[size_t(y) * w + size_t(x)] =
            same >= 2 ? own
                      : Color32(uint8_t(MeanHalfEven(r, n)), uint8_t(MeanHalfEven(g, n)), uint8_t(MeanHalfEven(b, n)));
    };
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (y == 0 || y == H - 1) {
                for (int x = 0; x < W; ++x)
                    smoothAt(x, y);
                continue;
            }
            smoothAt(0, y);
            const size_t at = size_t(y) * w;
            SmoothRow({med + at - w, med + at, med + at + w, bits + at}, W);
            smoothAt(W - 1, y);
        }
    });
}

// Whether a setting keeps every particle's water and pigment through the run:
// then a transfer depends only on the colours before the pass and a reach of
// at most 1 gives every receiving slot one possible sender, so a pass can be
// computed pixel by pixel from the previous one, in parallel.
bool FastPathApplies(const TWaterSetting& s) { return !s.watermod && !s.watertrmod && !s.pigmentmod && s.hpaper <= 1; }

bool EnoughMemory(size_t bytes) { const qint64 free = AvailableMemoryBytes(); return free <= 0 || qint64(bytes) < free; }

}  // namespace

int WaterLanes() { return g_lanes.load(); }

void SetWaterLanes(int lanes) { g_lanes.store(lanes == 8 && HasAvx2() ? 8 : 4); }

size_t TMainWater::GridBytes(int w, int h) const
{
    const size_t n = size_t(std::max(0, w)) * size_t(std::max(0, h));
    // Parallel way: the colour before and after a pass, and one byte of
    // sending directions and darkening per particle. Literal way: the whole
    // particle (four received colours, maximum, colour, four reaches, water,
    // pigment).
    return FastPathApplies(Setting) ? n * 9 : n * 30;
}

TEffectResult TMainWater::RunClick(TBitmap32& Bitmap, int iterations, TNoiseRandom& rng, const TEffectProgress& progress)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W < 2 || H < 2)
        return TEffectResult::Failed(NotLoadedText());
    if (!FastPathApplies(Setting))
        return RunReference(Bitmap, iterations, rng);
    const size_t bytes = GridBytes(W, H);
    if (!EnoughMemory(bytes))
        return TEffectResult::Failed(NoMemoryText(bytes));
    QElapsedTimer timer;
    timer.start();
    const size_t n = size_t(W) * size_t(H);
    // Every cell is written before it is read, so the memory is not cleared
    // first (clearing 200 MB costs as much as the sweeps); it comes from the
    // pictures' pool, whose huge pages spare the kernel most of the faults
    // of touching it the first time.
    std::vector<uint32_t, TPixelAllocator<uint32_t>> cur, nxt;
    std::vector<uint8_t, TPixelAllocator<uint8_t>> flags;
    try {
        cur.resize(n);
        nxt.resize(n);
        flags.resize(n);
    } catch (const std::bad_alloc&) {
        return TEffectResult::Failed(NoMemoryText(bytes));
    }
    const TWaterSetting s = Setting;
    TPaper paper;
    paper.water = DrawOffsets(s.randomwater, s.hwater, kWaterNoiseCols, rng);
    paper.pigment = DrawOffsets(s.randompigment, s.hpigment, kPigmentNoiseCols, rng);

    // Flags: bit k the particle sends in direction k (reach 1 and water left),
    // bit 4 it darkens (takes the smallest colour).
    const TColor32* const src = Bitmap.ConstBits();
    const uint32_t start = rng.Seed;
    // Reach is 1 only for a drawn or fixed reach of 1 (a draw in 0..0 is 0).
    const bool reachOne = s.hpaper == 1;
    qv::ParallelFor(H, [&](int y0, int y1) {
        TNoiseRandom r(start);
        if (s.randompaper)
            SkipAhead(r, uint64_t(y0) * uint64_t(W) * 4);
        const size_t w = size_t(W);
        std::vector<uint8_t> water(w), pigment(w), sends(w, reachOne ? 15 : 0);
        const TJump rowDraws = Jump(uint64_t(W) * 4);
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * w;
            std::memcpy(cur.data() + row, src + row, w * sizeof(uint32_t));
            PaperRow(paper.wt + size_t(y % kWaterNoiseRows) * kWaterNoiseCols, paper.water, kWaterNoiseCols, W,
                     water.data());
            PaperRow(paper.pt + size_t(y % kPigmentNoiseRows) * kPigmentNoiseCols, paper.pigment, kPigmentNoiseCols,
                     W, pigment.data());
            if (s.randompaper)
                r.Seed = reachOne ? DrawSendingBits(r.Seed, W, sends.data()) : rowDraws(r.Seed);
            FlagRow(water.data(), pigment.data(), sends.data(), s.differencecolor, W, flags.data() + row);
        }
    });
    if (s.randompaper)
        SkipAhead(rng, uint64_t(n) * 4);

    const int steps = std::max(0, iterations) + 2;
    int step = 0;
    if (progress.Step)
        progress.Step(0, steps);
    for (int it = 0; it < iterations; ++it) {
        const uint32_t* const c = cur.data();
        const uint8_t* const fl = flags.data();
        uint32_t* const o = nxt.data();
        qv::ParallelFor(H, [&](int y0, int y1) {
            // Receiving slot k of (x, y) hears from (x+1, y+1), (x+1, y-1),
            // (x-1, y-1), (x-1, y+1) when that particle sends that way.
            auto edge = [&](int x, int y) {
                uint32_t mx = 0, mn = 0xFFFFFFFFu;
                const int sx[4] = {x + 1, x + 1, x - 1, x - 1}, sy[4] = {y + 1, y - 1, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (sx[k] < 0 || sy[k] < 0 || sx[k] >= W || sy[k] >= H)
                        continue;
                    const size_t j = size_t(sy[k]) * size_t(W) + size_t(sx[k]);
                    if (fl[j] & (1u << k)) {
                        mx = std::max(mx, c[j]);
                        mn = std::min(mn, c[j]);
                    }
                }
                const size_t i = size_t(y) * size_t(W) + size_t(x);
                o[i] = (fl[i] & 16) ? std::min(c[i], mn) : std::max(c[i], mx);
            };
            for (int y = y0; y < y1; ++y) {
                if (y == 0 || y == H - 1) {
                    for (int x = 0; x < W; ++x)
                        edge(x, y);
                    continue;
                }
                edge(0, y);
                const size_t above = size_t(y - 1) * size_t(W), at = above + size_t(W), below = at + size_t(W);
                PassRow({c + above, c + at, c + below, fl + above, fl + at, fl + below, o + at}, W);
                edge(W - 1, y);
            }
        });
        cur.swap(nxt);
        if (progress.Step)
            progress.Step(++step, steps);
    }
    flags = {};
    NeighbourMaxAndSmooth(cur.data(), nxt.data(), Bitmap, progress, step, steps);
    if (progress.Step)
        progress.Step(steps, steps);
    if (progress.Done)
        progress.Done();
    LastTimeText = QString::number(timer.elapsed()) + QStringLiteral(" ms of work");
    return {};
}

TEffectResult TMainWater::RunReference(TBitmap32& Bitmap, int iterations, TNoiseRandom& rng)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W < 2 || H < 2)
        return TEffectResult::Failed(NotLoadedText());
    const size_t n = size_t(W) * size_t(H);
    const size_t bytes = n * 30;
    if (!EnoughMemory(bytes))
        return TEffectResult::Failed(NoMemoryText(bytes));
    QElapsedTimer timer;
    timer.start();
    std::vector<std::array<uint32_t, 4>> cls;
    std::vector<uint32_t> med, med2;
    std::vector<std::array<uint8_t, 4>> spd;
    std::vector<uint8_t> water, pigment;
    try {
        cls.resize(n);
        med.assign(n, 0);
        med2.resize(n);
        spd.resize(n);
        water.resize(n);
        pigment.resize(n);
    } catch (const std::bad_alloc&) {
        return TEffectResult::Failed(NoMemoryText(bytes));
    }
    const TWaterSetting s = Setting;
    TPaper paper;
    paper.water = DrawOffsets(s.randomwater, s.hwater, kWaterNoiseCols, rng);
    paper.pigment = DrawOffsets(s.randompigment, s.hpigment, kPigmentNoiseCols, rng);
    const TColor32* const src = Bitmap.ConstBits();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            water[i] = paper.Water(x, y);
            pigment[i] = paper.Pigment(x, y);
        }
    for (size_t i = 0; i < n; ++i) {
        med2[i] = src[i];
        cls[i].fill(src[i]);
        for (int k = 0; k < 4; ++k)
            spd[i][size_t(k)] = uint8_t(s.randompaper ? rng.Random(int(s.hpaper) + 1) : s.hpaper);
    }
    auto spread = [&](int x, int y, int k, uint32_t c) {
        const size_t P = size_t(y) * size_t(W) + size_t(x);
        const int d = spd[P][size_t(k)];
        const int p = PigmentPortion(water[P]);
        const int tx = x + kDx[k] * d, ty = y + kDy[k] * d;
        if (tx >= 0 && ty >= 0 && tx < W && ty < H) {
            const size_t T = size_t(ty) * size_t(W) + size_t(tx);
            cls[T][size_t(k)] = c;
            if (s.pigmentmod)
                pigment[T] = uint8_t(pigment[T] + p);
            if (s.watertrmod) {
                water[T] = uint8_t(water[T] + 1);
                if (water[P] != 0)
                    --water[P];
            }
        }
        if (s.pigmentmod && pigment[P] >= p)
            pigment[P] = uint8_t(pigment[P] - p);
        if (s.watermod && water[P] != 0)
            --water[P];
    };
    for (int it = 0; it < iterations; ++it) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * size_t(W) + size_t(x);
                const uint32_t c = med2[i];
                if (water[i] != 0)
                    for (int k = 0; k < 4; ++k)
                        if (spd[i][size_t(k)] != 0)
                            spread(x, y, k, c);
            }
        for (size_t i = 0; i < n; ++i) {
            const auto& v = cls[i];
            uint32_t g;
            if (s.differencecolor && water[i] < pigment[i]) {
                g = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
                if (g < med2[i])
                    med2[i] = g;
            } else {
                g = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
                if (g > med2[i])
                    med2[i] = g;
            }
            cls[i].fill(g);
        }
    }
    cls = {};
    int step = 0;
    NeighbourMaxAndSmooth(med2.data(), med.data(), Bitmap, {}, step, 0);
    LastTimeText = QString::number(timer.elapsed()) + QStringLiteral(" ms of work");
    return {};
}
