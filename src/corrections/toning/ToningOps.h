#pragma once

// The toning operation: a photo tinted by one colour laid over it with a
// blend mode and a strength of 1..30 %, after its saturation and contrast
// were changed. Plain functions over bitmaps; the dialog only calls them.

#include <QSize>
#include <QString>

#include <cstdint>

#include "platform/gr32/TBitmap32.h"

class TRegistry;

// The steps one run of the dialog performs (a set of bits).
enum TToningProcessStep : uint16_t {
    toprNone = 1u << 0,
    toprResize = 1u << 1,
    toprAddLayer = 1u << 2,
    toprColorize = 1u << 3,
    toprOpaque = 1u << 4,
    toprRender = 1u << 5,
    toprContrast = 1u << 6,
    toprContrastAuto = 1u << 7,
    toprSaturation = 1u << 8,
    toprShowPreviewOnly = 1u << 9,
    toprMakeToningRegistry = 1u << 10,
    toprMakeToningDefault = 1u << 11,
    toprMakeToningCurrent = 1u << 12,
    toprMakePresetPriview = 1u << 13,
    toprMakeSave = 1u << 14,
    toprMakeApplay = 1u << 15,
};
using TToningProcess = uint16_t;

// The steps that redo everything from the settings.
constexpr TToningProcess kToningFullRun = toprMakeToningRegistry | toprMakeToningDefault | toprMakeToningCurrent |
                                          toprMakePresetPriview | toprMakeSave | toprMakeApplay;

// The six settings of a toning (and of a toning preset).
struct TToningSettings {
    int Colorize = 35564;     // Windows colour value: red in the low byte
    int Opaque = 0;           // strength in percent, 1..30 by the controls
    int RenderOperaton = 0;   // layer operation code (TIELayerOp)
    int Contrast = 24;        // -100..100, the hand-set value
    bool ContrastAuto = false;
    int Saturation = -10;     // -100..100

    // The contrast in effect: round(Opaque * 3.33...) with automatic contrast.
    int EffectiveContrast() const;
    bool operator==(const TToningSettings&) const = default;
};

// What the registry gives for missing values, and the built-in default look.
TToningSettings ToningRegistryDefaults();
TToningSettings ToningBuiltInDefaults();

// round(opaque * 3.3333333333333333) and round(opaque * 2.55), halves to even.
int AutoContrastFor(int opaque);
uint8_t LayerTransparencyFor(int opaque);

// Windows colour values (red in the low byte) and the bitmap's pixels.
TColor32 WindowsColorToColor32(int value);
int Color32ToWindowsColor(TColor32 colour);

// The 20 named colours of the colour list, in order.
constexpr int kToningColourCount = 20;
int ToningColourValue(int index);
QString ToningColourName(int index);
// The index of a colour among the 20, or -1.
int ToningColourIndex(int value);

// The nine blend modes of the blend-mode list, in order.
constexpr int kToningBlendCount = 9;
int ToningBlendCode(int index);
QString ToningBlendCaption(int index);
// The list index of an operation code, or -1.
int ToningBlendIndex(int code);

// Values brought into the controls' ranges: strength 0..30 (negative as 0),
// contrast and saturation -100..100, an unknown blend code as 0.
TToningSettings ClampToningSettings(TToningSettings s);

// Saturation in place, row-parallel: Y = 0.3 R + 0.59 G + 0.11 B and each
// channel v' = Y + (v - Y) * (saturation + 100) / 100, rounded and clamped.
// -100 gives grey, 0 changes nothing.
void ApplyToningSaturation(TBitmap32& bmp, int saturation);

// Saturation, then contrast, of the photo (layer 0 of the dialog).
void PrepareToningBase(TBitmap32& bmp, const TToningSettings& s);
// Lays the colour layer over the prepared photo.
void BlendToningLayer(TBitmap32& bmp, const TToningSettings& s);
// The whole toning of a photo, in place: prepare, then blend.
void ApplyToning(TBitmap32& bmp, const TToningSettings& s);

// The size a photo is reduced to for the preview (unchanged when it fits
// the screen in both directions; the other side follows the proportions).
QSize ToningScreenSize(QSize image, QSize screen);
// The preset thumbnails' photo: 96 pixels on its long side.
QSize ToningThumbSize(QSize image);
// The preview copy: bilinear reduction to ToningScreenSize, then a sharpen
// of intensity 6 over a 3x3 neighbourhood; a photo that fits is copied as is.
TBitmap32 ReduceForToningPreview(const TBitmap32& photo, QSize screen);
// Unsharp masking over a 3x3 box: v' = v + (v - mean) * intensity / 10,
// clamped; row-parallel, the picture's edge repeated outward.
void SharpenBox3(TBitmap32& bmp, int intensity);

// The settings stored under the program key, each value named "FormToning"
// + its name. A missing value takes its registry default and out-of-range
// values are clamped; colourMissing tells whether the colour was stored.
TToningSettings LoadToningSettings(const TRegistry& registry, bool* colourMissing);
// Writes the six settings; Contrast is the hand-set one.
void SaveToningSettings(TRegistry& registry, const TToningSettings& s);
// "FormToningLastIdActivePreset"; def when missing or unreadable.
int ReadToningLastIdActivePreset(const TRegistry& registry, int def);
void WriteToningLastIdActivePreset(TRegistry& registry, int id);
extern const QString kToningFormName;  // "FormToning"

// The choice between presets and own settings that the strength slider and
// the delayed runs depend on, without any widget.
class TToningChoice {
public:
    // -1 own settings, 0 nothing chosen yet, else the active preset's ID.
    int LastIdActivePreset = -1;
    int LastIdSavedPreset = -1;
    bool NilPresetIsActive = false;
    TToningProcess MainToningProcess = 0;

    // What the strength slider's change asks of the dialog.
    struct TStrengthAction {
        bool restartTimer = false;
        bool deselectStrip = false;
        bool reloadActivePreset = false;  // select its thumbnail and load it at the new strength
    };
    // selectedIndex: the selected thumbnail (-1 none, 0 the untoned entry).
    TStrengthAction StrengthChanged(int selectedIndex);
    // A hand-made change on the fine-settings page.
    void OwnSettingsChanged() { LastIdActivePreset = -1; }
    // The delayed run, apply and save wait until something was chosen.
    bool DelayedRunAllowed() const { return LastIdActivePreset != 0; }
    // The buttons that need a choice ("Сохранить в файл...", compare).
    bool CommandsEnabled() const { return LastIdActivePreset != 0; }
};
