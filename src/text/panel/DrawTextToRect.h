#pragma once

// The drawing helper the clip-art and picture lists use for their captions:
// one line of text in a cell, vertically centred, on the left, centred or on
// the right.

#include <QPoint>
#include <QString>

class QPainter;
class QRect;

// Where the text's top-left corner goes in the cell [left, right) x
// [top, bottom): vertically top + (bottom - top - height) / 2; align 1 puts
// it at right - width - 4, align 2 centres it, any other align at left + 4.
// Halves are whole numbers rounded towards zero.
QPoint TextToRectOrigin(int left, int top, int right, int bottom, int align, int textWidth, int textHeight);

// Draws the text into the cell with the painter's font and pen.
void DrawTextToRect(QPainter& painter, const QRect& cell, int align, const QString& text);
