#pragma once

// The tip mask every dab uses and the walk of dabs along a stroke.

#include <QPoint>
#include <QString>

#include <functional>

#include "platform/gr32/TBitmap32.h"

// Every pixel with alpha that is not grey already becomes
// (R*306 + G*601 + B*117) >> 10 in all three channels, keeping its alpha.
void Bitmap32ToGrayscale(TBitmap32& Bitmap);

// Builds the tip of a size x size brush: white, with a black anti-aliased
// ellipse (or the grey shape picture stretched, when given) that shrinks as
// the tip softens, then blurred by softness * size / 975.
void BuildBrushTip(TBitmap32& mask, int size, int hardness, const TBitmap32* shape = nullptr);

// Reads a brush shape picture (a regular file, at most 16 MB) and turns it
// grey; false with a reason when it is missing or cannot be read.
bool LoadBrushShape(const QString& fileName, TBitmap32& shape, QString* error);

// Walks from start to stop by Bresenham's line (start included) and dabs
// where the distance from the last dab reaches delta; start becomes the last
// dab, so the rest of the distance carries into the next call.
void BrushLine(QPoint& start, QPoint stop, double delta, const std::function<void(QPoint)>& dab);
