#pragma once

// The camera RAW development dialog ("Параметры RAW"): develops one RAW
// file through the decoder, shows the result, lets the user change white
// balance, gamma, exposure, black level, noise reduction and a quarter-turn
// rotation, develops again 500 ms after the last change, and on
// "Продолжить" leaves the full-size picture for the caller. It also works
// without being shown (batch, montage, print, navigator).

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

#include "document/raw/RawPresets.h"
#include "document/raw/RawSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class RawDecoder;
class TBitmap32;
class TImgView32;
class TSlimTrackBar;
class TZoomRule;
class TsVqSpinEdit;

enum class TRAWOpeningFor { rawofSimple, rawofPocket, rawofMontageCrop, rawofNavigator };

class TFormOpenRAW : public QDialog {
    Q_OBJECT
public:
    explicit TFormOpenRAW(QWidget* owner = nullptr);
    ~TFormOpenRAW() override;

    // ---- settings and state ------------------------------------------------
    TRawSettings S;
    TRawShotInfo Info;
    TRAWOpeningFor RAWOpening = TRAWOpeningFor::rawofSimple;
    bool FirstStartHalf = true;
    bool ReStartDefaultHalf = false;
    bool WheelZoom = false;
    bool libraw_inited = false;
    QString FileName;  // the open file, opened again by "По умолчанию"

    // Opens the file and develops it, or in preview mode only takes its
    // embedded thumbnail. A failure is shown ("Ошибка : ...") and answered
    // false; the picture stays as it was.
    bool OpenFile(const QString& AFileName, bool APreviewMode);
    // The last OpenFile ended because the user called the wait for the
    // decoder off (the wait notice's "Отмена"): nothing was said.
    bool WaitCancelled = false;
    // Develops the open file again with the current settings; nothing when
    // no file was opened. Raises on failure.
    // Develops with the interface's settings; false when the development
    // failed, its reason in failure (said to the user when failure is null).
    bool ApplyRAW(QString* failure = nullptr);
    // The developed picture (alpha 255).
    TBitmap32& Bitmap();
    // mrOk after "Продолжить" (the picture is then developed at full
    // size), mrCancel otherwise. Tests answer through the show hook.
    int ShowModal();
    using TShowHook = std::function<int(TFormOpenRAW*)>;
    static void SetShowHook(TShowHook hook);
    // True while a development runs (one at a time in the program).
    static bool Busy();
    // How many developments ran in this dialog, and whether the last was at
    // half size.
    int DevelopCount = 0;
    bool LastDevelopedHalf = false;

    // ---- presets ------------------------------------------------------------
    DlgOpenRAW::TPresetManager PresetManager;
    bool FProjectLoaded = false;
    bool FProjectLoadFailed = false;  // the library file is then never written over
    QString FProjectLoadError;        // why it could not be read
    void CreatePresetProject();
    // Once the window is on the screen: a library that could not be read is
    // set aside, named to the user, and an empty one takes its place.
    void SetDamagedLibraryAside();
    void SavePreset2();
    void FillPreset2(DlgOpenRAW::TPresetRecord& PresetRecord) const;
    void SetParamsFromPresetLoad2(const DlgOpenRAW::TPresetRecord& PresetRecord);
    static void CopyPreset2(const DlgOpenRAW::TPresetRecord* Src, DlgOpenRAW::TPresetRecord* Dst)
    {
        DlgOpenRAW::CopyPreset2(Src, Dst);
    }
    void PresetSave();
    void PresetDelBtnClick();
    void PresetSetCBChange();
    void LblSetDefualtClick();
    void UpdateControls();
    void TimerShowTimer();

