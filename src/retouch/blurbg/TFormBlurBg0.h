#pragma once

// The tilt-shift dialog: a sharp band set by sliders (centre, width, angle)
// over a blurred picture, redrawn 500 ms after a slider stops; the band shows
// as yellow guides. Apply renders at full size. A macro replay sets the
// sliders and applies without showing the dialog.

#include <QString>

#include "platform/gr32/TBitmap32.h"
#include "retouch/background/BgDialogFrame.h"
#include "retouch/blurbg/BlurBgOps.h"

class QCheckBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

class TFormBlurBg0 : public TBgDialogFrame {
    Q_OBJECT
public:
    // replaying: created by the macro player, without the stored settings.
    explicit TFormBlurBg0(QWidget* parent = nullptr, bool replaying = false);

    void Prepare(const TBitmap32& photo, QSize workingSize);

    QSlider* BorderBlurBar = nullptr;
    QSlider* BGBlurBar = nullptr;
    QSlider* FocusBar = nullptr;
    QSpinBox* FocusSEdit = nullptr;
    QSlider* AngleBar = nullptr;
    QSpinBox* AngleSedit = nullptr;
    QSlider* XBar = nullptr;
    QSpinBox* XSEdit = nullptr;
    QSlider* YBar = nullptr;
    QSpinBox* YSEdit = nullptr;
    QCheckBox* SatContrCB = nullptr;
    QCheckBox* AutomaticReTiltCB = nullptr;
    QPushButton* ApplayTiltsBtn = nullptr;
    QPushButton* DeselectBtn = nullptr;
    QTimer* BorderBlurTimer = nullptr;

    double RealSizeKoefX = 1.0;
    bool SavedWas = false;
    QString PhotoPath;
    TBitmap32* Result = nullptr;
    int Renders = 0;  // how many renders ran (tests)

    TTiltShiftParams CurrentParams() const;
    void SetParams(const TTiltShiftParams& p);
    // The band with its guides on the view (no render).
    void MakeSelection();
    bool SetBackground();
    void LetsSelectAndEffect();
    void DeselectBtnClick() override;
    void ButtonApplyClick();
    bool ButtonSaveClick();
    void LoadFromRegistry();
    void SaveToRegistry();
    const TBitmap32& Shown() const { return m_shown; }

protected:
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Show(const TBitmap32& picture);
    // The picture a little smaller than the view fits it.
    void FitShown();

    TBitmap32 m_full;
    TBitmap32 m_work;
    TBitmap32 m_shown;
    bool m_replaying = false;
};
