#pragma once

// The montage's layered picture: layer 0 is the background, every upper
// layer a picture shown in a rectangle of its own (float position and
// shown size) with its opacity, rotation, lock, clipping and one of the
// nine blend operations. The window's view paints these layers; the merges
// here give the picture the montage stands for at the background's size.

#include <QRectF>

#include <vector>

#include "platform/gr32/TBitmap32.h"

struct TMontageLayer {
    TBitmap32 Bitmap;
    // Shown position and size in background pixels; an empty size shows
    // the picture at its pixel size.
    double PosX = 0, PosY = 0, Width = 0, Height = 0;
    int Transparency = 255;  // 0 invisible .. 255 opaque
    double Rotate = 0;       // the view's own turn in degrees, counter-clockwise
    bool Visible = true;
    bool Locked = false;
    bool Cropped = true;  // shown only inside the background
    bool Selectable = true;
    bool ShowFrame = true;
    int Operation = 0;  // a TIELayerOp code; unknown codes draw as normal
    int Tag = 0;

    QRectF ShownRect() const { return QRectF(PosX, PosY, Width, Height); }
};

class TLayeredCanvas {
public:
    std::vector<TMontageLayer> Layers;
    int CurrentLayer = 0;

    int LayersCount() const { return int(Layers.size()); }
    bool Empty() const { return Layers.empty(); }
    // Appends a layer on top, makes it current and answers its index.
    int LayersAdd();
    // Removes layer idx (nothing outside the list); the current layer stays
    // within the list.
    void LayersRemove(int idx);
    void LayersClear();
    TMontageLayer& Current() { return Layers.at(size_t(CurrentLayer)); }
    // Swaps two layers (their drawing order).
    void LayersMove(int from, int to);

    // Paints every visible layer over a copy of the background (layer 0) at
    // the background's size; the background's alpha is composited with the
    // layers' ("over"), so transparent parts stay transparent.
    TBitmap32 MergeWithAlpha() const;
    // Merges every layer into the background and leaves it the only layer.
    void LayersMergeAll();
};

// Draws one layer over base (both in background pixels): the layer is
// scaled to its shown size (bilinear), turned by its own rotation and
// combined by its operation, its pixels' alpha and its transparency,
// clipped to base.
void ComboRender(TBitmap32& base, const TMontageLayer& layer);

// Combines top over base at (left, top) of base, clipped, row-parallel.
// Per channel, with B the base and C the top value in 0..1, the blend m is
//   normal C; add min(1, B + C); subtract |B - C|; average (B + C) / 2;
//   screen 1 - (1 - B)(1 - C); overlay B < 1/2 ? 2BC : 1 - 2(1 - B)(1 - C);
//   hard light the same picked by C; soft light C < 1/2 ? 2BC + B^2 (1 - 2C)
//   : 2B(1 - C) + sqrt(B)(2C - 1); colour C's hue and saturation with B's
//   luminosity (0.3 R + 0.59 G + 0.11 B);
// then with as = alpha(C) * opacity and ab = alpha(B) ("over" with a blend):
//   ao = as + ab (1 - as),
//   out = (as (1 - ab) C + as ab m + (1 - as) ab B) / ao,
// which for an opaque base is B + (m - B) as.
void BlendLayerAt(TBitmap32& base, const TBitmap32& top, int left, int top_, int op, int opacity);
