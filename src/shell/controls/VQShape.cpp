/*
 * Paints one of six figures to fit the control. The setters store the shape, pen and brush and
 * request a repaint; paintEvent works on copies of the pen and brush, so the disabled colours
 * never overwrite the stored ones.
 */
#include "shell/controls/VQShape.h"

#include <QPainter>

#include <algorithm>

TVQShape::TVQShape(QWidget* parent) : QWidget(parent)
{
    resize(65, 65);
}

void TVQShape::SetShape(TShapeType value)
{
    if (value == m_shape)
        return;
    m_shape = value;
    update();
}

void TVQShape::SetPen(const QPen& value)
{
    m_pen = value;
    update();
}

void TVQShape::SetBrush(const QBrush& value)
{
    m_brush = value;
    update();
}

QColor TVQShape::InactiveBorderColor() const
{
    return palette().color(QPalette::Disabled, QPalette::Mid);
}

QColor TVQShape::FaceColor() const
{
    return palette().color(QPalette::Active, QPalette::Button);
}

QRect TVQShape::ShapeRect() const
{
    QRect r = rect();
    const bool square = m_shape == TShapeType::stSquare || m_shape == TShapeType::stRoundSquare ||
                        m_shape == TShapeType::stCircle;
    if (square) {
        // The shorter side decides: in a 100 by 60 control the square is 60 wide and starts at x =
        // 20, y = 0.
        const int side = std::min(r.width(), r.height());
        r = QRect((r.width() - side) / 2, (r.height() - side) / 2, side, side);
    }
    return r;
}

void TVQShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen = m_pen;
    QBrush brush = m_brush;
    if (!isEnabled()) {
        // Only the colours change; a pen or brush style that draws nothing still draws nothing
        // while disabled.
        pen.setColor(InactiveBorderColor());
        brush.setColor(FaceColor());
    }
    // A pen of width 0 still draws a thin line in Qt, so it counts as 1 here; only a pen without a
    // line takes no room.
    const int penWidth = pen.style() == Qt::NoPen ? 0 : std::max(1, pen.width());
    if (penWidth > 0)
        pen.setWidth(penWidth);
    painter.setPen(pen);
    painter.setBrush(brush);
    // The outline is centred on the figure's edge: move the edge in by half
    // the pen so the whole outline stays inside the control.
    const qreal half = penWidth / 2.0;
    const QRectF r = QRectF(ShapeRect()).adjusted(half, half, -half, -half);
    const qreal side = std::min(r.width(), r.height());
    switch (m_shape) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        painter.drawRect(r);
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        // The corner radius follows the inset figure: at 65 by 65 with a pen of 1, side is 64 and
        // the radius 8.
        painter.drawRoundedRect(r, side / 8.0, side / 8.0);
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        painter.drawEllipse(r);
        break;
    }
}
