#pragma once

#include <QDialog>
#include <QTimer>

#include <vector>

#include "effects/colourmodule/ColourPresets.h"
#include "platform/gr32/TBitmap32.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The colour module's window ("Магия цвета"): temperature and tint, hue,
// saturation and vibrance, colour balance by tonal range and a three-point
// tone curve, with named presets. The preview works on a screen-sized copy;
// the caller applies Params() to the whole picture after OK.
class TColorMagicWindow : public QDialog {
    Q_OBJECT
public:
    // message: how the module reports to the user (the host's callback).
    TColorMagicWindow(QWidget* parent, const TBitmap32& picture, const QString& presetPath,
                      std::function<void(const QString&)> message);

    TColorMagicParams Params() const;
    void SetParams(const TColorMagicParams& p);
    const std::vector<TColourPreset>& Presets() const { return m_presets; }
    // The preview as shown (the reduced copy with the current settings).
    const TBitmap32& PreviewBitmap() const { return m_preview; }
    // The longest side of the preview copy until the window is laid out;
    // then the copy fits the preview area.
    static constexpr int kPreviewSide = 640;

    QComboBox* PresetBox = nullptr;
    QLineEdit* PresetName = nullptr;
    QPushButton* SavePresetButton = nullptr;
    QPushButton* DeletePresetButton = nullptr;
    QSlider* Temperature = nullptr;
    QSlider* Tint = nullptr;
    QSlider* Hue = nullptr;
    QSlider* Saturation = nullptr;
    QSlider* Vibrance = nullptr;
    QComboBox* BalanceRange = nullptr;  // shadows, midtones, highlights
    QSlider* BalanceRed = nullptr;
    QSlider* BalanceGreen = nullptr;
    QSlider* BalanceBlue = nullptr;
    QSlider* CurveShadows = nullptr;     // output at input 64
    QSlider* CurveMidtones = nullptr;    // output at input 128
    QSlider* CurveHighlights = nullptr;  // output at input 192
    QPushButton* ResetButton = nullptr;
    QLabel* Preview = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Slots named after control and event.
    void PresetBoxChange(int index);
    void SavePresetButtonClick();
    void DeletePresetButtonClick();
    void BalanceRangeChange(int index);
    void ResetButtonClick();
    // Runs the pending preview at once (tests; the timer does it otherwise).
    void UpdatePreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // m_small := the picture scaled down to fit room (never enlarged).
    void MakeWorkingCopy(QSize room);
    void SliderChange();
    void CurveSliderChange();
    void ShowBalanceRange();
    void ShowCurveSliders();
    void FillPresetBox(const QString& select);
    void SchedulePreview();

    TBitmap32 m_picture;  // the whole picture (its memory shared)
    TBitmap32 m_small;
    TBitmap32 m_preview;
    QString m_presetPath;
    std::function<void(const QString&)> m_message;
    std::vector<TColourPreset> m_presets;
    TColourBalance m_balance;
    TToneCurve m_curve;
    QTimer m_previewTimer;
    bool m_setting = false;
};
