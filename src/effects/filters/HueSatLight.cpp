#include "effects/filters/HueSatLight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

// GCC 12 takes the intrinsics' deliberately undefined pass-through
// operand for an uninitialised variable.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "platform/parallel/ParallelFor.h"

namespace {

// Positive saturation grows along a power curve so that the top of the
// slider (255) means 727 while small values stay small.
int RemapSaturation(int saturation)
{
    if (saturation <= 0)
        return saturation;
    return int(std::nearbyint(std::pow(saturation / 25.5, 1.7) * 14.5));
}

// The parameters of one run, all loop-invariant.
struct HslParams {
    int hueOffset;        // the hue shift as 60..419 degrees
    int satMagnitude;     // |remapped saturation|, 0..727
    float satReciprocal;  // 1 / 255 with the remapped saturation's sign
    int lightA;           // lightness curve: (lightA * i + lightB) >> 8
    int lightB;
};

// Eight or sixteen lanes at a time through the compiler's vector types: the
// kernel is vector code by construction instead of relying on the optimiser
// to turn a scalar loop with many choices into one (it stops doing so after
// small changes). The helpers are inlined into the kernel; their vector
// arguments never cross a real call, so the warning about the AVX calling
// convention is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef int32_t V8i __attribute__((vector_size(32)));
typedef uint32_t V8u __attribute__((vector_size(32)));
typedef float V8f __attribute__((vector_size(32)));
typedef uint16_t V16w __attribute__((vector_size(32)));
typedef int32_t V16i __attribute__((vector_size(64)));
typedef uint32_t V16u __attribute__((vector_size(64)));
typedef float V16f __attribute__((vector_size(64)));
typedef uint16_t V32w __attribute__((vector_size(64)));

// Eight lanes through the vector extension alone, for processors without
// AVX2 (each operation splits into two halves there).
namespace lanes8 {
#include "effects/filters/HueSatLightVec8.inc"
[[gnu::always_inline]] inline VI MinU(VI a, VI b) { return VU(a) < VU(b) ? a : b; }
[[gnu::always_inline]] inline VI Abs(VI a) { return a < 0 ? -a : a; }
[[gnu::always_inline]] inline VI SubSat(VI a, VI b) { return Max(a - b, VI{}); }
#include "effects/filters/HueSatLightKernel.inc"
}  // namespace lanes8

void HslRun8(const TColor32* s, TColor32* d, size_t blocks, HslParams p) { lanes8::Run(s, d, blocks, p); }

// Eight lanes with AVX2. The compiler does not find the unsigned minimum,
// the absolute value and the saturating difference in the vector
// extension's spelling of them, so those three go through the
// instructions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace lanes8avx2 {
#include "effects/filters/HueSatLightVec8.inc"
[[gnu::always_inline]] inline VI MinU(VI a, VI b) { return VI(_mm256_min_epu32(__m256i(a), __m256i(b))); }
[[gnu::always_inline]] inline VI Abs(VI a) { return VI(_mm256_abs_epi32(__m256i(a))); }
[[gnu::always_inline]] inline VI SubSat(VI a, VI b) { return VI(_mm256_subs_epu16(__m256i(a), __m256i(b))); }
#include "effects/filters/HueSatLightKernel.inc"
}  // namespace lanes8avx2

