/*
 * Paints a frame filled with one colour and signals when that colour changes.
 */
#include "shell/dialogs/TColorSwatch.h"

#include <QPainter>

TColorSwatch::TColorSwatch(const QColor& color, QWidget* parent) : QFrame(parent), m_color(color)
{
    setFrameShape(QFrame::Box);
}

void TColorSwatch::SetColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit Changed(color);
}

void TColorSwatch::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QFrame opens its own on the same widget.
        QPainter p(this);
        p.fillRect(contentsRect(), m_color);
    }
    QFrame::paintEvent(event);
}
