#pragma once

// The decorations of the main window as plain operations on bitmaps: the
// photo frame drawn from a tile, the mask over a plain or toned background,
// the coloured borders with an inner contour, and the drop shadow on white.
// No widgets here; the panels, the menu commands and the macro players call
// these same functions.

#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/gr32/TBitmap32.h"

// ---- Photo frame -----------------------------------------------------------------

// Sizes of a frame: thicknesses, the frame canvas in tile pixels, the
// result and where the photo lands in it.
struct TFrameGeometry {
    int t = 0;          // horizontal thickness
    int v = 0;          // vertical thickness
    QSize canvas;       // the frame canvas F, in tile pixels
    QSize result;       // the framed picture
    QPoint photoAt;     // the photo's top-left corner in the result
    bool photoOnTop = true;  // checked mode: the photo covers the frame's inside
};

// W x H the picture, tile the (square) tile's side, widthPercent the frame
// thickness in percent of the width, saveProportions "Сохранять пропорции".
// Round is to nearest with halves to even.
TFrameGeometry FrameGeometry(int W, int H, int tile, int widthPercent, bool saveProportions);

// Draws the frame canvas of the given size from the tile: the top edge from
// repeated tiles as they are, the bottom from the tile flipped, the right
// from it turned clockwise, the left counter-clockwise, the corners mitred
// on their diagonals; the inside stays fully transparent.
void BuildFrameCanvas(const TBitmap32& tile, QSize size, TBitmap32& canvas);

// Frames the picture in place with the tile (square, or stretched to a
// square of its width). The result is opaque. False with the reason, and
// the picture untouched, when the tile is empty or the result would be
// larger than the program's picture limits.
bool SuperFraming(TBitmap32& picture, const TBitmap32& tile, int widthPercent, bool saveProportions,
                  QString* error);

// ---- Mask -----------------------------------------------------------------------

// The backgrounds of the mask: the plain colour, the colour with the photo
// faintly over it (master alpha 50), or toned (80).
enum class TMaskBackground { Plain = 0, Translucent = 1, Toned = 2 };

// Stretches the grey mask over the picture (draft resampler); its intensity
// (61 R + 174 G + 21 B) / 256 becomes the photo's opacity over the
// background. White keeps the photo, black shows the background only.
// False with the reason when the mask is empty.
bool AdvMask(TBitmap32& picture, const TBitmap32& mask, TMaskBackground background, TColor32 color,
             QString* error);

// ---- Borders --------------------------------------------------------------------

// Widths are quarter-percent of the picture's width (0..1000): n gives
// Round(n / 400 * W) pixels, on every side, top and bottom too.
struct TBorderParams {
    int up = 20, down = 20, left = 20, right = 20;
    int contour = 0;                        // inner contour width, same unit
    TColor32 color = Color32(0xFD, 0xB7, 0x9F);   // 10467325 as a platform colour
    TColor32 contourColor = clWhite32;
};

// The border sizes in pixels for a picture width.
struct TBorderPixels {
    int top = 0, bottom = 0, left = 0, right = 0, contour = 0;
};
TBorderPixels BorderPixels(const TBorderParams& p, int width);

// Grows the picture by the borders, fills them with the colour, draws the
// contour around the photo and the photo at (left, top). The result is
// opaque. False with the reason, and the picture untouched, when the result
// would pass the program's picture limits.
bool DrawBorder(TBitmap32& picture, const TBorderParams& p, QString* error);

// ---- Drop shadow ----------------------------------------------------------------

// Radius Round(W / 70) and offset Round(0.8 r) of the shadow of a picture W wide.
int ShadowRadius(int width);
int ShadowOffset(int radius);

// Puts the picture (its alpha ignored) on white with a soft black shadow
// moved right and down by the offset and blurred by the radius; the canvas
// grows to hold the shadow. The same pixels as the layer finishing's soft
// shadow of the opaque picture flattened onto white, computed from the
// shadow's two one-dimensional profiles. False with the reason when the
// result would pass the picture limits.
bool AddDropShadow(TBitmap32& picture, QString* error);

// Colours stored in macros and panels are the platform's 24-bit integers
// ($00BBGGRR).
TColor32 PlatformColorToColor32(int color);
int Color32ToPlatformColor(TColor32 color);
