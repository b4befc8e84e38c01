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

// One pass over every pixel through a table per channel; alpha kept. Rows
// run in bands on the worker threads.
void ApplyLuts(TBitmap32& bitmap, const TLut r, const TLut g, const TLut b)
{
    if (bitmap.Empty())
        return;
    const int w = bitmap.Width();
    TColor32* base = bitmap.BitsKeepingAlpha();  // made unique before the threads start
    qv::ParallelFor(bitmap.Height(), [&](int y0, int y1) {
        TColor32* p = base + size_t(y0) * size_t(w);
        const size_t n = size_t(y1 - y0) * size_t(w);
        for (size_t i = 0; i < n; ++i) {
            const TColor32 c = p[i];
            p[i] = (c & 0xFF000000u) | (TColor32(r[(c >> 16) & 0xFF]) << 16) | (TColor32(g[(c >> 8) & 0xFF]) << 8) |
                   TColor32(b[c & 0xFF]);
        }
    });
}

}  // namespace

uint8_t ClampToByte(int value) { return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value)); }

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
