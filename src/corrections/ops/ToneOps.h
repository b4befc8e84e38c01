#pragma once

#include <cstdint>

#include "platform/gr32/TBitmap32.h"

// The quick tonal passes of the edit panel. Each works in place, channel by
// channel through 256-entry tables, and leaves alpha untouched.

uint8_t ClampToByte(int value);

// v' = v + (v * Amount) div 255, clamped. Amount 0 changes nothing.
void ApplyBrightness(TBitmap32& bitmap, int amount);
// Pushes channels away from 127 (positive amounts) or towards it:
// d = (|127 - v| * Amount) div 255; v' = v + d above 127, v - d otherwise.
void ApplyContrast(TBitmap32& bitmap, int amount);

// The brightness and contrast page: each pass is left out for amounts
// -1..1, as the sliders' dead zone.
struct TBrightnessContrastParams {
    int brightness = 0;  // -100..100
    int contrast = 0;    // -150..150
    bool IsIdentity() const;
};
// Brightness then contrast, fused into one table per channel.
void ApplyBrightnessContrast(TBitmap32& bitmap, const TBrightnessContrastParams& params);

// Colour balance: each channel scaled by 1 + 2 * amount / 255 (integer
// division), clamped. All three 0 changes nothing.
struct TColorBalanceParams {
    int red = 0;    // -60..60
    int green = 0;
    int blue = 0;
    bool IsIdentity() const { return red == 0 && green == 0 && blue == 0; }
};
void ApplyColorBalance(TBitmap32& bitmap, const TColorBalanceParams& params);

// Hue, saturation and lightness as the slider positions give them.
struct THueSatLightParams {
    int hue = 0;         // -100..100
    int saturation = 0;  // -250..250
    int lightness = 0;   // -100..100
    bool IsIdentity() const { return hue == 0 && saturation == 0 && lightness == 0; }
};
// From src into dst (they may be the same bitmap). The neutral setting is an
// exact copy: the colour-space round trip would otherwise move some colours.
void ApplyHueSatLight(const TBitmap32& src, TBitmap32& dst, const THueSatLightParams& params);