void HslRun8Avx2(const TColor32* s, TColor32* d, size_t blocks, HslParams p) { lanes8avx2::Run(s, d, blocks, p); }
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Sixteen lanes with the 512-bit instructions. The choices and the minimum
// and maximum go through the instructions themselves: the compiler splits a
// 16-lane vector choice into scalar code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#endif
namespace lanes16 {
using VI = V16i;
using VU = V16u;
using VF = V16f;
using VW = V32w;
[[gnu::always_inline]] inline VI Select(VI mask, VI a, VI b)
{
    return VI(_mm512_mask_blend_epi32(_mm512_movepi32_mask(__m512i(mask)), __m512i(b), __m512i(a)));
}
[[gnu::always_inline]] inline VI Min(VI a, VI b) { return VI(_mm512_min_epi32(__m512i(a), __m512i(b))); }
[[gnu::always_inline]] inline VI Max(VI a, VI b) { return VI(_mm512_max_epi32(__m512i(a), __m512i(b))); }
[[gnu::always_inline]] inline VI MinU(VI a, VI b) { return VI(_mm512_min_epu32(__m512i(a), __m512i(b))); }
[[gnu::always_inline]] inline VI Abs(VI a) { return VI(_mm512_abs_epi32(__m512i(a))); }
[[gnu::always_inline]] inline VI SubSat(VI a, VI b) { return VI(_mm512_subs_epu16(__m512i(a), __m512i(b))); }
#include "effects/filters/HueSatLightKernel.inc"
}  // namespace lanes16

// Sixteen pixels at a time where the processor has the 512-bit instructions.
void HslRun16(const TColor32* s, TColor32* d, size_t blocks, HslParams p) { lanes16::Run(s, d, blocks, p); }
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
}

std::atomic<bool> g_wide{HasAvx512()};
std::atomic<bool> g_portable{false};

void HslRun8Any(const TColor32* s, TColor32* d, size_t blocks, const HslParams& p)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !g_portable.load(std::memory_order_relaxed))
        HslRun8Avx2(s, d, blocks, p);
    else
        HslRun8(s, d, blocks, p);
}

// Any count: whole blocks in place, the rest through a padded copy.
void HslRun(const TColor32* s, TColor32* d, size_t count, const HslParams& p)
{
    size_t done = 0;
    if (g_wide.load(std::memory_order_relaxed)) {
        const size_t blocks = count / 16;
        HslRun16(s, d, blocks, p);
        done = blocks * 16;
    }
    const size_t blocks = (count - done) / 8;
    HslRun8Any(s + done, d + done, blocks, p);
    done += blocks * 8;
    if (done == count)
        return;
    TColor32 in[8] = {}, out[8];
    std::copy(s + done, s + count, in);  // fewer than eight left
    HslRun8Any(in, out, 1, p);
    std::copy(out, out + (count - done), d + done);
}

} // namespace

void AdjustHueSatLight32(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Saturation, int Lightness)
{
    Hue = std::clamp(Hue, -180, 180);
    Saturation = RemapSaturation(std::clamp(Saturation, -255, 255));
    Lightness = std::clamp(Lightness, -255, 255);

    if (&Src != &Dst && (Dst.Width() != Src.Width() || Dst.Height() != Src.Height() || Dst.IsShared()))
        Dst.SetSizeUninitialized(Src.Width(), Src.Height());
    if (Src.Empty())
        return;

    HslParams params{};
    params.hueOffset = (Hue + 360) % 360;
    if (params.hueOffset < 60)
        params.hueOffset += 360;
    params.satMagnitude = Saturation < 0 ? -Saturation : Saturation;
    params.satReciprocal = Saturation < 0 ? -1.0f / 255.0f : 1.0f / 255.0f;
    params.lightA = 256 - (Lightness < 0 ? -Lightness : Lightness);
    params.lightB = Lightness < 0 ? 255 : 255 * Lightness;
    TColor32* d = Dst.Bits();  // made unique before the threads start
    const TColor32* s = Src.ConstBits();
    const size_t w = size_t(Src.Width());
    qv::ParallelFor(Src.Height(), [&](int y0, int y1) {
        const size_t o = size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        // In place too: each block of eight is read whole before it is written.
        HslRun(s + o, d + o, n, params);
    });
}

int HueSatLightLanes() { return g_wide.load() ? 16 : 8; }

void SetHueSatLightLanes(int lanes) { g_wide.store(lanes == 16 && HasAvx512()); }

void SetHueSatLightPortable(bool portable) { g_portable.store(portable); }
