#pragma once

#include <QString>

#include "corrections/ops/ToneOps.h"
#include "platform/gr32/TBitmap32.h"

class QLabel;
class TOperationValues;
enum class TMacroOperationId : int;

// What the edit panel keeps between its handlers: the open page and the
// values of the preview on show. OK commits that preview, and the macro
// recorder stores these values, so a replay makes the picture the user saw
// (a slider moved after the last preview has not reached the picture yet).
struct TEditPanelState {
    int page = -1;  // -1 while the panel is closed
    TBrightnessContrastParams brightness;
    TColorBalanceParams balance;
    THueSatLightParams hue;
    int angle = 0;
    bool angleAutoCrop = false;  // the automatic crop was on for that preview
    // A large picture is previewed on a copy the size of the screen; the
    // view's scale from before that preview comes back afterwards.
    bool reducedPreview = false;
    double viewScaleBefore = 1.0;
    TBitmap32 reducedBase;  // the base copy at screen size, made once per preview run
    QLabel* header = nullptr;
    // The straightening angle as text, as the dialog measured it or a macro gave it.
    QString ugl;

    // Forgets the screen-sized copy: it shows a picture that is gone once
    // the picture changes or the panel closes.
    void DropReducedCopy()
    {
        reducedPreview = false;
        reducedBase.Delete();
    }

    void ClearPreview()
    {
        brightness = {};
        balance = {};
        hue = {};
        angle = 0;
    }
};

// The operation a page of the panel commits, and the values of its preview
// on show, by the parameter names of the operation table.
TMacroOperationId EditPageOperation(int page);
TOperationValues EditPageValues(const TEditPanelState& state, int page);
