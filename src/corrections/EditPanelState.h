#pragma once

#include <QObject>
#include <QString>

#include "corrections/ops/ToneOps.h"

class QLabel;

// What the edit panel keeps between its handlers: the open page and the
// values of the preview on show. OK commits that preview, and the macro
// recorder stores these values, so a replay makes the picture the user saw
// (a slider moved after the last preview has not reached the picture yet).
class TEditPanelState : public QObject {
public:
    using QObject::QObject;
    int page = -1;  // -1 while the panel is closed
    TBrightnessContrastParams brightness;
    TColorBalanceParams balance;
    THueSatLightParams hue;
    int angle = 0;
    QLabel* header = nullptr;
    // The straightening angle as text, as the dialog measured it or a macro gave it.
    QString ugl;

    void ClearPreview()
    {
        brightness = {};
        balance = {};
        hue = {};
        angle = 0;
    }
};
