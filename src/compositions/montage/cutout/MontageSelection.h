#pragma once

// The cut-out selection of a montage layer: rectangles, ellipses and free
// polygons kept as outline points, or an area picked with the magic wand
// kept as its own 8-bit mask. It is stored in the layer's record (and in the
// montage's undo snapshots) as a small binary stream, drawn on the work copy
// and grown by the record's SelKoef for the full-size render.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

#include "platform/imagesuite/TSelectionMask.h"

class TBitmap32;

// The x of the point that separates two polygons in the outline list.
constexpr int kSelectionSeparator = 0xFFFFF;
// How far (0..255 in every channel) a colour may lie from the clicked one
// and still be taken by the magic wand.
constexpr int kMagicWandTolerance = 24;

struct TMontageSelection {
    // Polygons one after another, a separator point between two; a polygon
    // of fewer than three points selects nothing.
    std::vector<QPoint> Points;
    // The magic wand's area (255 selected), the size of the picture it was
    // picked on; empty for outline selections.
    TSelectionMask WandMask;

    bool Empty() const { return Points.empty() && WandMask.Empty(); }
    bool HasPolygons() const { return !Points.empty(); }
    void Clear();
    // Adds one polygon after the ones there.
    void AddPolygon(const std::vector<QPoint>& polygon);
    // The polygons without their separators.
    std::vector<std::vector<QPoint>> Polygons() const;
};

// Outline points lie on pixel corners: (0, 0) is the top-left corner of the
// picture and (w, h) its bottom-right one, so growing a selection by a factor
// grows the area it covers by the same factor.
// The outline round the pixels of r.
std::vector<QPoint> RectanglePolygon(const QRect& r);
// Points round the ellipse inside r, close enough that the outline stays
// smooth when the selection is grown for the full-size picture.
std::vector<QPoint> EllipsePolygon(const QRect& r);

// Moving and sizing a drawn selection. Boxes are given by their corner
// points (topLeft and bottomRight of the QRect are both corners).
// The box round the outline points (null without polygons).
QRect OutlineBounds(const TMontageSelection& selection);
// Whether a picture point lies inside one of the outlines.
bool OutlineContains(const TMontageSelection& selection, QPointF point);
// Every outline point moved by delta (separators kept).
void MoveOutlines(TMontageSelection& selection, QPoint delta);
// Every outline point mapped from the box `from` to the box `to`.
void FitOutlines(TMontageSelection& selection, const QRect& from, const QRect& to);

// The stream kept in the layer's record: empty for no selection.
QByteArray WriteSelectionStream(const TMontageSelection& selection);
// An empty stream gives an empty selection. A damaged stream is refused
// (false, error says why) and the selection left empty.
bool ReadSelectionStream(const QByteArray& stream, TMontageSelection& selection, QString* error = nullptr);

// Grows the selection by koef for a picture koef times as large: every
// outline point multiplied and rounded (separators stay as they are), the
// wand's mask resampled to the larger size. koef 1 changes nothing.
void ResizeSelection(TMontageSelection& selection, double koef);

// A mask resampled to width x height (bilinear on pixel centres), rows in
// parallel.
TSelectionMask ResampleSelectionMask(const TSelectionMask& mask, int width, int height);

// The selection as a mask of a width x height picture: the union of its
// polygons and its wand area (anti-aliased outlines, hard wand edge).
TSelectionMask RasterizeSelection(const TMontageSelection& selection, int width, int height);

// The magic wand: the 4-connected area around seed whose colours lie within
// tolerance of the seed's colour in every channel (alpha ignored). An empty
// mask when seed lies outside the picture.
TSelectionMask MagicWandMask(const TBitmap32& picture, QPoint seed, int tolerance = kMagicWandTolerance);

// The feather radius of the border blur slider (1..11) for a picture
// pictureWidth pixels wide: width / 1000 x 2 x position, none at 1 or below.
double CutOutFeatherRadius(int pictureWidth, int position);

// The cut-out: the selected part of source cropped to the bounds of the
// (feathered) selection, alpha 0 outside it and the soft transition along
// its border; source's own alpha is kept where the selection is full. With
// an empty selection, or one that selects nothing, the whole picture.
TBitmap32 CutOutPicture(const TBitmap32& source, const TMontageSelection& selection, int borderBlurPosition);

// What the dialog shows while a selection exists: the picture faded to alpha
// 100 of 255 with the selected part (feathered like the result) at full
// strength.
TBitmap32 CutOutPreview(const TBitmap32& source, const TMontageSelection& selection, int borderBlurPosition);

// The cut-out run without the dialog (rebuilding a layer, the full-size
// render): the record's stream grown by selKoef and cut out of source.
// False with the reason for a damaged stream.
bool CutOutFromStream(const TBitmap32& source, const QByteArray& stream, double selKoef, int borderBlurPosition,
                      TBitmap32& out, QString* error = nullptr);
