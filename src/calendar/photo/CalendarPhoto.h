#pragma once

// The calendar's photo: one bitmap layer (tag 490) fitted into the photo area
// the layout leaves free, optionally shaped by a grey mask and surrounded by
// a frame built from a small frame picture. Plain operations on bitmaps and
// layers; the calendar panel's handlers and the crop window call them.

#include <QPoint>
#include <QSize>
#include <QString>

#include "calendar/model/CalendarTypes.h"

class TBitmap32;
class TBitmapLayer;
class TLayerCollection;
struct TLayerRect;

// The tag of the calendar photo layer.
constexpr int kCalendarPhotoTag = 490;

// The layouts that leave no photo area: the year styles 2 and 3 and the
// month styles 1 and 5 of the calendar panel (0-based panel indexes).
bool PanelStyleHasPhoto(bool yearCalendar, int style);

// ---- Fitting ----------------------------------------------------------------------

enum class TPhotoFit {
    Stretch,  // "Растягивание": the whole photo distorted into the area
    Cover     // scaled to cover the area, the middle kept
};

// The size the photo is scaled to before its middle is cut: the area's
// height at the photo's ratio when the photo is relatively wider, else the
// area's width.
QSize CoverScaledSize(int photoW, int photoH, int areaW, int areaH);

// Fits the photo to areaW x areaH. When the ratios are equal the photo is
// left as it is (the layer stretches it over the area). Returns false only
// when photo or area is empty.
bool FitPhotoToArea(TBitmap32& photo, int areaW, int areaH, TPhotoFit fit);

// ---- Mask ---------------------------------------------------------------------------

// The mask stretched to the photo's size; its intensity
// (61 R + 174 G + 21 B) / 256 becomes the photo's alpha, colours unchanged.
// A mask smaller than 2 x 2 is refused (false with the reason).
bool ApplyMaskAsAlpha(TBitmap32& photo, const TBitmap32& mask, QString* error);

// ---- Frame ---------------------------------------------------------------------------

// Sizes of the frame around a layer or the whole picture.
struct TAutoFrameGeometry {
    int p = 0, q = 0;   // horizontal and vertical frame widths
    QSize result;       // R
    QSize canvas;       // C, at the frame picture's own scale
    QPoint targetAt;    // where the framed bitmap lands in R
};

// dal the frame width in percent of the target's width; wholePicture frames
// the picture itself (q = p) instead of a layer.
TAutoFrameGeometry AutoFrameGeometry(int W, int H, int tileW, int tileH, int dal, bool wholePicture);

// Frames the target with the tile: the canvas assembled from the tile with
// mitred corners (the same builder as the frame panel's), the target drawn
// into R and the canvas stretched over it. False with the reason, target
// untouched, when the tile is empty or the result too large.
bool AutoFramingBitmap(TBitmap32& target, const TBitmap32& tile, int dal, bool wholePicture, QString* error);

// ---- Placement ----------------------------------------------------------------------

struct TCalendarPhotoOptions {
    QString photoFile;                       // empty: no photo, only the frame
    bool manualCrop = false;
    const TBitmap32* manualCropBitmap = nullptr;  // the crop window's result
    TPhotoFit fit = TPhotoFit::Cover;
    bool useMask = false;
    QString maskFile;
    bool useFrame = false;
    QString frameFile;
    int dal = 5;
};

struct TCalendarPhotoResult {
    TBitmapLayer* layer = nullptr;   // the new photo layer, when one was placed
    QString message;                 // a message for the user, empty when all went well
};

// Places the photo into the photo area on the layers. Older tag-490 layers
// are freed only once the new photo has loaded (a photo that cannot be read
// keeps the previous one). A missing mask removes the half-made layer. The
// frame goes around the new layer or, with no photo file, around selected
// (a layer) or the whole picture when selected is null. Layers freed here
// are reported through removed before they go, so the caller can forget them.
TCalendarPhotoResult AddAutoPhoto(TBitmap32& picture, TLayerCollection& layers, const TCalRect& area,
                                  const TCalendarPhotoOptions& options, TBitmapLayer* selected,
                                  void (*removed)(void* ctx, TBitmapLayer*) = nullptr, void* ctx = nullptr);

// Frames the selected layer (or the whole picture when null) with the frame
// file; the message for the user when nothing was done.
QString AutoFraming(TBitmap32& picture, TBitmapLayer* selected, const QString& frameFile, int dal);

// Moves every positioned layer by (dx, dy).
void DinLayers(TLayerCollection& layers, double dx, double dy);
// The layer at index takes a copy of the bitmap and the rectangle; false
// when the index is not a bitmap layer.
bool ReBord(TLayerCollection& layers, const TBitmap32& bitmap, int index, const TLayerRect& rect);
