#pragma once

// What the effect routines share: rounding, the seeded random source, the
// progress report that replaces a window's progress bar, and the overlay
// pictures of the program's Data folder.

#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>

#include "effects/filters/Noise.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/LayerBlend.h"

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int RoundHalfEven(double v) { return int(std::nearbyint(v)); }
inline int RoundHalfEven(float v) { return int(std::nearbyintf(v)); }

// The effects' one random source is TNoiseRandom (seeded by the caller).
// A value lo .. hi - 1 (the upper bound is excluded); lo when hi <= lo.
inline int RandomRange(TNoiseRandom& rng, int lo, int hi) { return lo + rng.Random(hi - lo); }

// Progress of a full-size run, on the calling thread: Step(position,
// maximum) as rows are done (maximum = the picture's height), Done() once
// at the end (the bar goes back to 0 of 100 and hides). Both may be empty:
// thumbnails run silently.
struct TEffectProgress {
    std::function<void(int position, int maximum)> Step;
    std::function<void()> Done;
    bool Active() const { return bool(Step) || bool(Done); }
};

// Where a routine that works on the effects window's picture finds it.
// WindowImage is the window's layer 0 (the photo being edited); the routine
// adds its own temporary layers and merges them back into it, so a caller
// without a window (one-click commands, the blur-background dialog) passes
// its own picture, or leaves it null and the routine works on the bitmap
// argument. ProgramDir holds "Data/Full" and "Data/Small"; empty means the
// running program's folder.
struct TEffectContext {
    TBitmap32* WindowImage = nullptr;
    TEffectProgress Progress;
    QString ProgramDir;
};

// The outcome of a routine that reads a picture file. On failure the
// picture is unchanged and Error says why, for the user.
struct TEffectResult {
    bool Ok = true;
    QString Error;
    explicit operator bool() const { return Ok; }
    static TEffectResult Failed(QString error) { return {false, std::move(error)}; }
};

// Runs body(y0, y1) over all rows, row-parallel, in slices so that progress
// reaches the caller's thread while the work goes on. Without progress it is
// one parallel loop.
void ForRowsWithProgress(int rows, const TEffectProgress& progress, const std::function<void(int, int)>& body);

// The overlay sets of the Data folder and their sizes.
enum class TOverlaySet {
    Gradients, Lights, SpecLights, ColorLights, Night, Spot, Stars, Atmos, FireLight, Textures, Ancient
};
constexpr int kOverlaySetCount = 11;
// The folder name ("Gradients") and the number of pictures in the set.
const char* OverlaySetFolder(TOverlaySet set);
int OverlaySetSize(TOverlaySet set);
// <programDir>/Data/<Full|Small>/<Set>/<number>.jpg
QString OverlayPath(const QString& programDir, TOverlaySet set, int number, bool small);

// Loads overlay `number` of a set and resamples it bilinearly to
// width x height (opaque). A missing, unreadable or damaged file (or a
// number outside the set) gives "Невозможно открыть файл." with its name.
TEffectResult LoadOverlay(const TEffectContext& ctx, TOverlaySet set, int number, bool small, int width, int height,
                          TBitmap32& out);

// Merges a top layer over base through a per-pixel weight: the red channel of
// `weight` (0 keeps base, 255 takes the blend). Per channel
// out = b + (m - b) * a / 255, rounded, with m the layer operation's result
// (LayerBlend.h). All three have base's size. Alpha of base kept.
void MergeWeighted(TBitmap32& base, const TBitmap32& top, const TBitmap32& weight, TIELayerOp op);
