#pragma once

#include <QDialog>

#include "corrections/lighting/ShadowsHighlights.h"
#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TSlimTrackBar;

// "Коррекция освещения": six sliders and six presets previewed on a copy
// whose long side is 600 pixels. The dialog never touches the picture; the
// command applies `token` on OK.
class TSveMod : public QDialog {
    Q_OBJECT
public:
    explicit TSveMod(QWidget* parent = nullptr);

    // The settings last built from the sliders; the command and a macro
    // replay read them.
    TParams token;

    // Takes a fresh preview copy of the picture and selects preset 0. Run
    // when the dialog is opened (not on every activation, so coming back
    // from another window keeps the user's settings).
    void InFormAcrivate(const TBitmap32& picture);
    // Sets the sliders and the contrast box from preset `index` and previews.
    void ColorPresChange();
    // Builds `token` from the sliders and previews it.
    void Button1Click();
    void btnCurvesResetAllChannelsClick();
    bool AdContrastChecked() const;
    void SetAdContrast(bool checked);

    // The preset table: gHA, gSA, gCI, gHS, gRR, gCR, AdContrast.
    struct TPreset {
        int gHA, gSA, gCI, gHS, gRR, gCR;
        bool adContrast;
    };
    static const TPreset kPresets[6];

    QLabel* ImgMain = nullptr;
    TSlimTrackBar* gSA = nullptr;
    TSlimTrackBar* gHA = nullptr;
    TSlimTrackBar* gCI = nullptr;
    TSlimTrackBar* gHS = nullptr;
    TSlimTrackBar* gRR = nullptr;
    TSlimTrackBar* gCR = nullptr;
    QComboBox* ColorPres = nullptr;
    QCheckBox* AdContrast = nullptr;
    QPushButton* btnCurvesResetAllChannels = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;

    const TBitmap32& Preview() const { return m_preview; }

private:
    TBitmap32 m_work;
    TBitmap32 m_preview;
};
