#include "platform/gr32/QuarterTurns.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gr32/BoxReducer.h"
#include "platform/parallel/ParallelFor.h"

namespace {
// Tiles keep both the rows read and the rows written in cache.
constexpr int kBlock = 64;

// One quarter turn: the picture's pixels, the result's memory, and where
// wanted the result's box-reduced copy, made in the picture's own
// orientation (turned afterwards, a small picture).
struct TTurnJob {
    const TColor32* src = nullptr;
    TColor32* dst = nullptr;
    int W = 0, H = 0;          // the picture's sides
    int factor = 0;            // 0: no reduced copy
    TColor32* flat = nullptr;  // W / factor x H / factor
};

// The reduced pixels of rows [y0, y1) at columns [x0, x1): whole boxes,
// at most kBlock columns, read while they are in the cache.
void ReduceTile(const TTurnJob& j, int x0, int x1, int y0, int y1)
{
    uint16_t sums[kBlock * 4];
    const int f = j.factor;
    const size_t fw = size_t(j.W / f);
    for (int gy = y0; gy < y1; gy += f) {
        for (int y = gy; y < gy + f; ++y)
            AddRowToBoxSums(j.src + size_t(y) * size_t(j.W) + size_t(x0), x1 - x0, sums, y == gy);
        WriteBoxRow(sums, x1 - x0, f, f, j.flat + size_t(gy / f) * fw + size_t(x0 / f));
    }
}

// Clockwise: (x, y) goes to (H - 1 - y, x); else to (y, W - 1 - x).
template <bool Clockwise>
inline size_t TurnedIndex(const TTurnJob& j, int x, int y)
{
    return Clockwise ? size_t(x) * size_t(j.H) + size_t(j.H - 1 - y)
                     : size_t(j.W - 1 - x) * size_t(j.H) + size_t(y);
}

// Any sides, any processor: square tiles.
template <bool Clockwise>
void TurnTiles(const TTurnJob& j)
{
    // Bands of source rows write disjoint columns of the result.
    qv::ParallelFor((j.H + kBlock - 1) / kBlock, [&](int b0, int b1) {
        for (int y0 = b0 * kBlock; y0 < std::min(j.H, b1 * kBlock); y0 += kBlock) {
            const int y1 = std::min(j.H, y0 + kBlock);
            for (int x0 = 0; x0 < j.W; x0 += kBlock) {
                const int x1 = std::min(j.W, x0 + kBlock);
                for (int y = y0; y < y1; ++y) {
                    const TColor32* s = j.src + size_t(y) * size_t(j.W);
                    for (int x = x0; x < x1; ++x)
                        j.dst[TurnedIndex<Clockwise>(j, x, y)] = s[x];
                }
                if (j.flat)
                    ReduceTile(j, x0, x1, y0, y1);
            }
        }
    }, 1);
}

#if defined(__x86_64__)
// Eight pixels of eight rows turned to eight of eight columns.
__attribute__((target("avx2"))) inline void Transpose8(__m256i r[8])
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Sides whose result rows start on whole cache lines: strips of sixteen
// source rows become, column by column, one whole cache line of a result
// row. Whole lines are streamed past the caches: a large result does not
// fit them anyway, and a line written whole then need not be fetched first.
template <bool Clockwise>
__attribute__((target("avx2"))) void TurnStripBand(const TTurnJob& j, int stripRows, int s0, int s1)
{
    const int W = j.W;
    const int wholeW = W / 8 * 8;
    for (int strip = s0; strip < s1; ++strip) {
        const int ys = strip * stripRows;
        for (int x0 = 0; x0 < W; x0 += kBlock) {
            const int x1 = std::min(W, x0 + kBlock);
            for (int y0 = ys; y0 < ys + stripRows; y0 += 16) {
                const int x8 = std::min(x1, wholeW);
                for (int x = x0; x < x8; x += 8) {
                    // lo: the result columns of the strip's first eight, hi: the last eight.
                    __m256i lo[8], hi[8];
                    for (int i = 0; i < 8; ++i) {
                        const int yl = Clockwise ? y0 + 15 - i : y0 + i;
                        const int yh = Clockwise ? y0 + 7 - i : y0 + 8 + i;
                        lo[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.src + size_t(yl) * size_t(W) + size_t(x)));
                        hi[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.src + size_t(yh) * size_t(W) + size_t(x)));
                    }
                    Transpose8(lo);
                    Transpose8(hi);
                    for (int c = 0; c < 8; ++c) {
                        // The line holding this column's sixteen pixels of the strip.
                        TColor32* line = j.dst + TurnedIndex<Clockwise>(j, x + c, Clockwise ? y0 + 15 : y0);
                        _mm256_stream_si256(reinterpret_cast<__m256i*>(line), lo[c]);
                        _mm256_stream_si256(reinterpret_cast<__m256i*>(line + 8), hi[c]);
                    }
                }
                // Columns past the last eight: one pixel at a time.
                for (int y = y0; y < y0 + 16; ++y)
                    for (int x = x8; x < x1; ++x)
                        j.dst[TurnedIndex<Clockwise>(j, x, y)] = j.src[size_t(y) * size_t(j.W) + size_t(x)];
            }
            if (j.flat)
                ReduceTile(j, x0, x1, ys, ys + stripRows);
        }
    }
    // The streamed lines are in memory before the band counts as done.
    _mm_sfence();
}

