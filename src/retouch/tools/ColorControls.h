#pragma once

// The colour controls of the brush panel: the colour selector pnlColor and
// the hue/saturation/value box PalBox.

#include <QColor>
#include <QFrame>
#include <QWidget>

// A swatch of one colour; a click opens the program's colour dialog.
class TColorSelector : public QFrame {
    Q_OBJECT
public:
    explicit TColorSelector(QWidget* parent = nullptr);
    QColor Color() const { return FColor; }
    // Emits Change when the colour differs.
    void SetColor(const QColor& value);
    // Set to 1 by a press on the selector; the next brush move is ignored.
    int Tag = 0;

Q_SIGNALS:
    void Change();
    void MouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor FColor{0, 0, 128};  // navy
};

// A saturation (across) by value (down) square for the current hue, and a
// hue bar 35 pixels wide to its right, 10 pixels apart.
class TPalBox : public QWidget {
    Q_OBJECT
public:
    explicit TPalBox(QWidget* parent = nullptr);
    QColor Color() const;
    // Takes the colour without emitting Change.
    void SetColor(const QColor& value);
    // 0..359, 0..100, 0..100.
    int Hue() const { return FHue; }
    int Saturation() const { return FSat; }
    int Value() const { return FVal; }
    // Picks as a click at (x, y) of the widget would.
    void PickAt(const QPoint& p);

Q_SIGNALS:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect SquareRect() const;
    QRect HueRect() const;
    int FHue = 240;
    int FSat = 100;
    int FVal = 50;
    bool FDragHue = false;
};
