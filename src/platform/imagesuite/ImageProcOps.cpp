#include "platform/imagesuite/ImageProcOps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <immintrin.h>

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

inline uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }
inline int Lum(TColor32 c) { return (RedComponent(c) * 61 + GreenComponent(c) * 174 + BlueComponent(c) * 21) >> 8; }

// The three tables widened to whole words already at their channel's place:
// a pixel is then three independent loads joined by OR, with no shift or
// mask after the lookup.
struct TPlacedTables {
    uint32_t r[256], g[256], b[256];
};

inline TColor32 MapPixel(TColor32 c, const TPlacedTables& t)
{
    return (c & 0xFF000000u) | t.r[(c >> 16) & 0xFF] | t.g[(c >> 8) & 0xFF] | t.b[c & 0xFF];
}

// src and dst may be the same row: each pixel is read before it is written.
void MapRow(const TColor32* src, TColor32* dst, int width, const TPlacedTables& t)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const TColor32 c0 = src[x], c1 = src[x + 1], c2 = src[x + 2], c3 = src[x + 3];
        dst[x] = MapPixel(c0, t);
        dst[x + 1] = MapPixel(c1, t);
        dst[x + 2] = MapPixel(c2, t);
        dst[x + 3] = MapPixel(c3, t);
    }
    for (; x < width; ++x)
        dst[x] = MapPixel(src[x], t);
}

// A large picture maps through two 65536-entry tables instead: one takes a
// pixel's high half (alpha and red) to its output high half, alpha kept, the
// other its low half (green and blue) to the output low half. A pixel is then
// two lookups and one OR, which measured about a third faster than three on a
// 24 MP picture. Filling the tables (384 KB, fresh memory) costs about what
// mapping a million pixels on eight threads does, so smaller pictures (the
// previews) keep the short tables.
constexpr size_t kPairTablesFrom = size_t(1) << 20;

struct TPairTables {
    std::unique_ptr<uint32_t[]> high{new uint32_t[65536]};  // (a << 8 | r) -> a << 24 | R[r] << 16
    std::unique_ptr<uint16_t[]> low{new uint16_t[65536]};   // (g << 8 | b) -> G[g] << 8 | B[b]
    TPairTables(const uint8_t* r, const uint8_t* g, const uint8_t* b)
    {
        for (uint32_t hi = 0; hi < 256; ++hi) {
            uint32_t* h = high.get() + hi * 256;
            uint16_t* l = low.get() + hi * 256;
            const uint32_t alpha = hi << 24;
            const uint16_t green = uint16_t(g[hi] << 8);
            for (int lo = 0; lo < 256; ++lo) {
                h[lo] = alpha | uint32_t(r[lo]) << 16;
                l[lo] = uint16_t(green | b[lo]);
            }
        }
    }
};

// src and dst may be the same span: each pixel is read before it is written.
// Eight pixels are loaded before any is looked up, so the loads of the next
// pixels do not wait behind the lookups of the last. With a band's rows
// mapped as one span, a 24 MP picture took 9.3-9.5 ms on one thread where
// four at a time, row by row, took 11.0-11.5 ms.
void MapSpanPairs(const TColor32* src, TColor32* dst, size_t n, const uint32_t* high, const uint16_t* low)
{
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        TColor32 c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = src[x + size_t(i)];
        for (int i = 0; i < 8; ++i)
            dst[x + size_t(i)] = high[c[i] >> 16] | low[c[i] & 0xFFFF];
    }
    for (; x < n; ++x)
        dst[x] = high[src[x] >> 16] | low[src[x] & 0xFFFF];
}

// With the 512-bit byte permutes a 256-entry table sits in four registers,
// and sixteen pixels are looked up in each channel at once: two two-register
// permutes (the index's low seven bits) chosen between by its top bit. The
// pixels' own bytes are kept where the channel does not apply, so alpha
// passes through untouched. No table is built, so every picture size takes
// this path; the last pixels go through masked loads and stores.
bool HasBytePermutes()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

std::atomic<bool> g_bytePermutes{HasBytePermutes()};

__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i Lookup256(__m512i index,
                                                                                               const __m512i* t)
{
    const __m512i below = _mm512_permutex2var_epi8(t[0], index, t[1]);
    const __m512i above = _mm512_permutex2var_epi8(t[2], index, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), below, above);
}

