#pragma once

// The soft join: the photo lying on top of an overlap fades out towards its
// neighbour through a mask picture ("Masks/MaskJoinForAll.png", bright on the
// side away from the neighbour, dark towards it; as stored it serves an edge
// on the right). Pure pixel work: the layer manager hands in the pictures.

#include <QRect>
#include <QString>

#include <vector>

#include "compositions/join/JoinGeometry.h"
#include "platform/gr32/TBitmap32.h"

enum class TSoftEdge { Right, Left, Bottom, Top };

// One edge of a photo that fades, with the photo across it.
struct TSoftEdgeOf {
    TSoftEdge Edge;
    int Neighbour;
    bool operator==(const TSoftEdgeOf&) const = default;
};

// The edges, in pass order, of photo idx of n photos: a row or column of two
// fades photo 0 towards photo 1, of three photo 1 towards both neighbours,
// 2 x 2 photos 1 and 3 at their left edge (photo 2 has none: it is merged
// into the bottom row). Empty: no mask for that photo.
std::vector<TSoftEdgeOf> SoftMaskEdges(TJoinComposition c, int n, int idx);

// The strip of a w x h mask that fades towards a neighbour of nw x nh:
// round(p * min(side, neighbour's side) / 100) wide, along the whole edge.
QRect GetSoftMaskRect(TSoftEdge edge, int w, int h, int nw, int nh, int p);

// The stored mask picture turned for an edge: none for the right, 180° for
// the left, a quarter turn clockwise for the bottom, anticlockwise for the top.
TBitmap32 TurnSoftMask(const TBitmap32& picture, TSoftEdge edge);

// One strip of a mask: the edge and its rectangle.
struct TSoftStrip {
    TSoftEdge Edge;
    QRect Rect;
};
// An opaque white w x h mask with the picture, made opaque and turned for
// each strip's edge, stretched into every strip.
TBitmap32 BuildSoftMask(const TBitmap32& picture, int w, int h, const std::vector<TSoftStrip>& strips);

// The bottom row of a 2 x 2 soft join as one picture: photo 2 drawn at the
// left with width round(w2), photo 3 over it from round(f - p/100 min(f,
// w3)) with width round(w3) (photo 3 carries its left mask in its alpha),
// both round(max(h2, h3)) high, on white, made opaque. Sizes in canvas units.
TBitmap32 MergeBottomRow(const TBitmap32& photo2, const TBitmap32& photo3, double w2, double h2, double w3, double h3,
                         int p);

// The mask picture as stored: a horizontal ramp from white at the left to
// black at the right.
TBitmap32 JoinMaskRamp(int w, int h);
// The user's copy of "Masks/MaskJoinForAll.png" (copied from the program
// folder on first use). Empty with *error set when it cannot be read.
TBitmap32 LoadJoinMaskPicture(QString* error);
