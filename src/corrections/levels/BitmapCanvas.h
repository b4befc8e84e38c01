#pragma once

#include <QWidget>

#include <functional>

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
