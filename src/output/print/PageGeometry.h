#pragma once

// The print page's arithmetic, kept apart from its widgets: the page size in
// preview pixels, the margin rectangle and which of its edges photos reach,
// the kept-proportion resize of a frame, the size label, where a new photo
// lands and how a photo is fitted to its proportions.

#include <QString>

#include <vector>

#include "platform/gr32/TLayers.h"

struct TPageLayout {
    double ScaleKoef = 0;  // preview pixels per millimetre of paper
    double PageW = 0, PageH = 0;
    int BitmapW = 0, BitmapH = 0;  // the page bitmap, rounded half to even
};

// The paper (widthMm x heightMm, portrait) laid into a view at 99 % of the
// room it has; landscape swaps the paper's sides.
TPageLayout LayoutPage(double viewW, double viewH, double widthMm, double heightMm, bool landscape);

// The printable rectangle inside margins given in millimetres.
TLayerRect MarginRect(double pageW, double pageH, double scaleKoef, double left, double top, double right,
                      double bottom);

// Which margin edges a photo touches (to within a millionth of a pixel) or
// crosses.
struct TEdgeFlags {
    bool Left = false, Top = false, Right = false, Bottom = false;
    bool Any() const { return Left || Top || Right || Bottom; }
};
TEdgeFlags EdgesReached(const TLayerRect& margin, const std::vector<TLayerRect>& photos);

// The frame a kept-proportion drag leaves: a side keeps the other side in
// proportion about the old centre, a corner is decided by the larger of its
// distances from the old centre (a tie goes vertical) with the opposite
// corner kept. A move, no drag or a zero deciding distance leaves proposed.
TLayerRect ProportionalResize(const TLayerRect& oldRect, const TLayerRect& proposed, TDragState state);

// "WxHmm" for a frame of wPx x hPx preview pixels: whole millimetres cut
// short when truncate is set, else rounded; thousands grouped.
QString SizeLabelText(double wPx, double hPx, double scaleKoef, bool truncate);
int SizeLabelFontSize(double wPx, double hPx);

// The first rectangle of a new photo of pw x ph pixels: half the page's
// width for a landscape picture, half its height otherwise, centred on the
// page or on the drop point (page coordinates) when hasPoint.
TLayerRect FirstPhotoRect(double pw, double ph, double pageW, double pageH, bool hasPoint, double x, double y);

// The rectangle fitted to the picture's proportions (ow x oh as loaded;
// turned when the angle is not a multiple of 180).
TLayerRect FitPhotoRect(const TLayerRect& r, double ow, double oh, int angle);

// The angle step of a quarter turn: 90 is a turn to the right (-90), 270 to
// the left (+90), negated once per active mirror.
int RotateStep(int direction, bool flipVert, bool flipHoriz);

// A duplicate's rectangle: shifted a tenth of its size towards the roomier
// side of the page on each axis.
TLayerRect DuplicateRect(const TLayerRect& r, double pageW, double pageH);

// "One level up" moves a layer only while it stays below the top two.
inline bool CanLevelUp(int position, int count) { return position < count - 2; }
inline bool CanLevelDown(int position) { return position > 0; }

// The proportions check box at a tool-bar width: hidden below 415 pixels,
// then captions of growing length.
struct TFitCheckBoxLook {
    bool Visible = true;
    QString Caption;
};
TFitCheckBoxLook FitCheckBoxLook(int toolBarWidth);
