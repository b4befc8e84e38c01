#pragma once

// The area and transparency steps of the effects catalogue: after an
// operation, the picture from before it (the base) is laid back over the
// processed picture through a mask, or at a fixed transparency.

#include <QString>

#include "effects/filters/EffectSupport.h"

// The areas of the window's "Обрабатывать" list.
enum TEffectArea : int {
    eaWhole = 0,
    eaTop = 1,       // "Area/Down.jpg"
    eaBottom = 2,    // "Area/Up.jpg"
    eaCentre = 3,    // "Area/Edges.jpg"
    eaOval = 4,      // "Area/VinMax.jpg"
    eaBorders = 5,
    eaOutlinedBorders = 6,
};
constexpr int kEffectAreaCount = 7;

// The mask file of areas 1..4 (<programDir>/Area/<name>.jpg), empty for the others.
QString EffectAreaMaskPath(const QString& programDir, int area);

// Border areas: the centre rectangle d pixels in from every edge
// (d = round(0.07 W), used for both directions), and the white line o =
// round(0.05 d) wide drawn around it by the outlined variant.
int EffectBorderInset(int width);
int EffectBorderLine(int inset);

// Lays base over picture through the area's mask: where the mask is white
// the base stays, where it is black the effect shows, blending in between
// (out = (base a + effect (255 - a)) / 255 per channel, a the mask's red).
// Mask pictures are resampled to the picture's size with the nearest pixel.
// Both pictures must have the same size. A mask that cannot be read names
// its file and leaves the picture unchanged; area 0 does nothing.
TEffectResult ApplyEffectArea(TBitmap32& picture, const TBitmap32& base, int area, const QString& programDir);

// Lays base over picture at transparency level (255 gives the base back,
// 0 the full effect): out = (base T + effect (255 - T)) / 255, rounded.
void ApplyEffectTransparency(TBitmap32& picture, const TBitmap32& base, int level);

// The area takes precedence; the transparency runs only for the whole
// picture with opas set and a level above 0. Pictures whose size the
// operation changed (mirror and quarter compositions) take neither.
TEffectResult ApplyAreaOrTransparency(TBitmap32& picture, const TBitmap32& base, int area, bool opas, int level,
                                      const QString& programDir);
