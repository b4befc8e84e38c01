#pragma once

// The photo montage window ("Фотомонтаж"): the main photo and further
// pictures as layers over it, moved, sized, turned, made transparent,
// blended, duplicated, deleted and reordered on screen-sized work copies
// with an undo history of the window's own. "Применить" renders the montage
// at the full size of its sources for the main window; "Сохранить в
// файл..." renders it the same way into a file and goes on editing.

#include <QDialog>
#include <QPoint>

#include <functional>
#include <memory>

#include "compositions/montage/MontageModel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;
class TMainForm;
class TMontageView;
class TZoomBar;

enum class TRotateType { rtHand, rtBar };

struct TMovedLayerInfo {
    QPointF Pos;
    int LayerIdx = -1;
    bool Down = false;
    bool Moved = false;
};

class TFormMontage : public QDialog {
    Q_OBJECT
public:
    // mainForm may be null (a window on its own); screen: the size the work
    // copies are made for (empty: this screen's).
    explicit TFormMontage(TMainForm* mainForm, QSize screen = {}, QString workFolder = {});
    ~TFormMontage() override;

    TMontageModel& Model() { return *m_model; }
    // The photo's scale on the canvas: the shown width of its layer over the
    // photo's width (1 without the photo on the canvas). The zoom label
    // gives the photo's scale on the screen through it.
    double PhotoShare() const;
    TMontageView* IEN = nullptr;

    // The path the save dialog starts from (the main window's first status
    // panel), and where Apply puts the rendered montage.
    QString PhotoPath;
    TBitmap32* Result = nullptr;
    bool SavedWas = false;
    int ClipArtSelCat = 0;

    // Controls that carry behaviour.
    QPushButton* ButtonAddLayer1 = nullptr;
    QPushButton* ButtonAddLayer2 = nullptr;
    QMenu* OpenPopupMenu = nullptr;
    QAction* DialogMI = nullptr;
    QAction* BackGrMI = nullptr;
    QAction* ClipartMI = nullptr;
    QAction* TekstureMI = nullptr;
    QAction* MainFormMI = nullptr;
    QListWidget* LBlLayersList = nullptr;
    QToolButton* SBUndo = nullptr;
    QToolButton* SBRedo = nullptr;
    QToolButton* BtnCopy = nullptr;
    QToolButton* BtnDel = nullptr;
    QToolButton* BtnUp = nullptr;
    QToolButton* BtnDown = nullptr;
    QToolButton* BtnCrop = nullptr;
    QToolButton* BtnMask = nullptr;
    QMenu* LayerPopupMenu = nullptr;
    QAction* BringItem1 = nullptr;
    QAction* SendToBackItem1 = nullptr;
    QAction* IndexUpItem1 = nullptr;
    QAction* IndexDownItem1 = nullptr;
    QAction* DublicateItem = nullptr;
    QAction* DeleteItem1 = nullptr;
    QWidget* PanelRender = nullptr;
    QWidget* PanelRotate = nullptr;
    QWidget* PanelTransparency = nullptr;
    QComboBox* ComboRender = nullptr;
    QSlider* TrackBarTransparency = nullptr;
    QSpinBox* SpinEditTransparency = nullptr;
    QSlider* TrackBarAngle = nullptr;
    QSpinBox* SpinEditAngle = nullptr;
    QLabel* LblAngle = nullptr;
    TZoomBar* ZoomBar = nullptr;
    QLabel* ProgressPanel = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QTimer* TimerTransparency = nullptr;
    QTimer* TimerRotate = nullptr;
    QTimer* ResizeFormTimer = nullptr;

    // The blend operation of each item of ComboRender.
    static const int MassRenderAct[9];
    static QString RenderItemText(int item);
    // The open dialog's filter: all 44 picture extensions, then one entry per kind.
    static QString OpenFilter();
    // The save dialog's filter (seven formats; index 1 is PNG).
    static QString SaveFilter();

    // The cut-out and mask dialogs of the layers, when they are there; the
    // buttons stay disabled without them.
    std::shared_ptr<TLayerCutOut> CutOutDialog;
    std::shared_ptr<TLayerMaskDialog> MaskDialog;

    // Handlers.
    bool AddLayer(const QString& fileName, TAddFileLocation origin);
    void DialogMIClick(int tag);
    void BtnDownClick(int tag);
    void BtnCopyClick();
    void BtnDelClick();
    void BtnCropClick();
    void BtnMaskClick();
    void SBUndoClick();
    void SBRedoClick();
    void ComboRenderChange();
    void TimerTransparencyTimer();
    void TimerRotateTimer();
    void LBlLayersListClick();
    void RefreshControls();
    void RefreshUndos();
    void RefreshLayerViewer();
    void ButtonApplyClick();
    bool ButtonSaveClick();
    void VideoLessonBntClick();
    // The view's current layer (-1 none) and the list's matching item.
    int CurrentLayer() const;
    void SetCurrentLayer(int layer);
    // The layer shown by list item k (topmost first).
    int LayerOfItem(int item) const;

    bool CanSaveHistory = true;
    TRotateType RotateType = TRotateType::rtHand;
    TMovedLayerInfo MovedLayerInfo;

    // The video lesson's page under the maker's site address.
    static QString VideoLessonPage() { return QStringLiteral("photomontage-video.php"); }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    void BuildControls();
    void LoadFromRegistry();
    void SaveToRegistry();
    void ShowProgress(const QString& what);
    void HideProgress();
    void ReportError(const QString& text);
    bool WarnMissingSources();
    void IENLayerPressed(int layer, QPointF point);
    void IENLayerReleased(int layer, QPointF point, bool moved);
    void IENRightReleased(int layer, QPoint globalPos);
    void ChangedView();

    TMainForm* m_mainForm = nullptr;
    std::unique_ptr<TMontageModel> m_model;
    QString m_lastSaveExt;
    bool m_quiet = false;  // controls set from code: no change handling
    bool m_placementLoaded = false;
};

// Tests work the window through this hook instead of its modal loop; it
// returns the window's result.
std::function<int(TFormMontage&)>& MontageDialogShowHook();
// The montage command of the main window.
void PhotomontageBtnClick(TMainForm* form);
void AttachMontage(TMainForm* form);
