#pragma once

// The watercolour engine: one particle per pixel on a noisy paper. Every
// iteration pushes each particle's colour one reach along the four diagonals
// (the receiver keeps the largest colour, compared as unsigned 32-bit numbers,
// alpha first), then the picture becomes its neighbourhood maximum, smoothed.
// The art effect of the menu and the blur-background dialog call it with
// IterationsFor(width) iterations and recolour the result themselves.

#include <QString>

#include <cstdint>

#include "effects/filters/EffectSupport.h"

// One setting of the engine (the field names are the stored ones).
struct TWaterSetting {
    bool differencecolor = false;  // particles with less water than pigment darken instead
    bool watermod = false;         // every transfer attempt costs the sender one unit of water
    bool watertrmod = false;       // a transfer moves one unit of water to the receiver
    bool pigmentmod = false;       // a transfer moves a pigment portion to the receiver
    bool randompaper = false;      // reaches are random in 0..hpaper
    uint8_t hpaper = 0;            // the (largest) reach in pixels
    bool randompigment = false;    // per-column random pigment offsets
    int16_t hpigment = 0;
    bool randomwater = false;      // per-column random water offsets
    int16_t hwater = 0;
};

// The four built-in rows "Preset1" .. "Preset4" (index 0..3; others give
// Preset1). The effect always runs with Preset1.
TWaterSetting WaterPreset(int index);

// Pigment moved by one transfer for a water amount: 1 up to 25, 2 for
// 26..37, 1 for exactly 38, 3 from 39.
int PigmentPortion(int water);

// The two paper tables, built once: base water (163 rows x 197 columns,
// values 36..48) and base pigment (220 x 240, 42..45), row-major.
constexpr int kWaterNoiseRows = 163, kWaterNoiseCols = 197;
constexpr int kPigmentNoiseRows = 220, kPigmentNoiseCols = 240;
const uint8_t* WaterNoiseTable();
const uint8_t* PigmentNoiseTable();

// Pixels per step of a pass in the parallel way: 8 where the processor
// has AVX2, else 4. Setting 8 without AVX2 gives 4; both give the same
// bits (tests run both).
int WaterLanes();
void SetWaterLanes(int lanes);

// The engine. RunClick works on the bitmap in place.
class TMainWater {
public:
    TWaterSetting Setting = WaterPreset(0);

    // Runs the simulation with `iterations` passes (none when <= 0; the
    // neighbourhood maximum and smoothing still run). Random reaches and
    // offsets come from rng, so a run repeats from the same seed. Progress
    // reports one step per iteration and the two final sweeps.
    // Refused, with the bitmap unchanged: a picture narrower or lower than
    // 2 pixels ("Изображение не загружено"), and a grid the free memory
    // cannot hold.
    TEffectResult RunClick(TBitmap32& Bitmap, int iterations, TNoiseRandom& rng, const TEffectProgress& progress = {});

    // The iteration count the callers pass: round(width / 500), ties to even.
    static int IterationsFor(int width) { return RoundHalfEven(width / 500.0); }
    // Bytes of grid a run on a w x h picture holds at once.
    size_t GridBytes(int w, int h) const;
    // The last run's time, as the engine shows it: "<ms> ms of work".
    QString LastTimeText;

    // The literal particle-by-particle simulation, on one thread. RunClick
    // takes it for the settings whose water or pigment change during a run;
    // the others go the parallel way with the same result.
    TEffectResult RunReference(TBitmap32& Bitmap, int iterations, TNoiseRandom& rng);
};