template <bool Clockwise>
void TurnStrips(const TTurnJob& j, int stripRows)
{
    // Bound by memory: small bands, so a thread the system runs late holds up little.
    qv::ParallelFor(j.H / stripRows, [&](int s0, int s1) { TurnStripBand<Clockwise>(j, stripRows, s0, s1); }, 1, 4);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <bool Clockwise>
void Turn(TBitmap32& bmp, int factor, TBitmap32* reduced)
{
    const int W = bmp.Width(), H = bmp.Height();
    TBitmap32 out;
    out.SetSizeUninitialized(H, W);
    out.SetDrawMode(bmp.DrawMode());
    out.SetMasterAlpha(bmp.MasterAlpha());
    TTurnJob job;
    job.src = bmp.ConstBits();
    job.dst = out.Bits();
    job.W = W;
    job.H = H;
    TBitmap32 flat;
    if (reduced) {
        flat.SetSizeUninitialized(W / factor, H / factor);
        job.factor = factor;
        job.flat = flat.Bits();
    }
    bool done = false;
#if defined(__x86_64__)
    // Result rows of whole lines, each strip holding whole boxes.
    const int stripRows = reduced ? std::max(16, factor) : 16;
    if (HasAvx2() && H % stripRows == 0 && reinterpret_cast<uintptr_t>(job.dst) % 64 == 0) {
        TurnStrips<Clockwise>(job, stripRows);
        done = true;
    }
#endif
    if (!done)
        TurnTiles<Clockwise>(job);
    KeepKnownOpaqueness(KnownOpaque(bmp), out);
    bmp = std::move(out);
    if (reduced) {
        if (Clockwise)
            Turn<true>(flat, 0, nullptr);
        else
            Turn<false>(flat, 0, nullptr);
        *reduced = std::move(flat);
    }
}
} // namespace

void Rotate90(TBitmap32& Bitmap)
{
    if (!Bitmap.Empty())
        Turn<true>(Bitmap, 0, nullptr);
}

void Rotate270(TBitmap32& Bitmap)
{
    if (!Bitmap.Empty())
        Turn<false>(Bitmap, 0, nullptr);
}

void RotateFixed(TBitmap32& bitmap, int angle)
{
    if (angle == 180)
        Rotate180(bitmap);
    else if (angle == 270)
        Rotate270(bitmap);
    else
        Rotate90(bitmap);
}

void RotateFixedReducing(TBitmap32& bitmap, int angle, int factor, TBitmap32& reduced)
{
    reduced = TBitmap32();
    const bool quarter = angle != 180;
    // Whole boxes in the turned picture are whole boxes here, and whole
    // boxes fit the turn's blocks.
    if (!quarter || bitmap.Empty() || factor < 2 || kBlock % factor != 0 || bitmap.Width() % factor != 0 ||
        bitmap.Height() % factor != 0) {
        RotateFixed(bitmap, angle);
        return;
    }
    if (angle == 270)
        Turn<false>(bitmap, factor, &reduced);
    else
        Turn<true>(bitmap, factor, &reduced);
}

void Rotate180(TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return;
    // Pixel i and pixel n - 1 - i swap: bands of the first half swap with
    // their mirror in the second half.
    const bool opaque = KnownOpaque(Bitmap);
    TColor32* p = Bitmap.Bits();
    const size_t n = Bitmap.PixelCount();
    const int rows = Bitmap.Height();
    const size_t w = size_t(Bitmap.Width());
    qv::ParallelFor((rows + 1) / 2, [&](int y0, int y1) {
        const size_t i0 = size_t(y0) * w;
        const size_t i1 = std::min(n / 2, size_t(y1) * w);
        for (size_t i = i0; i < i1; ++i)
            std::swap(p[i], p[n - 1 - i]);
    });
    KeepKnownOpaqueness(opaque, Bitmap);
}

void FlipHorizontal(TBitmap32& bitmap)
{
    if (bitmap.Empty())
        return;
    const bool opaque = KnownOpaque(bitmap);
    TColor32* bits = bitmap.Bits();  // made unique before the threads start
    const size_t w = size_t(bitmap.Width());
    qv::ParallelFor(bitmap.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::reverse(bits + size_t(y) * w, bits + size_t(y + 1) * w);
    });
    KeepKnownOpaqueness(opaque, bitmap);
}

void FlipVertical(TBitmap32& bitmap)
{
    if (bitmap.Empty())
        return;
    const bool opaque = KnownOpaque(bitmap);
    TColor32* bits = bitmap.Bits();
    const size_t w = size_t(bitmap.Width());
    const int h = bitmap.Height();
    qv::ParallelFor(h / 2, [&](int y0, int y1) {
        for (int top = y0; top < y1; ++top)
            std::swap_ranges(bits + size_t(top) * w, bits + size_t(top + 1) * w, bits + size_t(h - 1 - top) * w);
    });
    KeepKnownOpaqueness(opaque, bitmap);
}
