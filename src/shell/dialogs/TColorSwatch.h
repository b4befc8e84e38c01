#pragma once

#include <QColor>
#include <QFrame>

// A framed box filled with one colour (the colour selectors of the small
// dialogs).
class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit TColorSwatch(const QColor& color, QWidget* parent = nullptr);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

Q_SIGNALS:
    void Changed(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
