#include "platform/gr32/BoxReducer.h"
#include "platform/parallel/WorkerFailure.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <system_error>
#include <utility>

void TBoxReducer::Start(int width, int height, int factor)
{
    if (width <= 0 || height <= 0 || factor < 2 || factor > 256)
        throw std::bad_alloc();
    m_width = width;
    m_height = height;
    m_factor = factor;
    m_rows = 0;
    m_bandRows = 0;
    m_sums.assign(size_t(width) * 4, 0);
    m_out = TBitmap32();
    m_out.SetSizeUninitialized((width + factor - 1) / factor, (height + factor - 1) / factor);
}

__attribute__((target_clones("avx2", "default"))) void AddRowToBoxSums(const TColor32* row, int width,
                                                                       uint16_t* __restrict sums, bool firstOfBand)
{
    const auto* __restrict bytes = reinterpret_cast<const uint8_t*>(row);
    const size_t n = size_t(width) * 4;
    // Byte lanes, widened and added: the compiler turns both loops into
    // vector code.
    if (firstOfBand) {
        for (size_t i = 0; i < n; ++i)
            sums[i] = bytes[i];
    } else {
        for (size_t i = 0; i < n; ++i)
            sums[i] = uint16_t(sums[i] + bytes[i]);
    }
}

namespace {

// One block's four channel sums at a time: two pixels' sums widened to 32
// bits in one register, the block's total divided as doubles. Each sum is
// below 2^25 and each count below 2^17, so the double quotient truncates to
// exactly the integer division of the plain loop below.
__attribute__((target("avx2"))) void WriteBoxRowAvx2(const uint16_t* sums, int width, int factor, int bandRows,
                                                     TColor32* out)
{
    const int ow = (width + factor - 1) / factor;
    for (int ox = 0; ox < ow; ++ox) {
        const int x0 = ox * factor;
        const int n = std::min(width, x0 + factor) - x0;
        const uint16_t* p = sums + size_t(x0) * 4;
        __m256i pairs = _mm256_setzero_si256();
        int k = 0;
        for (; k + 2 <= n; k += 2)
            pairs = _mm256_add_epi32(
                pairs, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(k) * 4))));
        __m128i total = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        if (k < n)
            total = _mm_add_epi32(total,
                                  _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + size_t(k) * 4))));
        const int count = n * bandRows;
        total = _mm_add_epi32(total, _mm_set1_epi32(count / 2));
        const __m128i q =
            _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(total), _mm256_set1_pd(double(count))));
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(q, q), _mm_setzero_si128());
        out[ox] = TColor32(uint32_t(_mm_cvtsi128_si32(bytes)));
    }
}

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();  // may run before the library's own start-up code
        return __builtin_cpu_supports("avx2");
    }();
    return has;
}

}  // namespace

void WriteBoxRow(const uint16_t* sums, int width, int factor, int bandRows, TColor32* out)
{
    if (HasAvx2()) {
        WriteBoxRowAvx2(sums, width, factor, bandRows, out);
        return;
    }
    const int ow = (width + factor - 1) / factor;
    for (int ox = 0; ox < ow; ++ox) {
        const int x0 = ox * factor;
        const int x1 = std::min(width, x0 + factor);
        // The bytes of a pixel are blue, green, red and alpha in memory.
        uint32_t b = 0, g = 0, r = 0, a = 0;
        for (int x = x0; x < x1; ++x) {
            const uint16_t* p = sums + size_t(x) * 4;
            b += p[0];
            g += p[1];
            r += p[2];
            a += p[3];
        }
        const uint32_t count = uint32_t(x1 - x0) * uint32_t(bandRows);
        const uint32_t half = count / 2;
        // A power of two tested by hand: without the popcount instruction,
        // std::has_single_bit is a library call for every pixel.
        if ((count & (count - 1)) == 0) {
            // Whole blocks of a power-of-two factor: a shift is the division.
            const int shift = std::countr_zero(count);
            out[ox] = (((a + half) >> shift) << 24) | (((r + half) >> shift) << 16) | (((g + half) >> shift) << 8) |
                      ((b + half) >> shift);
        } else {
            out[ox] = (((a + half) / count) << 24) | (((r + half) / count) << 16) | (((g + half) / count) << 8) |
                      ((b + half) / count);
        }
    }
}

void TBoxReducer::AddRow(const TColor32* row)
{
    if (m_factor <= 0 || m_rows >= m_height)
        return;
    AddRowToBoxSums(row, m_width, m_sums.data(), m_bandRows == 0);
    ++m_rows;
    ++m_bandRows;
    if (m_bandRows == m_factor || m_rows == m_height) {
        WriteBoxRow(m_sums.data(), m_width, m_factor, m_bandRows, m_out.ScanLine((m_rows - 1) / m_factor));
        m_bandRows = 0;
    }
}

TBitmap32 TBoxReducer::Take()
{
    TBitmap32 result;
    if (Done())
        result = std::move(m_out);
    m_out = TBitmap32();
    m_sums = std::vector<uint16_t>();
    m_factor = 0;
    m_rows = 0;
    m_bandRows = 0;
    return result;
}

TBoxReducerBehind::TBoxReducerBehind(TBoxReducer& reducer, const TColor32* bits, int width, bool threaded)
    : m_reducer(reducer), m_bits(bits), m_width(width)
{
    if (!threaded)
        return;
    try {
        m_thread = std::thread(qv::Guarded([this] { Run(); }));
    } catch (const std::system_error&) {
        // No thread to be had: the rows are added on the writer's thread.
    }
}

void TBoxReducerBehind::Add(int from, int to)
{
    for (int y = from; y < to; ++y)
        m_reducer.AddRow(m_bits + size_t(y) * size_t(m_width));
}

void TBoxReducerBehind::RowsFinished(int rows)
{
    if (!m_thread.joinable()) {
        Add(m_finished, rows);
        m_finished = rows;
        return;
    }
    m_finished = rows;
    // The thread is woken for a batch of rows, not for every one.
    if (m_finished - m_told < 32)
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_told = m_finished;
    }
    m_wake.notify_one();
}

void TBoxReducerBehind::Finish()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_told = m_finished;
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TBoxReducerBehind::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TBoxReducerBehind::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_ending || m_told > m_added; });
        if (m_stop)
            return;
        const int to = m_told;
        const bool last = m_ending;
        hold.unlock();
        // The writer's rows up to `to` were finished before it said so under
        // the lock: they are read without it.
        Add(m_added, to);
        hold.lock();
        m_added = to;
        if (last && m_added == m_told)
            return;
    }
}
