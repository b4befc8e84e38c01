#include "corrections/ops/ToneOps.h"

#include <cstdlib>

#include "effects/filters/HueSatLight.h"
#include "platform/imagesuite/ImageProcOps.h"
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

void ApplyLuts(TBitmap32& bitmap, const TLut r, const TLut g, const TLut b) { MapChannels(bitmap, bitmap, r, g, b); }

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
