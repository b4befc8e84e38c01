#pragma once

#include <QString>

#include <vector>

// The vocabulary of recorded macros: every operation a macro can hold, its
// localized name and commit caption, and the parameter pieces its recorder
// writes (in file order) with their types, defaults and ranges. Recorder,
// players, editor and search all read this one table.

// The identity of every operation a macro can hold: the number stored in a
// macro line. Every commit names its operation by this id (SaveTemp), never
// by its caption, which a language file can change.
enum class TMacroOperationId : int {
    None = 0,  // a step no macro records (undo, paste, a replay's own commit...)
    Fade = 1,
    SrcImage = 2,
    Balance = 3,
    Frame = 4,
    Reflect = 5,
    Contrast = 6,
    Hue = 7,
    AutoContrast = 8,
    AutoLevels = 9,
    Mono = 10,
    Colorize = 11,
    Invert = 12,
    Sharp = 13,
    SharpHard = 14,
    UnsharpMask = 15,
    Blur = 16,
    BlurHard = 17,
    Size = 18,
    Crop = 19,
    RotateFix = 20,
    Rotate = 21,
    RotateHoriz = 22,
    Flip = 23,
    ShadHiSve = 24,
    ShadHi = 25,
    Curves = 26,
    AutoEnhance = 27,
    Clarity = 28,
    NoiseBust = 29,
    HuePale = 30,
    AutoBalance = 31,
    Text = 32,
    Borders = 33,
    Shadow = 34,
    EffectDraw = 35,
    Effect = 36,
    Buttonize = 37,
    Mask = 38,
    Compos3D = 39,
    Svit = 40,
    Card = 41,
    // 42 was never used.
    Levels = 43,
    TiltShift = 44,
    ClipArt = 45,
    Vignette = 46,
    WTMTxtSq = 47,
    WTMImgOnce = 48,
    WTMImgSq = 49,
};

enum class TMacroParamType { Integer, Boolean, Real, Text, Colour };

// How the recorder fills an operation's parameter text.
enum class TMacroWriterKind {
    None,       // no parameters: the text is emptied
    FixedList,  // a fixed list of control values
    OwnWriter,  // a writer of its own (curves, text, effects, levels, clip art, watermarks)
};

struct TMacroParamDef {
    const char* name;          // the control or field the value comes from
    TMacroParamType type;
    const char* defaultValue;  // the player's default; nullptr: depends on the picture
    double minValue = 1;       // range, when minValue <= maxValue
    double maxValue = 0;
    int count = 1;             // this many consecutive pieces share the definition
    bool HasRange() const { return minValue <= maxValue; }
};

struct TMacroOperationDef {
    int id;
    const char* nameKey;     // language key of the name; nullptr: fixed name only
    const char* fixedName;   // the built-in name
    const char* captionKey;  // language key of the commit caption; nullptr: same as the name
    const char* shortName;   // the player is Play + shortName
    TMacroWriterKind writer;
    std::vector<TMacroParamDef> params;
    // More pieces follow the declared ones (clips, pictures, effects of a
    // chain, an optional sticker backing); their count is read from the pieces.
    bool variableTail = false;

    // Number of pieces the declared parameters take.
    int PieceCount() const;
    // The definition of piece number index (0-based), or nullptr beyond the declared ones.
    const TMacroParamDef* ParamAtPiece(int index) const;
};

// All 48 operations, ids 1 to 49 without 42, in ascending id order.
const std::vector<TMacroOperationDef>& MacroOperationTable();
// nullptr for 42 and ids outside the table.
const TMacroOperationDef* FindMacroOperation(int id);
inline const TMacroOperationDef* FindMacroOperation(TMacroOperationId id) { return FindMacroOperation(int(id)); }

// Localized display name; "Неназванная операция №" + id for an id outside the table.
QString MacroOperationName(int id);
// Localized commit caption that the operation passes to the commit call.
QString MacroOperationCaption(int id);
