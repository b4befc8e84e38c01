#pragma once

// The zoom table every zoom bar is held to, against the scale its view
// really draws the photo at.

#include <functional>

class QAbstractButton;
class QAbstractSlider;
class QLabel;
class QWidget;

namespace qvtest {

struct ZoomBarParts {
    QAbstractButton* fit = nullptr;
    QAbstractButton* scale100 = nullptr;
    QLabel* label = nullptr;
    QAbstractButton* down = nullptr;
    QAbstractSlider* bar = nullptr;
    QAbstractButton* up = nullptr;
    // The photo's scale on the screen in percent, taken from the view: the
    // width it draws the photo at over the photo's own.
    std::function<double()> measured;
    // The widget that takes the view's wheel turns.
    QWidget* wheel = nullptr;
};

// Fit, "−" and "+" from the fit, "100%", "+" and "−" from 100 %, a wheel
// turn each way followed by "+", and a move of the slider: each press moves
// one step from the scale the view showed, and after each the label, the
// slider, the two buttons and the slider's accessible value agree with the
// scale measured.
void CheckZoomTable(const ZoomBarParts& z);

}  // namespace qvtest
