/*
 * Places one line of text in a cell and draws it there, measuring it with the painter's current
 * font.
 */
#include "text/panel/DrawTextToRect.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

QPoint TextToRectOrigin(int left, int top, int right, int bottom, int align, int textWidth, int textHeight)
{
    // Text taller than the cell starts above it: height 15 in a cell from 0 to 10 gives -5 / 2 =
    // -2.
    const int y = top + (bottom - top - textHeight) / 2;
    int x;
    if (align == 1)
        x = right - textWidth - 4;
    else if (align == 2)
        x = left + (right - left - textWidth) / 2;
    else
        x = left + 4;
    return {x, y};
}

void DrawTextToRect(QPainter& painter, const QRect& cell, int align, const QString& text)
{
    const QFontMetrics m(painter.font());
    const int w = m.horizontalAdvance(text), h = m.height();
    // QRect::right() and bottom() are one less than the exclusive edges needed here, hence left +
    // width and top + height.
    const QPoint at = TextToRectOrigin(cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height(),
                                       align, w, h);
    painter.drawText(QRect(at, QSize(w, h)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
