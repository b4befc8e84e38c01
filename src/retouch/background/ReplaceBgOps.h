#pragma once

// The pixel work of the replace-background dialog: the new background drawn
// into the photo's layer (colour, gradient, picture tiled or cover-scaled and
// anchored), the object's cut-out and the full-size run the dialog's Apply and
// "Сохранить в файл..." make. No widgets here.

#include <QPoint>
#include <QSize>

#include <vector>

#include "platform/gr32/TBitmap32.h"

class TSelectionMask;

// The background kinds, in the order of the dialog's radio buttons.
enum class TReplaceBgKind : int { None = 0, Color = 1, Gradient = 2, Catalogue = 3, File = 4 };

constexpr int kReplaceBgGradientCount = 24;       // "Grads": 0 the 2 x 2 diagonal, 1..23 the ramp styles
constexpr int kReplaceBgDefaultGradient = 11;     // "Вертикальный"
constexpr int kReplaceBgPlacementCount = 6;       // "FillPictureCB"
constexpr int kReplaceBgDefaultPlacement = 1;     // "Заполнить от центра"
constexpr int kReplaceBgFeatherMin = 1, kReplaceBgFeatherMax = 11, kReplaceBgFeatherDefault = 2;

struct TReplaceBgParams {
    TReplaceBgKind Kind = TReplaceBgKind::Color;
    TColor32 Color = clWhite32;                       // SCol
    TColor32 GradFirst = Color32(0x33, 0x99, 0xFF);  // GC2, the left swatch
    TColor32 GradSecond = Color32(255, 128, 255);     // GC1, the right swatch
    int Gradient = kReplaceBgDefaultGradient;
    int Placement = kReplaceBgDefaultPlacement;
    TBitmap32 Picture;                                // kinds 3 and 4: the decoded picture file
    bool Invert = false;
    int Feather = kReplaceBgFeatherDefault;
};

// Cover scale of a W' x H' picture over an NW x NH photo: to the photo's width
// when the photo is wider in proportion, else to its height; proportional
// side rounded. Without heights the width is taken.
QSize ReplaceBgCoverSize(int photoW, int photoH, int picW, int picH);
// Top-left corner of the NW x NH crop from the scaled W' x H' picture for a
// placement index 1..5 (0 and others give 0, 0).
QPoint ReplaceBgAnchorOffset(int placement, int photoW, int photoH, int picW, int picH);

// Draws the gradient of "Grads" index over the whole layer (0: the 2 x 2
// diagonal pattern stretched linearly, first colour top-left and bottom-right).
void DrawReplaceBgGradient(TBitmap32& layer, TColor32 first, TColor32 second, int gradIndex);

// Replaces the layer's pixels by the background of the kind (1..4). For a
// tiled picture in a preview of a reduced photo (koef above 1) the tiles are
// reduced by the same factors. False when the kind needs a picture and none
// is given (the layer is left as it was).
bool FillReplaceBackground(TBitmap32& layer, const TReplaceBgParams& params, double koefX, double koefY, bool preview);

struct TReplaceBgCutOut {
    TBitmap32 Bitmap;  // the object (alpha from the feathered mask)
    QPoint Pos;        // its top-left corner on the photo
    bool Empty() const { return Bitmap.Empty(); }
};

// The selection of the outline on a photo of the given size, inverted on
// request and feathered over radius pixels.
TSelectionMask ReplaceBgMask(const std::vector<QPoint>& outline, int width, int height, bool invert, double radius);
TReplaceBgCutOut ReplaceBgCut(const TBitmap32& photo, const TSelectionMask& mask);

// The picture of a run: kind 0 is the cut-out alone (transparent outside the
// object); other kinds the cut-out merged over the background drawn at the
// photo's size. False when the background could not be drawn.
bool ComposeReplaceBg(const TBitmap32& photo, const TReplaceBgCutOut& cut, const TReplaceBgParams& params,
                      double koefX, double koefY, bool preview, TBitmap32& out);

// The full-size run of Apply: mask from the full-size outline, feather of the
// slider (scaled by the reduction factor), cut, background, merge, flattened
// on white. False without an outline or when the background fails.
bool ApplyReplaceBgFullSize(const TBitmap32& photo, const std::vector<QPoint>& outline, const TReplaceBgParams& params,
                            double koefX, TBitmap32& out);

// The outline of the working copy scaled to full size (each coordinate
// multiplied and rounded).
std::vector<QPoint> ScaleOutline(const std::vector<QPoint>& outline, double koefX, double koefY);
