#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;

#include "platform/gr32/TBitmap32.h"

// A small picture control of the tone dialogs: shows its bitmap stretched to
// the control and reports the mouse in control pixels.
class TBitmapCanvas : public QWidget {
public:
    explicit TBitmapCanvas(QWidget* parent = nullptr);

    TBitmap32 Bitmap;
    // Shows Bitmap as it is now.
    void Changed() { update(); }

    enum class TMouse { Down, Move, Up };
    // Button says whether the left button is held.
    std::function<void(TMouse kind, int x, int y, bool button)> OnMouse;
    // A key while the canvas has the focus (where it takes it); true when
    // the key was used.
    std::function<bool(QKeyEvent* event)> OnKey;
    // Drawn over the bitmap (the picked point of a curve).
    std::function<void(QPainter& painter)> OnPaintOver;
    // What the canvas shows, for a screen reader (its value); set, the
    // canvas says it and announces each change of it (SpokenValueChanged).
    std::function<QString()> SpokenValue;
    // The number behind it, which a screen reader reads, and sets within
    // [SpokenMin, SpokenMax] where SetSpokenNumber is given (the picked
    // point's output level of a curve; none while there is no point).
    std::function<std::optional<int>()> SpokenNumber;
    std::function<void(int)> SetSpokenNumber;
    int SpokenMin = 0;
    int SpokenMax = 255;
    void SpokenValueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
