#pragma once

// The operation table of the effects catalogue: for every category, mode and
// preset the operation the preview and the chain replay run at full size,
// and the one that draws the preset's thumbnail. The window, the thumbnails,
// the chain and the macro replay all read this one table.
//
// The values some operations read (the effect settings and the option
// panels) are one plain struct, TEffectControls: the window's controls are
// read into it and a replay sets it from the recorded parameters.

#include <QString>

#include "effects/filters/EffectSupport.h"

// Categories: the tab index of the window's category pages.
enum TEffectCategory : int {
    ecColour = 0,
    ecLight = 1,
    ecGeometric = 2,
    ecBasic = 3,
    ecComposite = 4,
    ecStylize = 5,
    ecNature = 6,
};
constexpr int kEffectCategoryCount = 7;

// The effect settings (a form nobody opens in this program, so its start
// values hold unless a macro replay sets them).
struct TFilterSetup {
    int SvetMode = 1;      // 0..4
    int SvetBrid = 30;     // 1..100
    int DarkBrid = 80;     // 40..100
    int DarkAllBrid = 25;  // 25..100
    int ColorBrid = 0;     // -80..80
    bool ColorNat = false;
    bool GradientNat = false;
    int SpotDark = 110;    // 40..150
    int SpotBrid = 25;     // 25..100
    int StarsDark = 70;    // 40..150
    int StarsBrid = 25;    // 25..100
    int AtmDark = 0;       // 0..150
};

// The option panels of the basic and composite categories.
struct TBlurPanelValues {
    int BlurVal = 2;       // 2..25
    bool DeFoc = true;
};
enum TNoiseKind : int { nkWhite = 0, nkBlack = 1, nkColour = 2 };
struct TNoisePanelValues {
    int NoiseLev = 45;     // 2..225
    int Kind = nkWhite;    // the radio buttons NoiseW, NoiseB, NoiseC
};
struct TMosaicPanelValues {
    int MosEl = 35;        // 1..50
    int MosCont = 1;       // 0..10
    // The cell shape radio buttons; setting one on clears the others.
    bool MosQ = false;
    bool MosR = false;
    bool MosSe = true;
    bool MosAA = true;
    bool PodSvet = true;
    int CubPos = 200;      // 5..400
};
// The stylize panels' values (effects/stylize). Pencils and WoodIndex are
// not in the chain's list: a replay takes their current state.
struct TStylizePanelValues {
    int Pencils = 0;           // 0 one colour, 1 six pencils, 2 a set of twelve
    int WoodIndex = -1;        // the wood thumbnail chosen, -1 none (the effect takes 3)
    int PenDBrid = 50;         // 2..95
    int PenCola = 0x800000;    // colour value, red in the low byte (navy)
    bool PenDColor = true;
    int ZalCola = 0xFFFFFF;    // white
    bool PenDText = false;
    int TextureIndex = -1;     // the texture catalogue's selection, -1 none
    bool PenDSt = false;
    int WoodBrid = 50;         // 2..95
    QString WoodFileName;
    bool NaDav = false;
    int ComxHue = 2;           // -100..100
    int ComxBrid = 0;          // -100..100
    int ComxCont = 2;          // -100..100
    bool ComxMono = false;
    bool ComxObvod = false;
    int SGlowCont = 2;         // -200..200
    bool SGlowSoft = false;
};

struct TEffectControls {
    TFilterSetup Setup;
    TBlurPanelValues Blur;
    TNoisePanelValues Noise;
    TMosaicPanelValues Mosaic;
    TStylizePanelValues Stylize;
    int CompModa = 0;  // the composite mode list's selection, as the chain stores it
};

// Sets one of the mosaic's shape radio buttons as a click or a stored value would.
void SetMosaicShape(TMosaicPanelValues& m, bool* which, bool on);

// What one run of an operation needs besides the picture.
struct TEffectRun {
    const TEffectControls& Controls;
    TEffectContext Context;   // progress and program folder; WindowImage stays null
    TNoiseRandom& Rng;
};

using TEffectOperation = TEffectResult (*)(TBitmap32& picture, int preset, TEffectRun& run);

// One mode of a category.
struct TEffectMode {
    int Presets = 0;                    // thumbnails; 0 for modes with an option panel
    bool Panel = false;                 // shows an option panel instead of thumbnails
    TEffectOperation Full = nullptr;    // null: not available in this program yet
    TEffectOperation Thumbnail = nullptr;
};

// The modes of a category (empty for a number outside 0..6).
int EffectModeCount(int category);
// Null outside the table.
const TEffectMode* FindEffectMode(int category, int mode);
// True when the category, mode and preset name a runnable operation (for
// panel modes any preset number is accepted: the panel's values decide).
bool IsEffectInTable(int category, int mode, int preset);

// Runs the full-size operation of (category, mode, preset) on the picture.
// An operation that is missing from this program reports so and leaves the
// picture unchanged; overlay pictures that cannot be read likewise.
TEffectResult ApplyEffectOperation(TBitmap32& picture, int category, int mode, int preset, TEffectRun& run);
// Draws thumbnail v of a mode on a small copy (the overlay routines read the
// small picture set); modes with panels do nothing.
TEffectResult ApplyEffectThumbnail(TBitmap32& thumbnail, int category, int mode, int v, TEffectRun& run);

// The base of every thumbnail: the picture resampled linearly to 200 pixels
// on its long side (a picture taller than wide gets height 200).
TBitmap32 ThumbnailBase(const TBitmap32& picture);

// Parameters of the operations that follow the picture's size, for tests.
struct TWaveValues {
    int Amplitude;
    int Wavelength;
};
TWaveValues EffectWaveValues(int width, int preset);
TWaveValues ThumbnailWaveValues(int width, int preset);

// The mosaic (moda 1) and cubism (moda 2) of the composite category.
void ApplyMosaica(TBitmap32& picture, int moda, const TMosaicPanelValues& m, TNoiseRandom& rng);
