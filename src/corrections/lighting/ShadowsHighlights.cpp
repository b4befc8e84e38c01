#include "corrections/lighting/ShadowsHighlights.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

TParams FixedLightingParams(int Highlights, int Shadows)
{
    TParams p;
    p.Highlights = Highlights;
    p.Shadows = Shadows;
    p.Slevels = 50;
    p.Hsaturation = 50;
    p.Ssaturation = 50;
    p.Compression = 50;
    p.Radius = 100;
    return p;
}

void CorrectSvet(TBitmap32& Bimas, int HL, int SD)
{
    const TBitmap32 source = Bimas;
    AdjustShadowsHighlights(source, Bimas, FixedLightingParams(HL, SD));
}

double LightingMaskRadius(const TParams& P)
{
    return P.Radius / 100.0 * 10 + 0.01;
}

void AdjustShadowsHighlights(const TBitmap32& Src, TBitmap32& Dst, const TParams& P)
{
    const double radius = LightingMaskRadius(P);
    const int W = Src.Width();
    const int H = Src.Height();
    if (W <= 0 || H <= 0) {
        Dst.SetSize(W > 0 ? W : 0, H > 0 ? H : 0);
        return;
    }
    if (W >= 375 && H >= 375) {
        const int sw = W > H ? 250 : int(std::lround(250.0 * W / H));
        const int sh = W > H ? int(std::lround(250.0 * H / W)) : 250;
        TBitmap32 small;
        ResizeBitmap32(Src, small, std::max(sw, 1), std::max(sh, 1), TDraftResampler());
        GaussianBlurBitmap32(small, radius);
        ResizeBitmap32(small, Dst, W, H, TKernelResampler(std::make_shared<TCubicKernel>()));
    } else {
        Dst = Src;
        GaussianBlurBitmap32(Dst, radius);
    }
    adjust_sh(Src, Dst, P);
}

namespace {

// Everything the correction does to a pixel depends only on its own
// luminance L and the mask's luminance M, so it is tabulated once per call:
// the new luminance and the factor its colour difference is scaled by.
struct TLightingTable {
    std::vector<int16_t> luma;    // 256 * M + L -> new luminance, 0..255
    std::vector<int16_t> chroma;  // 256 * M + L -> colour factor * 256
};

// The correction, for luminances scaled to 0..1:
//   reference r = L + (M - L) * (0.5 + Slevels / 200): the local brightness,
//     taken more from the mask (keeping fine detail) as detail grows;
//   tonal width t = 1 - Compression / 200: how far up (down) the tones reach
//     that count as shadows (highlights);
//   shadow weight   ws = max(0, 1 - r / t)^2,
//   highlight weight wh = max(0, 1 - (1 - r) / t)^2;
//   shadows:    L1 = 1 - (1 - L)^(1 + Shadows / 100 * ws)    (lifts darks, keeps 0 and 1)
//   highlights: L2 = L1^(1 + Highlights / 100 * wh)         (lowers lights, keeps 0 and 1)
//   colour: each channel c -> L2 + (c - L) * k with
//     k = 1 + (Ssaturation / 50 - 1) * Shadows / 100 * ws
//           + (Hsaturation / 50 - 1) * Highlights / 100 * wh, at least 0.
TLightingTable BuildTable(const TParams& P)
{
    TLightingTable t;
    t.luma.resize(65536);
    t.chroma.resize(65536);
    const double detail = 0.5 + std::clamp(P.Slevels, 0, 100) / 200.0;
    const double width = 1.0 - std::clamp(P.Compression, 0, 100) / 200.0;
    const double shadows = std::clamp(P.Shadows, 0, 200) / 100.0;
    const double highlights = std::clamp(P.Highlights, 0, 200) / 100.0;
    const double ssat = std::clamp(P.Ssaturation, 0, 200) / 50.0 - 1.0;
    const double hsat = std::clamp(P.Hsaturation, 0, 200) / 50.0 - 1.0;
    for (int m = 0; m < 256; ++m)
        for (int l = 0; l < 256; ++l) {
            const double L = l / 255.0;
            const double M = m / 255.0;
            const double r = L + (M - L) * detail;
            const double ws = std::pow(std::max(0.0, 1 - r / width), 2);
            const double wh = std::pow(std::max(0.0, 1 - (1 - r) / width), 2);
            const double l1 = 1 - std::pow(1 - L, 1 + shadows * ws);
            const double l2 = std::pow(l1, 1 + highlights * wh);
            const double k = std::max(0.0, 1 + ssat * shadows * ws + hsat * highlights * wh);
            t.luma[size_t(m) * 256 + size_t(l)] = int16_t(std::lround(l2 * 255));
            t.chroma[size_t(m) * 256 + size_t(l)] = int16_t(std::lround(k * 256));
        }
    return t;
}

inline int Luminance(TColor32 c)
{
    return (61 * int(RedComponent(c)) + 174 * int(GreenComponent(c)) + 21 * int(BlueComponent(c))) >> 8;
}

}  // namespace

void adjust_sh(const TBitmap32& Src, TBitmap32& Dst, const TParams& P)
{
    const int W = Src.Width();
    const int H = Src.Height();
    if (Dst.Width() != W || Dst.Height() != H) {
        // A mask of the wrong size cannot be read: the picture's own
        // brightness stands in for it.
        Dst = Src;
    }
    if (W <= 0 || H <= 0)
        return;
    const TLightingTable table = BuildTable(P);
    // The mask is made Dst's own before the bands start, so no band copies
    // it alone while the others wait.
    TColor32* const dBits = Dst.Bits();
    const TColor32* const sBits = Src.ConstBits();
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = sBits + size_t(y) * size_t(W);
            TColor32* d = dBits + size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) {
                const TColor32 c = s[x];
                const int l = Luminance(c);
                const size_t i = size_t(Luminance(d[x])) * 256 + size_t(l);
                const int nl = table.luma[i];
                const int k = table.chroma[i];
                auto ch = [&](int v) {
                    const int out = nl + (((v - l) * k) >> 8);
                    return uint32_t(out < 0 ? 0 : out > 255 ? 255 : out);
                };
                d[x] = (c & 0xFF000000u) | (ch(RedComponent(c)) << 16) | (ch(GreenComponent(c)) << 8) |
                       ch(BlueComponent(c));
            }
        }
    });
}
