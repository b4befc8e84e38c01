#pragma once

// Resizing the whole picture, and what a recorded resize step asks for on a
// picture of another size. Pure code, no widgets.

#include <QSize>

#include "platform/gr32/TLayers.h"

class TBitmap32;

// The filters of the size dialog's list.
enum TResizeFilter { rfNone = 0, rfDraft = 1, rfCubic = 2, rfSpline = 3 };

// Resamples the picture in place to width x height: 0 the nearest pixel,
// 1 the draft resampler (box when shrinking, bilinear when growing), 2 the
// cubic kernel, 3 the spline kernel (any other value: the draft one). The
// same size leaves it untouched.
void ResizePicture(TBitmap32& picture, int width, int height, int filter);

// A layer's place after the picture was resized by rx = old width / new
// width and ry = old height / new height: each edge divided and rounded.
TLayerRect ScaleLayerLocation(const TLayerRect& r, double rx, double ry);

// The values of a recorded resize step, in the order of the macro line.
struct TResizeStep {
    int presetIndex = 0;
    int filter = rfDraft;
    int unit = 0;
    int dpi = 300;
    double smH = 4;
    double smW = 3;
    int pxH = 1;  // 1..15000
    int pxW = 1;
    bool saveProp = true;
};

class TRasmModel;
// Fills the dialog's fields from a recorded step for a W x H picture, then
// recalculates once: with the proportion kept the side that moved further
// follows the other, otherwise the print size follows the pixels.
void FillRasmForReplay(TRasmModel& model, const TResizeStep& step, int W, int H, double fileDpi);

// The pixel size a recorded step gives on a W x H picture (whose file gave
// fileDpi): the dialog is filled with the step's values, and with the
// proportion kept the side that moved further follows the other.
QSize ReplayResizeSize(const TResizeStep& step, int W, int H, double fileDpi);
