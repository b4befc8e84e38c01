#pragma once

// The one-click art effects of the Effects menu as one declared table:
// effect number -> usage group and word, whether the wait notice shows, and
// the operation with its arguments. ApplyOneClickEffect runs one row on a
// picture through a set of routines (TOneClickOps), so tests can record what
// a row asks for and the command stays free of pixel loops.

#include <QString>

#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/filters/EffectSupport.h"

class TBitmap32;
class TEmbossFilter;

enum class TOneClickKind {
    None,         // a number outside the table: the picture stays
    Emboss,       // relief, grey (173) or shading the picture's colours (178)
    Watercolour,  // the watercolour engine, then saturation 150
    Displace,     // a tiled displacement map from the per-user Data/Plasma
    Spread,       // the spray: pixels swapped within round(W / 200)
    Tunnel,
    Bloat,        // the optical distortions (power 10: the fish-eye lens)
    Hdr,          // shadows and highlights from the last committed picture
};

enum class TOneClickFollowUp { None, AutoLevels, AutoContrast };

struct TOneClickEffect {
    int number = -1;
    const char* group = nullptr;  // usage event group; nullptr: no event
    const char* word = nullptr;   // usage event word
    bool wait = false;            // the wait notice shows while it works
    TOneClickKind kind = TOneClickKind::None;
    bool bumpMap = false;          // Emboss: bump-map mode
    const char* map = nullptr;     // Displace: the map's per-user data path
    int tunnelNum = 0, tunnelBlur = 0, tunnelSpec = 0;
    float power = 0;               // Bloat
    TParams hdr{};                 // Hdr: the seven lighting settings
    TOneClickFollowUp followUp = TOneClickFollowUp::None;
    // Whether the product wizard's origin word is considered (not for HDR).
    bool wizardOrigin = true;
    // Where the command is: its Effects menu item, the submenu it is in and
    // the item it follows there (nullptr: first), its caption in the menu
    // and in the function list and search (where `word`, the usage event's,
    // says it in other words, the row holds both), and its function id in
    // the search, the catalogue and the dispatcher. A row without an item
    // (177) is reached by its number only. Every row is macro operation
    // EffectDraw with the row's number as EffectNumber.
    const char* menuItem = nullptr;
    const char* menuParent = nullptr;
    const char* menuAfter = nullptr;
    const char* caption = nullptr;
    int functionId = 0;
};

// The 18 rows (173, 178, 175, 174, 176, 180, 177, 184, 187, 185, 193, 194,
// 195, 197, 199, 216, 1002, 1003). Adding a one-click effect: its row
// here, and its tests; the menu, the function list and the dispatcher
// take it from the row.
const TOneClickEffect* OneClickEffectTable(int* count);
// The row of an effect number; nullptr outside the table.
const TOneClickEffect* FindOneClickEffect(int number);

// The routines a row calls. The program's set runs the effect library;
// tests put a recording set in its place.
class TOneClickOps {
public:
    virtual ~TOneClickOps() = default;
    virtual void Emboss(TBitmap32& p, TEmbossFilter& filter) = 0;
    virtual TEffectResult Watercolour(TBitmap32& p, int iterations) = 0;
    virtual void HueSatLight(const TBitmap32& src, TBitmap32& dst, int hue, int saturation, int lightness) = 0;
    // Reads the map picture of a per-user data path (e.g. "Data/Plasma/903.bmp").
    virtual TEffectResult LoadMap(const QString& dataPath, TBitmap32& map) = 0;
    virtual void Displace(TBitmap32& p, const TBitmap32& tiledMap, double amplitude, double period) = 0;
    virtual void Spread(TBitmap32& p, int radius) = 0;
    virtual void Tunnel(TBitmap32& p, int num, int blur, int spec) = 0;
    virtual void Bloat(TBitmap32& p, float power) = 0;
    virtual void ShadowsHighlights(const TBitmap32& src, TBitmap32& p, const TParams& params) = 0;
    virtual void AutoLevels(TBitmap32& p) = 0;
    virtual void AutoContrast(TBitmap32& p) = 0;
};

// The effect library's routines. Random effects (the spray, the watercolour
// paper) start from a fixed seed, so a macro replays them to the same pixels.
TOneClickOps& LibraryOneClickOps();

// What a run reports back to the main window's controls.
struct TOneClickRun {
    const TBitmap32* hdrSource = nullptr;  // HDR: the last committed picture; null: a copy of P
    int artDet = -1;                       // watercolour: the iteration count it set
    bool embossSet = false;                // relief: the filter's values below were used
    double embossAzimuth = 0, embossElevation = 0;
    int embossDepth = 0;
    bool embossBumpMap = false;
    int embossChannel = 0;  // 0 red, 1 green, 2 blue, 3 intensity
};

// Applies the row of `number` to p in place. A number outside the table
// leaves p as it is (success). On failure (a missing or damaged map) p is
// unchanged and the result says why, naming the file.
TEffectResult ApplyOneClickEffect(int number, TBitmap32& p, TOneClickOps& ops, TOneClickRun& run);