// Byte k of a pixel is blue for k = 0, green 1, red 2 (alpha 3).
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i MapBlock(
    __m512i v, const __m512i* tr, const __m512i* tg, const __m512i* tb)
{
    constexpr __mmask64 kBlue = 0x1111111111111111ull, kGreen = kBlue << 1, kRed = kBlue << 2;
    __m512i o = _mm512_mask_mov_epi8(v, kBlue, Lookup256(v, tb));
    o = _mm512_mask_mov_epi8(o, kGreen, Lookup256(v, tg));
    return _mm512_mask_mov_epi8(o, kRed, Lookup256(v, tr));
}

// src and dst may be the same span: each block is read before it is written.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapSpanPermutes(const TColor32* src, TColor32* dst,
                                                                           size_t n, const uint8_t* r,
                                                                           const uint8_t* g, const uint8_t* b)
{
    __m512i tr[4], tg[4], tb[4];
    for (int i = 0; i < 4; ++i) {
        tr[i] = _mm512_loadu_si512(r + 64 * i);
        tg[i] = _mm512_loadu_si512(g + 64 * i);
        tb[i] = _mm512_loadu_si512(b + 64 * i);
    }
    size_t x = 0;
    for (; x + 16 <= n; x += 16)
        _mm512_storeu_si512(dst + x, MapBlock(_mm512_loadu_si512(src + x), tr, tg, tb));
    if (x < n) {
        const __mmask16 rest = __mmask16((1u << (n - x)) - 1);
        _mm512_mask_storeu_epi32(dst + x, rest, MapBlock(_mm512_maskz_loadu_epi32(rest, src + x), tr, tg, tb));
    }
}

void ApplyTables(TBitmap32& bmp, const uint8_t* r, const uint8_t* g, const uint8_t* b) { MapChannels(bmp, bmp, r, g, b); }

// Runs a 3 x 3 neighbourhood filter from a copy; f(rows[3], x-1, x, x+1) -> pixel.
template <class F>
void Neighbourhood3x3(TBitmap32& bmp, F f)
{
    if (bmp.Empty())
        return;
    const TBitmap32 src(bmp);  // shares memory: the write below detaches bmp
    const int w = bmp.Width(), h = bmp.Height();
    TColor32* const out = bmp.BitsKeepingAlpha();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* rows[3] = {src.ScanLine(std::max(0, y - 1)), src.ScanLine(y), src.ScanLine(std::min(h - 1, y + 1))};
            TColor32* d = out + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                d[x] = f(rows, std::max(0, x - 1), x, std::min(w - 1, x + 1));
        }
    });
}

}  // namespace

void AdjustTint(TBitmap32& bmp, int Degrees)
{
    if (bmp.Empty() || Degrees % 360 == 0)
        return;
    const double a = Degrees * kPi / 180, c = std::cos(a), s = std::sin(a) / std::sqrt(3.0);
    const double d = (1 - c) / 3;
    // Rows of M: cross-product matrix K of (1,1,1) is [[0,-1,1],[1,0,-1],[-1,1,0]].
    const double m[3][3] = {{c + d, d - s, d + s}, {d + s, c + d, d - s}, {d - s, d + s, c + d}};
    // Fixed point per channel contribution: table[i][j][v] = m[i][j] * v * 256.
    std::vector<int> t(9 * 256);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int v = 0; v < 256; ++v)
                t[size_t((i * 3 + j) * 256 + v)] = int(std::lround(m[i][j] * v * 256));
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const size_t w = size_t(bmp.Width());
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        TColor32* p = bits + size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        const int* T = t.data();
        for (size_t k = 0; k < n; ++k) {
            const TColor32 px = p[k];
            const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            const int r1 = (T[r] + T[256 + g] + T[512 + b] + 128) >> 8;
            const int g1 = (T[768 + r] + T[1024 + g] + T[1280 + b] + 128) >> 8;
            const int b1 = (T[1536 + r] + T[1792 + g] + T[2048 + b] + 128) >> 8;
            p[k] = (px & 0xFF000000u) | (TColor32(Clamp8(r1)) << 16) | (TColor32(Clamp8(g1)) << 8) | Clamp8(b1);
        }
    });
}