    // ---- controls -----------------------------------------------------------
    TImgView32* Img32 = nullptr;
    QLabel* LblInfo = nullptr;
    QLabel* LblInfo2 = nullptr;
    QLabel* LblInfo3 = nullptr;
    QProgressBar* ProgressBarLoading = nullptr;
    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    QToolButton* ScaleUpButton = nullptr;
    TSlimTrackBar* ScaleTrackBar = nullptr;
    QLabel* ScaleLabel = nullptr;
    QLabel* PresetLbl = nullptr;
    QComboBox* PresetSetCB = nullptr;
    QToolButton* PresetSaveBtn = nullptr;
    QToolButton* PresetDelBtn = nullptr;
    QTabWidget* SettingPageCtrl = nullptr;
    QRadioButton* RadioButtonWhiteBalanceAutomatic = nullptr;
    QRadioButton* RadioButtonWhiteBalanceCamera = nullptr;
    QRadioButton* RadioButtonWhiteBalanceManual = nullptr;
    TSlimTrackBar* TrackBarWhiteBalanceRed = nullptr;
    TSlimTrackBar* TrackBarWhiteBalanceGreen = nullptr;
    TSlimTrackBar* TrackBarWhiteBalanceBlue = nullptr;
    TsVqSpinEdit* SpinEditRed = nullptr;
    TsVqSpinEdit* SpinEditGreen = nullptr;
    TsVqSpinEdit* SpinEditBlue = nullptr;
    TSlimTrackBar* TrackBarGamma = nullptr;
    TsVqSpinEdit* SpinEditGamma = nullptr;
    TSlimTrackBar* TrackbarExpoShift = nullptr;
    TsVqSpinEdit* SpinEditExpoShift = nullptr;
    TSlimTrackBar* TrackBarExpoPreserve = nullptr;
    TsVqSpinEdit* SpinEditExpoPreserve = nullptr;
    QPushButton* BtnRotateLeft = nullptr;
    QPushButton* BtnRotateRight = nullptr;
    QPushButton* LblSetDefualt = nullptr;
    QComboBox* CBFBDD = nullptr;
    TSlimTrackBar* TrackBarImpulseNoiseSuppressClean = nullptr;
    TSlimTrackBar* TrackBarImpulseNoiseSuppressColor = nullptr;
    TsVqSpinEdit* SpinEditImpulseNoiseSuppressClean = nullptr;
    TsVqSpinEdit* SpinEditImpulseNoiseSuppressColor = nullptr;
    TSlimTrackBar* TrackbarBlackCommon = nullptr;
    TsVqSpinEdit* SpinEditBlackCommon = nullptr;
    QCheckBox* CheckBoxHalfSize = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QCheckBox* CheckBoxForAll = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer* TimerRAW = nullptr;
    QTimer* TimerShow = nullptr;

    // ---- handlers -----------------------------------------------------------
    void RunRAW(bool ManualChange);
    void TimerRAWTimer();
    void ButtonOpenClick();
    void RotateBy(int quarterTurns);
    void WhiteBalanceRadioClick();
    void SetInterfaceOnly();
    void ScaleFitImg();
    // percent: the zoom of the photo, whatever the size it was developed at.
    void SetZoom(double percent);
    double PreviewPerPhoto() const;
    void ZoomStep(bool up);
    void OnProgress(unsigned stage);

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ConnectControls();
    void PairTrackBar(TSlimTrackBar* bar, TsVqSpinEdit* spin, std::function<void(int)> apply, bool manual = true);
    void ApplyParametersToInterface();
    void ApplyInterfaceToParameters();
    // Develops and shows the picture; false when it failed (the reason in
    // failure, or said here when failure is null) or was stopped. The picture
    // shown stays as it was.
    bool DrawImage(QString* failure = nullptr);
    bool Develop(QString& failure);
    void SetBlackSlider();
    void SelectPresetItem(int index);
    void FinishShown();
    void LoadPlacement();
    void FitView();

    std::unique_ptr<RawDecoder> m_decoder;
    bool m_changedWhileBusy = false;
    bool m_shownHalf = false;   // the view shows a half-size development
    double m_photoZoom = 100;   // the zoom of the photo the controls show
    // A step of the development was called off on the wait notice.
    bool m_waitCancelled = false;
    // Read by the thread that waits for the decoder too.
    std::atomic<bool> m_continuePending{false};
    bool m_continueRun = false;
    bool m_closing = false;
    std::atomic<int> m_pendingDone{-1};
    bool m_finished = false;
    int m_zoomStepBusy = 0;
    TZoomRule* m_zoom = nullptr;
};

// The dialog callers are working with, or nullptr.
extern TFormOpenRAW* FormOpenRAW;
