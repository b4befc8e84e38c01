#pragma once

// The colour module's corrections, each an operation with its parameter
// struct: temperature and tint, hue, saturation and vibrance, colour
// balance by tonal range, and a tone curve. ApplyColorMagic runs all of
// them in one row-parallel pass with exactly the result of running them one
// after another in that order (every step rounds to bytes where the single
// operation does). Alpha is never changed.

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TBitmap32;

// Warmer (positive) or cooler, greener (negative tint) or more magenta; -100..100.
struct TTemperatureTint {
    int temperature = 0;
    int tint = 0;
    bool operator==(const TTemperatureTint&) const = default;
};

// Turns every colour around the grey axis by `degrees` (-180..180).
struct THueShift {
    int degrees = 0;
    bool operator==(const THueShift&) const = default;
};

// Saturation scales every colour's distance from its grey by 1 + s / 100;
// vibrance does the same, most for the dullest colours; both -100..100.
struct TSaturationVibrance {
    int saturation = 0;
    int vibrance = 0;
    bool operator==(const TSaturationVibrance&) const = default;
};

// Shifts of red, green and blue (cyan-red, magenta-green, yellow-blue),
// -100..100, for the shadows, midtones and highlights; a channel value
// takes each range's shift by its weight ((1-t)^2, 2t(1-t), t^2 of t = v / 255).
struct TColourBalance {
    std::array<int, 3> shadows{};
    std::array<int, 3> midtones{};
    std::array<int, 3> highlights{};
    bool operator==(const TColourBalance&) const = default;
};

// A tone curve through points (input, output) in 0..255, applied to red,
// green and blue alike, as a monotone cubic between the points (flat
// beyond the first and last). Fewer than two points is the identity.
struct TToneCurve {
    std::vector<QPoint> points{QPoint(0, 0), QPoint(255, 255)};
    bool operator==(const TToneCurve&) const = default;
};

struct TColorMagicParams {
    TTemperatureTint temperatureTint;
    THueShift hue;
    TSaturationVibrance saturation;
    TColourBalance balance;
    TToneCurve curve;
    bool operator==(const TColorMagicParams&) const = default;
};

// Ranges of the values (for the window's sliders and the preset reader).
constexpr int kColourAmountMin = -100, kColourAmountMax = 100;
constexpr int kHueMin = -180, kHueMax = 180;

using TChannelTable = std::array<uint8_t, 256>;

// The per-channel tables of the table-driven steps (exposed for tests).
void TemperatureTintTables(const TTemperatureTint& p, TChannelTable& r, TChannelTable& g, TChannelTable& b);
void ColourBalanceTables(const TColourBalance& p, TChannelTable& r, TChannelTable& g, TChannelTable& b);
TChannelTable ToneCurveTable(const TToneCurve& p);

// The single operations, in place, row-parallel.
void ApplyTemperatureTint(TBitmap32& bmp, const TTemperatureTint& p);
void ApplyHueShift(TBitmap32& bmp, const THueShift& p);
void ApplySaturationVibrance(TBitmap32& bmp, const TSaturationVibrance& p);
void ApplyColourBalance(TBitmap32& bmp, const TColourBalance& p);
void ApplyToneCurve(TBitmap32& bmp, const TToneCurve& p);

// All five in the order above, in one pass.
void ApplyColorMagic(TBitmap32& bmp, const TColorMagicParams& p);

// The parameters as the preset file and the window clamp them (ranges,
// curve points sorted by input, inputs unique, at most 16 points).
TColorMagicParams ClampedColorMagicParams(const TColorMagicParams& p);