void WhiteBalance_coef(TBitmap32& bmp, double RedGain, double GreenGain, double BlueGain)
{
    uint8_t r[256], g[256], b[256];
    for (int v = 0; v < 256; ++v) {
        r[v] = Clamp8(int(std::nearbyint(v * std::max(0.0, RedGain))));
        g[v] = Clamp8(int(std::nearbyint(v * std::max(0.0, GreenGain))));
        b[v] = Clamp8(int(std::nearbyint(v * std::max(0.0, BlueGain))));
    }
    ApplyTables(bmp, r, g, b);
}

void Wave(TBitmap32& bmp, int Amplitude, int Wavelength, int Phase)
{
    if (bmp.Empty() || Amplitude == 0 || Wavelength < 1)
        return;
    const int w = bmp.Width(), h = bmp.Height();
    const double p = Phase * kPi / 180;
    std::vector<int> shiftX(static_cast<size_t>(h)), shiftY(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y)
        shiftX[size_t(y)] = int(std::lround(Amplitude * std::sin(2 * kPi * y / Wavelength + p)));
    for (int x = 0; x < w; ++x)
        shiftY[size_t(x)] = int(std::lround(Amplitude * std::sin(2 * kPi * x / Wavelength + p)));
    const TBitmap32 src(bmp);
    TColor32* const out = bmp.BitsKeepingAlpha();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = out + size_t(y) * size_t(w);
            const int sx = shiftX[size_t(y)];
            for (int x = 0; x < w; ++x) {
                const int xs = std::clamp(x + sx, 0, w - 1);
                const int ys = std::clamp(y + shiftY[size_t(x)], 0, h - 1);
                d[x] = src.ScanLine(ys)[xs];
            }
        }
    });
}

int OtsuThreshold(const std::array<int64_t, 256>& histogram)
{
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += double(histogram[size_t(i)]);
        sum += double(i) * double(histogram[size_t(i)]);
    }
    if (total <= 0)
        return 127;
    double w0 = 0, s0 = 0, best = -1;
    int level = 127;
    for (int t = 0; t < 255; ++t) {
        w0 += double(histogram[size_t(t)]);
        s0 += double(t) * double(histogram[size_t(t)]);
        const double w1 = total - w0;
        if (w0 <= 0 || w1 <= 0)
            continue;
        const double m0 = s0 / w0, m1 = (sum - s0) / w1;
        const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            level = t;
        }
    }
    return level;
}

void ConvertToBWThreshold(TBitmap32& bmp, int Threshold)
{
    if (bmp.Empty())
        return;
    if (Threshold < 0) {
        std::array<int64_t, 256> hist{};
        const TColor32* p = bmp.ConstBits();
        for (size_t i = 0, n = bmp.PixelCount(); i < n; ++i)
            ++hist[size_t(Lum(p[i]))];
        Threshold = OtsuThreshold(hist);
    }
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const size_t w = size_t(bmp.Width());
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        TColor32* p = bits + size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        for (size_t i = 0; i < n; ++i)
            p[i] = (p[i] & 0xFF000000u) | (Lum(p[i]) > Threshold ? 0x00FFFFFFu : 0u);
    });
}

void IntensityRGBall(TBitmap32& bmp, int Red, int Green, int Blue)
{
    if (Red == 0 && Green == 0 && Blue == 0)
        return;
    uint8_t r[256], g[256], b[256];
    for (int v = 0; v < 256; ++v) {
        r[v] = Clamp8(v + Red);
        g[v] = Clamp8(v + Green);
        b[v] = Clamp8(v + Blue);
    }
    ApplyTables(bmp, r, g, b);
}

void Contrast(TBitmap32& bmp, double Amount)
{
    uint8_t t[256];
    const double k = 1 + Amount / 100;
    for (int v = 0; v < 256; ++v)
        t[v] = Clamp8(int(std::nearbyint(128 + (v - 128) * k)));
    ApplyTables(bmp, t, t, t);
}

void EdgeDetect_Sobel(TBitmap32& bmp)
{
    Neighbourhood3x3(bmp, [](const TColor32* const* r, int xl, int x, int xr) {
        TColor32 out = r[1][x] & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            auto v = [shift](TColor32 c) { return int((c >> shift) & 0xFF); };
            const int gx = v(r[0][xr]) + 2 * v(r[1][xr]) + v(r[2][xr]) - v(r[0][xl]) - 2 * v(r[1][xl]) - v(r[2][xl]);
            const int gy = v(r[2][xl]) + 2 * v(r[2][x]) + v(r[2][xr]) - v(r[0][xl]) - 2 * v(r[0][x]) - v(r[0][xr]);
            const int m = int(std::lround(std::sqrt(double(gx * gx + gy * gy))));
            out |= TColor32(Clamp8(m)) << shift;
        }
        return out;
    });
}

