#pragma once

// The pixel work of the two blur dialogs, without widgets: the blurred
// background behind an outlined object with one of eight effects (the blur
// background dialog), and the sharp band of the miniature look (tilt-shift).

#include <QPoint>
#include <QPointF>
#include <QString>

#include <array>
#include <vector>

#include "platform/gr32/TBitmap32.h"

// The effect list of the blur background dialog, by item index.
enum class TBlurBgEffect : int {
    None = 0, Mono, Sepia, Negative, Relief, ColourRelief, Pencil, Watercolour, Frost, Count
};
// Where the effect goes: "К фону", "К выделенной области", "Ко всему фото".
enum class TBlurBgTarget : int { Background = 0, Selection = 1, All = 2 };

struct TBlurBgParams {
    int Feather = 2;  // BorderBlurBar, 1..11
    int Blur = 1;     // BGBlurBar, 1..11
    int Effect = 0;   // EffectListBox index; outside the list: none
    TBlurBgTarget Target = TBlurBgTarget::Background;
    bool BlurBefore = false;  // BlurBeforeCB
};

// What the effects need beyond the layer: the reduction factor of the working
// copy, whether this is the full-size pass, and the frost map picture.
struct TBlurBgContext {
    double KoefX = 1.0;
    bool FullPass = true;
    const TBitmap32* Plasma = nullptr;  // Data/Plasma/502.jpg, decoded
    QString PlasmaPath;                 // for the message when it is missing
};

// The background blur radius: W / 1000 * 2 * position.
double BlurBgRadius(int width, int position);

// Applies effect idx to the layer in place. False, with the reason and the
// layer unchanged, when the frost map is missing.
bool ApplyBlurBgEffect(TBitmap32& layer, int idx, const TBlurBgContext& ctx, QString* error);

// The pencil drawing of a picture: Sobel edges, contrast raised twice (50 at
// full size, 50 / K in a preview), drawn as black strokes on white paper.
void BlurBgPencil(TBitmap32& layer, double koefX, bool fullPass);

// One run of the dialog in its fixed order (effect on the whole photo before
// the cut, blur before or after the effect, the object's own effect) merged
// into out. trace, when given, receives the steps by name in order. False
// without an outline; a failed effect leaves its layer and names the reason
// in warning.
bool RunBlurBackground(const TBitmap32& photo, const std::vector<QPoint>& outline, const TBlurBgParams& params,
                       const TBlurBgContext& ctx, TBitmap32& out, QString* warning = nullptr,
                       std::vector<QString>* trace = nullptr);

// The tilt-shift settings: slider positions and the contrast boost.
struct TTiltShiftParams {
    int BGBlur = 1;    // BGBlurBar 0..10
    int Feather = 5;   // BorderBlurBar 0..10
    int X = 50;        // XBar 0..100, centre across in percent
    int Y = 60;        // YBar 0..100, centre down in percent
    int Focus = 35;    // FocusBar 1..100, band width in percent
    int Angle = 0;     // AngleBar -180..180 degrees
    bool SatContr = true;
};

struct TTiltBand {
    std::array<QPoint, 4> Points;  // in the order the selection adds them
    QPointF Centre;
    double HalfWidth = 0;          // e, before the tilt widening
    double Widened = 0;            // e'
};
// The focus band (main true) or the wider zone (main false) of a W x H picture.
TTiltBand TiltShiftBand(int width, int height, const TTiltShiftParams& p, bool main);

// The render at the size of photo: the boost (contrast 75, saturation 125),
// the sharp band under its soft edge over the blurred picture, and the far
// zone blurred again. koefX is the reduction of a preview (g = 1 + 0.02 K for
// the feathers of a full-size pass of a reduced photo).
void RenderTiltShift(const TBitmap32& photo, const TTiltShiftParams& p, double koefX, bool fullPass, TBitmap32& out);
