#pragma once

// The effect chain of the catalogue window: one entry per kept preview, each
// with its category's parameter values; its text form is the parameter
// text of macro operation 36 ("Effect"), and its replay runs the entries on
// a picture at full size without the window.

#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

#include "effects/catalogue/EffectTable.h"

// The chain has room for this many entries (the plus button stops there).
constexpr int kMaxEffectChain = 50;

// One chain entry's record.
struct TArtos {
    int cat = 0;         // category (tab)
    int subcat = 0;      // mode
    int kind = 0;        // preset
    int process = 0;     // area, TEffectArea
    bool opas = false;   // transparency on
    int opas_level = 0;  // 0..255
    int level = 0;       // carried through macros unchanged
    int forma = 0;
    int size = 0;
    bool operator==(const TArtos&) const = default;
};

using TEffectParam = std::variant<int, bool, QString>;
using TEffectParams = std::vector<TEffectParam>;

struct TEffectChainEntry {
    TArtos Record;
    TEffectParams Params;
    bool operator==(const TEffectChainEntry&) const = default;
};

struct TEffectChain {
    std::vector<TEffectChainEntry> Entries;
    // Every random choice of the chain's effects (noise, mosaics, the old
    // photo's grain) comes from this seed, so a replay draws what the window
    // drew. Stored after the entries; a step without it replays with 0.
    uint32_t Seed = 0;
    // The next free index: entries are 1 .. efnum - 1.
    int efnum() const { return int(Entries.size()) + 1; }
    bool Full() const { return int(Entries.size()) >= kMaxEffectChain; }
};

// The number of parameter values a category stores: 0, 7, 0, 2, 10, 19, 3.
int EffectParamCount(int category);

// The category's parameter values from the controls, in the macro's order.
TEffectParams AddParametrsById(int category, const TEffectControls& controls);
// The reverse: sets the category's controls from texts. Integers that are
// not numbers read 0, Booleans that are not "True", "False" or a number read
// False (MosAA and MosSe: True); every value is then kept within its
// control's range. Missing texts keep that default.
void ParseParametrs(int category, const QStringList& texts, TEffectControls& controls);
// "True"/"False", decimal, or the text itself.
QString GetParamAsString(const TEffectParam& value);

// The generator of entry `index` (0-based) of a chain with that seed: the
// window's preview and the replay of an entry draw the same numbers.
TNoiseRandom EffectEntryRandom(uint32_t seed, int index);

// The parameter text of operation 36: efnum, then per entry the nine record
// fields, the parameter count and the parameters, then the seed (each piece
// followed by the macro terminator; an empty chain has no seed).
QString WriteEffectChainParams(const TEffectChain& chain);

// Rebuilds a chain from the pieces of an operation 36 step: each entry's
// parameters pass through the controls (ParseParametrs, then
// AddParametrsById), so the controls end with the last entry's values.
// Refused, with a reason for the player's error: a count above 50 or below 1,
// an entry or parameter list cut short, a mode, preset or area outside the
// table, a negative parameter count. An entry of a category outside the table
// is kept without parameters: its replay runs only its area or transparency.
bool ReadEffectChainParams(const QStringList& pieces, TEffectControls& controls, TEffectChain& chain,
                           QString* error);

// Runs the chain on the picture at full size: each entry's parameters set
// the controls, its operation runs with its own generator from the chain's
// seed, then its area or transparency against the picture from before it.
// Stops at the first failure (the picture is then partly processed: callers
// work on a copy).
TEffectResult ReplayEffectChain(TBitmap32& picture, const TEffectChain& chain, TEffectControls& controls,
                                const TEffectContext& context, const std::function<void()>& betweenEntries = {});

// One entry's full step on the picture: the operation, then the area or
// transparency against base (the picture before the operation). The
// preview and the replay both run this.
TEffectResult ApplyChainEntry(TBitmap32& picture, const TArtos& entry, const TEffectControls& controls,
                              const TEffectContext& context, TNoiseRandom& rng);