void ConvertTo(TBitmap32& bmp, int Colors)
{
    if (bmp.Empty() || Colors < 2)
        return;
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int levels = 2;
    while ((levels + 1) * (levels + 1) * (levels + 1) <= Colors && levels < 256)
        ++levels;
    // table[bayer][v]: the dithered channel value.
    std::vector<uint8_t> table(16 * 256);
    for (int k = 0; k < 16; ++k)
        for (int v = 0; v < 256; ++v) {
            const int level = std::min(levels - 1, int(std::floor(v * (levels - 1) / 255.0 + (k + 0.5) / 16)));
            table[size_t(k * 256 + v)] = Clamp8(int(std::nearbyint(level * 255.0 / (levels - 1))));
        }
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const int w = bmp.Width();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* p = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const uint8_t* t = table.data() + kBayer[y & 3][x & 3] * 256;
                const TColor32 c = p[x];
                p[x] = (c & 0xFF000000u) | (TColor32(t[(c >> 16) & 0xFF]) << 16) | (TColor32(t[(c >> 8) & 0xFF]) << 8) |
                       t[c & 0xFF];
            }
        }
    });
}

void BoxFilter3x3(TBitmap32& bmp)
{
    Neighbourhood3x3(bmp, [](const TColor32* const* r, int xl, int x, int xr) {
        TColor32 out = r[1][x] & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            int s = 0;
            for (int j = 0; j < 3; ++j)
                s += int((r[j][xl] >> shift) & 0xFF) + int((r[j][x] >> shift) & 0xFF) + int((r[j][xr] >> shift) & 0xFF);
            out |= TColor32((s * 2 + 9) / 18) << shift;
        }
        return out;
    });
}

// The lookup is bound by memory on all cores, and the threads wake one
// after another (or late, on a machine busy with other work): small bands
// taken as threads get free keep the early ones busy instead of leaving the
// last band to the last thread woken.
constexpr int kMinBandRows = 16;
constexpr int kBandsPerThread = qv::kFineBandsPerThread;

void MapChannels(const TBitmap32& source, TBitmap32& dest, const uint8_t* r, const uint8_t* g, const uint8_t* b)
{
    if (source.Empty())
        return;
    const int w = source.Width();
    const bool inPlace = &source == &dest;
    // Made unique before the threads start (out of place without a copy);
    // every alpha stays, so the picture is known to be opaque when the
    // source is.
    TColor32* out = dest.BitsOverwrittenKeepingAlphaOf(source);
    const TColor32* in = inPlace ? out : source.ConstBits();
    const size_t width = size_t(w);
    if (MapChannelsBytePermutes()) {
        qv::ParallelFor(
            source.Height(),
            [&](int y0, int y1) {
                // A band's rows follow one another without a gap.
                const size_t first = size_t(y0) * width;
                MapSpanPermutes(in + first, out + first, size_t(y1 - y0) * width, r, g, b);
            },
            kMinBandRows, kBandsPerThread);
        return;
    }
    if (source.PixelCount() >= kPairTablesFrom) {
        const TPairTables pairs(r, g, b);
        qv::ParallelFor(
            source.Height(),
            [&](int y0, int y1) {
                const size_t first = size_t(y0) * width;
                MapSpanPairs(in + first, out + first, size_t(y1 - y0) * width, pairs.high.get(), pairs.low.get());
            },
            kMinBandRows, kBandsPerThread);
        return;
    }
    TPlacedTables t;
    for (int i = 0; i < 256; ++i) {
        t.r[i] = uint32_t(r[i]) << 16;
        t.g[i] = uint32_t(g[i]) << 8;
        t.b[i] = uint32_t(b[i]);
    }
    qv::ParallelFor(
        source.Height(),
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                MapRow(in + size_t(y) * width, out + size_t(y) * width, w, t);
        },
        kMinBandRows, kBandsPerThread);
}

bool MapChannelsBytePermutes() { return g_bytePermutes.load(std::memory_order_relaxed); }

void SetMapChannelsBytePermutes(bool on) { g_bytePermutes.store(on && HasBytePermutes(), std::memory_order_relaxed); }
