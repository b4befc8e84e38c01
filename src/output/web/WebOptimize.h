#pragma once

// Save for the web without widgets: the cache of measured JPEG sizes, the
// search for the quality that comes closest to a target size, and one
// optimisation pass (resize, sharpen, find the quality, encode). The encoder
// is handed in, so the search can be checked against a known size curve.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gr32/TBitmap32.h"

enum class TSharp { shNone, shLight, shMiddle, shHigh };
enum class TSizePreset { spreFull, spreEconomy, spreOptimal, spreHD, spreUser };

// The unsharp-mask amount of a sharpening choice: 0, 1, 3 or 6.
int SharpAmount(TSharp sharp);

// The key under which measured sizes are kept.
struct TSizedBaseParams {
    int PxWidth = 0;
    int PxHeight = 0;
    int Percent = 0;
    int Smooth = 0;
    uint8_t Algorithm = 0;
    TSharp Sharp = TSharp::shNone;
    bool operator==(const TSizedBaseParams&) const = default;
};

// The (size in KB, quality) pairs measured under one key; the first pair of
// a size stays.
class TSizedElement {
public:
    TSizedBaseParams BaseParams;
    std::vector<std::array<int, 2>> MassSizes;

    void SetBaseParams(const TSizedBaseParams& key) { BaseParams = key; }
    bool IsEquilEl(const TSizedBaseParams& key) const { return BaseParams == key; }
    void AddMassEl(int size, int quality);
};

// The sizes measured during one opening of the window.
class TSizedElManager {
public:
    int IsEquilEl(const TSizedBaseParams& key) const;
    // The quality of the first pair with exactly that size, or -1.
    int GetQualityEl(const TSizedBaseParams& key, int size) const;
    // The size of the first pair with exactly that quality, or -1.
    int GetSizeEl(const TSizedBaseParams& key, int quality) const;
    void AddMassEl(const TSizedBaseParams& key, int size, int quality);

private:
    std::vector<std::unique_ptr<TSizedElement>> MassElSizes;
};

// Encodes the picture at a quality and smoothing into out; false with a
// reason in words for the user.
using TWebEncoder =
    std::function<bool(const TBitmap32& picture, int quality, int smooth, QByteArray& out, QString* error)>;
// The program's JPEG encoder (alpha ignored).
TWebEncoder DefaultWebEncoder();

// The size in KB of an encoding at a quality, or -1 when it failed.
using TWebMeasure = std::function<int(int quality)>;

struct TQualitySearch {
    bool Manual = true;      // the quality is the one set by hand
    int Quality = 80;        // the hand-set quality
    bool FirstPass = false;  // the first pass of an opening encodes at 80
    int TargetKb = 0;
    TSizedBaseParams Key;
};

struct TQualitySearchResult {
    int Quality = 80;
    int LastSizeKb = -1;  // the last size looked at, -1 when none
    int Measures = 0;     // encodings made
    bool Failed = false;  // a measure failed; Quality is then meaningless
};

// Halving search from quality 100 (steps 50, 25, 12, 6, 3, 2, 1 rounded to
// even) for the quality whose size equals the target or comes last before
// the step drops under one half; a cached target size answers at once.
// Qualities stay within 1..100.
TQualitySearchResult GetQualityOptimizeHalf(const TQualitySearch& search, TSizedElManager& cache,
                                            const TWebMeasure& measure);

// What a pass is asked for.
struct TWebPassSettings {
    int PxWidth = 1;
    int PxHeight = 1;
    int Percent = 100;
    int Smooth = 0;
    int Algorithm = 0;
    TSharp Sharp = TSharp::shNone;
    bool Manual = true;
    int Quality = 80;
    int TargetKb = 0;
    bool FirstPass = false;
};

// What lasts from one pass to the next: the resized picture and what it was
// made for.
struct TWebPassState {
    TBitmap32 Sized;
    int OptimizedWidth = 0;
    int OptimizedHeight = 0;
    int OptimizedAlgorithm = -1;
};

struct TWebPassResult {
    bool Ok = false;
    QString Error;
    int Quality = 80;
    QByteArray Jpeg;           // the encoding a save writes
    int SizeKb = 0;            // its size
    TBitmap32 Shown;           // the encoding decoded, for the view
    bool RewriteTarget = false;  // the sharpening was skipped: the target box shows the size
    int Measures = 0;
};

// The pass: resize (nearest neighbour) only when the size or algorithm
// changed, sharpen when the picture is at least 2 x 2, find the quality,
// encode and decode the encoding for the view.
TWebPassResult StartWebOptimize(const TBitmap32& source, const TWebPassSettings& settings, TWebPassState& state,
                                TSizedElManager& cache, const TWebEncoder& encoder = DefaultWebEncoder());

// The suffix after the size: "(100%)" for the untouched original, else the
// saving "(-70%)" or the growth "(130%)" against the size at quality 100.
QString WebSizeSuffix(int sizeKb, int fullQualityKb, bool untouched);

// The longer side a preset asks for, never more than the picture's.
int SizePresetPxValue(TSizePreset preset, int pictureWidth, int pictureHeight, int pxWidth, int pxHeight);

// The three size boxes kept to the picture's aspect (koef = width / height);
// every value at least 1.
struct TWebSizes {
    int Width = 1;
    int Height = 1;
    int Percent = 100;
};
TWebSizes SizesFromWidth(int width, double koef, int pictureWidth);
TWebSizes SizesFromHeight(int height, double koef, int pictureWidth);
TWebSizes SizesFromPercent(int percent, double koef, int pictureWidth);
// A preset written into the width box for a landscape picture, else into the
// height box; the user's preset writes nothing.
std::optional<TWebSizes> SizesFromPreset(TSizePreset preset, int pictureWidth, int pictureHeight, int pxWidth,
                                         int pxHeight);
