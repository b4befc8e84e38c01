#include "corrections/ops/ToneOps.h"

#include <cstdlib>

#include "effects/filters/HueSatLight.h"
#include "platform/parallel/ParallelFor.h"

namespace {

using TLut = uint8_t[256];

void BrightnessLut(int amount, TLut lut)
{
    for (int v = 0; v < 256; ++v)
        lut[v] = ClampToByte(v + (v * amount) / 255);
}

void ContrastLut(int amount, TLut lut)
{
    for (int v = 0; v < 256; ++v) {
        const int d = (std::abs(127 - v) * amount) / 255;
        lut[v] = ClampToByte(v > 127 ? v + d : v - d);
    }
}

void IdentityLut(TLut lut)
{
    for (int v = 0; v < 256; ++v)
        lut[v] = uint8_t(v);
}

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

void ApplyLuts(TBitmap32& bitmap, const TLut r, const TLut g, const TLut b) { MapChannels(bitmap, bitmap, r, g, b); }

}  // namespace

uint8_t ClampToByte(int value) { return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value)); }

void MapChannels(const TBitmap32& source, TBitmap32& dest, const uint8_t* r, const uint8_t* g, const uint8_t* b)
{
    if (source.Empty())
        return;
    TPlacedTables t;
    for (int i = 0; i < 256; ++i) {
        t.r[i] = uint32_t(r[i]) << 16;
        t.g[i] = uint32_t(g[i]) << 8;
        t.b[i] = uint32_t(b[i]);
    }
    const int w = source.Width();
    const bool inPlace = &source == &dest;
    // Made unique before the threads start; in place every alpha stays, so a
    // picture known to be opaque stays known to be.
    TColor32* out = inPlace ? dest.BitsKeepingAlpha() : dest.Bits();
    const TColor32* in = inPlace ? out : source.ConstBits();
    qv::ParallelFor(source.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapRow(in + size_t(y) * size_t(w), out + size_t(y) * size_t(w), w, t);
    });
}

void ApplyBrightness(TBitmap32& bitmap, int amount)
{
    if (amount == 0)
        return;
    TLut lut;
    BrightnessLut(amount, lut);
    ApplyLuts(bitmap, lut, lut, lut);
}

void ApplyContrast(TBitmap32& bitmap, int amount)
{
    if (amount == 0)
        return;
    TLut lut;
    ContrastLut(amount, lut);
    ApplyLuts(bitmap, lut, lut, lut);
}

bool TBrightnessContrastParams::IsIdentity() const { return std::abs(brightness) <= 1 && std::abs(contrast) <= 1; }

void ApplyBrightnessContrast(TBitmap32& bitmap, const TBrightnessContrastParams& params)
{
    if (params.IsIdentity())
        return;
    TLut bright;
    TLut contrast;
    if (std::abs(params.brightness) > 1)
        BrightnessLut(params.brightness, bright);
    else
        IdentityLut(bright);
    if (std::abs(params.contrast) > 1)
        ContrastLut(params.contrast, contrast);
    else
        IdentityLut(contrast);
    TLut lut;
    for (int v = 0; v < 256; ++v)
        lut[v] = contrast[bright[v]];
    ApplyLuts(bitmap, lut, lut, lut);
}

void ApplyColorBalance(TBitmap32& bitmap, const TColorBalanceParams& params)
{
    if (params.IsIdentity())
        return;
    TLut r;
    TLut g;
    TLut b;
    for (int v = 0; v < 256; ++v) {
        r[v] = ClampToByte(v + (v * 2 * params.red) / 255);
        g[v] = ClampToByte(v + (v * 2 * params.green) / 255);
        b[v] = ClampToByte(v + (v * 2 * params.blue) / 255);
    }
    ApplyLuts(bitmap, r, g, b);
}

void ApplyHueSatLight(const TBitmap32& src, TBitmap32& dst, const THueSatLightParams& params)
{
    if (params.IsIdentity()) {
        if (&src != &dst)
            dst = src;
        return;
    }
    AdjustHueSatLight32(src, dst, params.hue, params.saturation, params.lightness);
}
