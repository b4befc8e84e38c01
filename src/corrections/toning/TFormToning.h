#pragma once

// The toning dialog ("Тонирование"): a preset strip rendered from the photo,
// fine settings of colour, blend mode, saturation, contrast and strength, a
// live preview on a screen-sized copy, "Применить" at full size into the
// main view and "Сохранить в файл..." of a toned copy.

#include <QDialog>

#include <functional>

#include "corrections/toning/ToningOps.h"
#include "corrections/toning/ToningPresets.h"
#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;
class TImgView32;
class TSlimTrackBar;
class TZoomRule;

class TFormToning : public QDialog {
    Q_OBJECT
public:
    // photo: the main view's picture; read for the previews, replaced by
    // "Применить" (the caller commits the history step on mrOk).
    TFormToning(TBitmap32& photo, QWidget* owner = nullptr);
    ~TFormToning() override;

    // ---- settings -------------------------------------------------------
    TToningSettings Settings;
    TToningChoice Choice;
    bool Applayed = false;
    bool ProjectLoaded = false;
    bool ProjectLoadFailed = false;  // the library file is never written over then
    QString SavedFileName;
    DlgToning::TPresetManager PresetManager;

    // ---- controls -------------------------------------------------------
    TImgView32* IEN = nullptr;
    QLabel* ProgressPanel = nullptr;
    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    QToolButton* ScaleUpButton = nullptr;
    QLabel* ScaleLabel = nullptr;
    TSlimTrackBar* ScaleTrackBar = nullptr;
    QPushButton* BtnShowPreviewOnly2 = nullptr;
    QStackedWidget* PageCrtlSettings = nullptr;
    QListWidget* IENM0 = nullptr;
    QLabel* LblNoPresets = nullptr;
    QPushButton* BitBtnOtherSettings = nullptr;
    QSlider* TrackBarOpaque = nullptr;
    QSpinBox* SpinEditOpaque = nullptr;
    QComboBox* ComboBoxColorize = nullptr;
    QComboBox* ComboRender = nullptr;
    QSlider* TrackBarSaturation = nullptr;
    QSpinBox* SpinEditSaturation = nullptr;
    QSlider* TrackBarContrast = nullptr;
    QSpinBox* SpinEditContrast = nullptr;
    QCheckBox* CheckBoxContrastAuto = nullptr;
    QSlider* TrackBarOpaque2 = nullptr;
    QSpinBox* SpinEditOpaque2 = nullptr;
    QPushButton* BitBtnPresets = nullptr;
    QPushButton* BtnSavePreset = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QPushButton* ButtonSave = nullptr;
    QMenu* PopupMenuPresets = nullptr;
    QAction* DeletePresetMI = nullptr;
    QTimer* TimerShow = nullptr;
    QTimer* TimerToning = nullptr;
    QTimer* ResizeTimer = nullptr;

    // ---- runs -----------------------------------------------------------
    void MakeToning(TToningProcess process, int AddonParam = 0);
    void UpdateInterface(bool MakeToningAfterUpdate);
    void TimerShowTimer();
    void TimerToningTimer();
    void RestartTimerToning(TToningProcess process);

    // ---- presets ----------------------------------------------------------
    void CreatePresetProject();
    void ShowPresetsPriview();
    void ShowOncePresetPriview(int Idx);
    void PresetSave();
    bool SavePreset();
    bool BeforeDeletePreset(int idx, bool WithPopup, const QPoint& globalPos = {});
    void DeletePresetMIClick();
    void DeletePreset();
    void UpdateControls();
    int GetIdxImgByIdActivePreset(int IdActivePreset) const;
    int GetIdActivePresetByIdxImg(int IdxImg) const;
    int SelectedIndex() const;
    void SelectIndex(int idx);

    // ---- controls' handlers -------------------------------------------------
    void TrackBarOpaqueChange();
    void SpinEditOpaqueChange();
    void BitBtnOtherSettingsClick();
    void BitBtnPresetsClick();
    void TrackBarOpaque2Change();
    void ComboBoxColorizeChange();
    void ComboRenderChange();
    void TrackBarSaturationChange();
    void TrackBarContrastChange();
    void CheckBoxContrastAutoClick();
    void ButtonApplyClick();
    void ButtonSaveClick();
    void VideoLessonBntClick();
    // A thumbnail chosen by the mouse (with the right button also the
    // delete menu) or by an arrow key.
    void IENM0Choose(int idx, bool byMouse);
    void PresetLoad(int NewOpaque);
    void ShowPreviewOnly2(bool IgnoreShowProcess);
    void EndPreviewHold();
    bool ShowsUntoned() const { return m_showsUntoned; }

    // ---- zoom ---------------------------------------------------------------
    void FitenButton();
    // The shown picture's width over the photo's: below 1 while a reduced copy is shown.
    double ShownRatio() const;
    void Scale100ButtonClick();
    void ScaleStep(bool up);
    void WheelZoom(bool up);

    // The preview copy's screen size (tests set a small one).
    static QSize PreviewScreen;

    // Every way the dialog ends: the stored choice, the preset library and
    // the placement are written, then the dialog closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void RenderPreview(bool rebuildBase);
    void SetStrengthControls(int value);
    void UpdateCommandButtons();
    void FormClose();
    QString LibraryPath() const;

    TBitmap32& m_photo;
    TBitmap32 TempImg;    // the reduced photo, untouched
    TBitmap32 Layer0;     // the reduced photo after saturation and contrast
    TBitmap32 PresetImg;  // the photo at 96 pixels on its long side
    bool m_showsUntoned = false;
    bool m_holding = false;
    bool m_closed = false;
    void FitView();
    TZoomRule* m_zoom = nullptr;
    bool m_startSelectImage = false;
};

// The toning command: holds the picture under "Тонирование", shows the
// dialog and commits "Тонирование" when it was applied.
class TMainForm;
void ToningMIClick(TMainForm* mainForm);
// Answers the modal dialog instead of showing it (tests).
void SetToningShowHook(std::function<int(TFormToning*)> hook);
// Shows the dialog modally, or hands it to the hook.
int TFormToningShow(TFormToning* dlg);
