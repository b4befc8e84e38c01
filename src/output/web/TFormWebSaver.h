#pragma once

// "Сохранить для Интернет": the photo as it is and as it will be saved for
// the web, the output size, sharpening and JPEG compression (a quality set
// by hand or a file size to reach), and the save of exactly the encoding
// whose size is shown.

#include <QByteArray>
#include <QDialog>

#include <memory>

#include "output/web/WebOptimize.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;
class TImgView32;
class TZoomBar;

class TFormWebSaver : public QDialog {
    Q_OBJECT
public:
    explicit TFormWebSaver(QWidget* parent = nullptr);
    ~TFormWebSaver() override;

    // The flattened photo; both pages show it until the first pass.
    void SetPicture(const TBitmap32& picture);
    // The name the save dialog proposes (its extension becomes ".jpg").
    QString SaveFileName;
    // Replaces the JPEG encoder (tests).
    TWebEncoder Encoder = DefaultWebEncoder();

    // Placement from the registry, before the window is shown.
    void LoadFormFromRegistry();
    // (Re)starts the window for a picture of this size, with the saved
    // settings or the defaults.
    void SetStartParametrs(int mainWidth, int mainHeight, bool loadParamsFromRegistry);
    // The debounced optimisation pass.
    void StartWebOptimize();
    void UpdateFileInfo(bool rewriteTarget);

    // Controls.
    QGroupBox* GroupBoxSizes = nullptr;
    QSpinBox* SpinEditPxWidth = nullptr;
    QSpinBox* SpinEditPxHeight = nullptr;
    QSpinBox* SpinEditPercent = nullptr;
    QWidget* PanelAlgorithm = nullptr;
    QComboBox* ComboBoxAlgorithm = nullptr;
    QComboBox* ComboBoxSizePreset = nullptr;
    QComboBox* ComboBoxSharp = nullptr;
    QRadioButton* RBSettingsManual = nullptr;
    QRadioButton* RBSettingsLimitSizes = nullptr;
    QWidget* PanelManual = nullptr;
    QWidget* PanelSizes = nullptr;
    QSlider* SlimTrackBarQuality = nullptr;
    QSpinBox* SpinEditQuality = nullptr;
    QWidget* PanelManualSmooth = nullptr;
    QSlider* SlimTrackBarManualSmooth = nullptr;
    QSpinBox* SpinEditManualSmooth = nullptr;
    QSpinBox* SpinEditSizesKb = nullptr;
    QGroupBox* GroupBoxInfo = nullptr;
    QLabel* LblSizeInfoValue = nullptr;
    QLabel* LblColorDepthValue = nullptr;
    QLabel* LblQualityValue = nullptr;
    QLabel* LblDimensionsValue = nullptr;
    QCheckBox* CheckBoxCloseAfterSave = nullptr;
    QPushButton* DeselectBtn = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonVideo = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTabWidget* PageControlImages = nullptr;
    TImgView32* OriginalImg = nullptr;
    TImgView32* OptimizeImg = nullptr;
    QLabel* ProgressPanel = nullptr;
    TZoomBar* ZoomPanelOptim = nullptr;
    QWidget* PanelInterval = nullptr;
    QSpinBox* sVqSpinEditInterval = nullptr;
    QPushButton* sButtonInterval = nullptr;
    QTimer* TimerShow = nullptr;
    QTimer* TimerWebSaver = nullptr;

    // State.
    bool ManualSettings() const { return FManualSettings; }
    int Quality() const { return FQuality; }
    int SizesKb() const { return FSizesKb; }
    int PxWidth() const { return FPxWidth; }
    int PxHeight() const { return FPxHeight; }
    int Percent() const { return FPercent; }
    TSharp Sharp() const { return FSharp; }
    TSizePreset SizePreset() const { return FSizePreset; }
    int OptimizedQuality() const { return FOptimizedQuality; }
    int FullQuality() const { return m_fullQuality; }
    // The encoding a save writes (empty before the first pass or after a failure).
    const QByteArray& Result() const { return m_result; }
    // Encodings made since the window opened.
    int Encodings() const { return m_encodings; }
    bool FirstSizeOptimize = true;
    int ActiveIntervalTimer = 1000;

    void ButtonSaveClick();
    void DeselectBtnClick();
    void SizePresetChangeValue(TSizePreset preset);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    void BuildControls();
    void Connect();
    void TimerShowTimer();
    void TimerWebSaverTimer();
    void RunOptimizer();
    void LoadFromRegistry();
    void SetDefualtParams();
    void SaveToRegistry();
    void ApplySizes(const TWebSizes& s);
    void SizePresetChangNow();
    void SpinEditPxWidthChange();
    void SpinEditPxHeightChange();
    void SpinEditPercentChange();
    void RBSettingsManualClick();
    void ShowModePanels();
    void SetQualityControls(int quality);
    void FitView(TImgView32* view);
    void FollowView(TImgView32* from);
    TImgView32* ActiveView() const;
    void ButtonVideoClick();
    void ShowFailure(const QString& reason);
    void ReportError(const std::exception& e);

    std::unique_ptr<TSizedElManager> m_cache;
    TWebPassState m_pass;
    QByteArray m_result;
    int m_resultQuality = 100;
    int m_fullQuality = 0;
    int m_encodings = 0;
    bool m_muted = false;      // set-up writes controls: no pass starts
    bool m_following = false;  // one view is copying the other's zoom and scroll
    bool m_needFit = true;
    bool m_shown = false;

    int FOriginalWidth = 0, FOriginalHeight = 0;
    int FPxWidth = 1, FPxHeight = 1, FPercent = 100;
    int FManualSmooth = 0, FSizesSmooth = 0, FAlgorithm = 0;
    TSharp FSharp = TSharp::shNone;
    bool FManualSettings = true;
    int FQuality = 80;
    int FSizesKb = 1;
    TSizePreset FSizePreset = TSizePreset::spreOptimal;
    int FOptimizedQuality = 0;
    double koefSize = 1.0;
};
