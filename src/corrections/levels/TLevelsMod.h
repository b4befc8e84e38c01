#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "corrections/levels/GimpColorBar.h"
#include "corrections/levels/GimpHistogram.h"
#include "corrections/levels/LevelsOps.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TBitmapCanvas;

// The Levels dialog: per channel the black, grey and white input points and
// the black and white output points, with the histogram of the picture.
// It holds the settings only; the command shows and commits the picture.
class TLevelsMod : public QDialog {
public:
    explicit TLevelsMod(QWidget* parent = nullptr);
    ~TLevelsMod() override;

    // Prepares a fresh tool for the picture: default levels in every channel,
    // the histogram of this picture, channel 0.
    void InFormShow(const TBitmap32& picture);
    // Releases the tool and lets go of the picture.
    void InFormClose();

    const TLevels& Levels() const { return m_levels; }
    // Called with the settings whenever the picture should follow them
    // (only while Preview is checked).
    std::function<void(const TLevels&)> OnPreview;

    // Refresh bits: 1 low input, 2 gamma, 4 high input, 8 low output,
    // 16 high output up-downs; 32 input ramp, 64 output ramp, 128 input
    // markers, 256 output markers; 4095 everything.
    void levels_update(int a_update);
    void ExecuteGimpLevels();
    void ChangeLevelsChannelByIndex(int index);
    void ResetChannel();
    void ResetLevelsTool();
    void btnAutoAdjustmentClick();
    void chckbxPreviewClick();
    // The positions of a channel, as the macro stores them.
    void SetChannelUpDowns(int channel, const TLevelsChannelPositions& p);
    // A marker drag on a bar, in bar pixels.
    void InputBarMouse(int kind, int x);   // 0 down, 1 move, 2 up
    void OutputBarMouse(int kind, int x);

    QComboBox* cmbbxChannel = nullptr;
    QPushButton* btnResetChannel = nullptr;
    TBitmapCanvas* imgHistogram = nullptr;
    TBitmapCanvas* imgInputBar = nullptr;
    TBitmapCanvas* imgOutputBar = nullptr;
    QSpinBox* updwnLevelsLowInput = nullptr;
    QLineEdit* edtLevelsGamma = nullptr;
    QSpinBox* updwnLevelsGamma = nullptr;
    QSpinBox* updwnLevelsHighInput = nullptr;
    QSpinBox* updwnLevelsLowOutput = nullptr;
    QSpinBox* updwnLevelsHighOutput = nullptr;
    QPushButton* btnResetLevelsTool = nullptr;
    QPushButton* btnAutoAdjustment = nullptr;
    QCheckBox* chckbxPreview = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;

private:
    // A marker bar's mouse: markers firstMarker..lastMarker move on it; a drag
    // redraws the parts in dragUpdate, the release applies the levels.
    void BarMouse(int kind, int x, TBitmapCanvas* bar, int firstMarker, int lastMarker, int dragUpdate);
    void UpDownChanged();
    void GammaChanged();
    void DrawHistogram();

    bool m_toolReady = false;
    bool f_CanChange = true;
    bool f_Drawing = false;
    int m_channel = 0;
    int m_activeSlider = -1;
    TLevels m_levels;
    TGimpHistogram32 m_histogram;
    TGimpColorBar32 m_colorBar;
    TBitmap32 f_InputColorBarBmp;
    TBitmap32 f_OutputColorBarBmp;
};
