#pragma once

// The hidden holder of the gradient painter that the calendar backgrounds
// use: the caller sets the style, shift, rotation and the two colours of
// GDE and copies its pattern into a bitmap of the picture's size.

#include <QDialog>

#include "text/render/Gradient.h"

class TFormGD : public QDialog {
    Q_OBJECT
public:
    explicit TFormGD(QWidget* parent = nullptr);

    // As designed: blue to the button face colour, arrow pointing down.
    TGR32_Gradient GDE;

    // Draws GDE's pattern stretched to width x height into dest.
    void CopyPattern(TBitmap32& dest, int width, int height);
};
