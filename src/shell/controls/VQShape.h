#pragma once

#include <QBrush>
#include <QPen>
#include <QWidget>

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A rectangle, square, rounded box, ellipse or circle filling the control,
// drawn with its pen and brush; while disabled, the same figure in grey on the
// button face colour.
class TVQShape : public QWidget {
    Q_OBJECT
public:
    explicit TVQShape(QWidget* parent = nullptr);

    TShapeType Shape() const { return m_shape; }
    void SetShape(TShapeType value);
    const QPen& Pen() const { return m_pen; }
    void SetPen(const QPen& value);
    const QBrush& Brush() const { return m_brush; }
    void SetBrush(const QBrush& value);

    // The figure's bounding box, outline included: the whole control, or a
    // centred square for the square and circle shapes.
    QRect ShapeRect() const;

    // Colours of the disabled look.
    QColor InactiveBorderColor() const;
    QColor FaceColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TShapeType m_shape = TShapeType::stRectangle;
    QPen m_pen{Qt::black, 1};
    QBrush m_brush{Qt::white};
};
