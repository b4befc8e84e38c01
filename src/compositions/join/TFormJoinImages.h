#pragma once

// The join wizard ("Соединение фотографий"): page 0 chooses two to four
// photos, page 1 the way they are joined (in a row or a column, or two by
// two filling or fitting), page 2 the margins, the spacing, the background
// colour and the soft join. Nothing reaches the main picture before the
// finish step; "Отмена" leaves the picture and the stored settings alone.
//
// The window only shows and reads its controls: the photos, their layers,
// the layout and the previews are the layer manager's
// (ImageLayerManager.h), the arithmetic JoinGeometry.h's.

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>

#include "compositions/join/ImageLayerManager.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QWidget;
class TImgView32;
class TThumbnailGrid;
class TJoinPreviewLabel;
class TRegistry;

enum class TActivePageChange { actpNone, actpBack, actpNext };

class TFormJoinImages : public QDialog {
    Q_OBJECT
public:
    explicit TFormJoinImages(QWidget* parent = nullptr);
    ~TFormJoinImages() override;

    static const QString kFormName;  // "FormJoinImages", the settings' prefix

    TImageLayerManager& Manager() { return *m_manager; }

    // ---- Controls that carry behaviour ----
    QStackedWidget* WizardPages = nullptr;
    QWidget* TabSheetSelectImg = nullptr;
    QWidget* TabSheetLayers = nullptr;
    QWidget* TabSheetBorders = nullptr;
    TThumbnailGrid* IENM = nullptr;
    QWidget* PanelAddOneLayer = nullptr;
    QPushButton* BitBtnAddOneLayer = nullptr;
    QPushButton* BtnAddImage = nullptr;
    QPushButton* BtnDelImage = nullptr;
    QPushButton* BtnUpImage = nullptr;
    QPushButton* BtnDownImage = nullptr;
    QPushButton* BtnClearImage = nullptr;
    QWidget* MainPanel = nullptr;
    TImgView32* ImgView = nullptr;
    QWidget* PanelOneLine = nullptr;
    QRadioButton* RBPreviewHoriz = nullptr;
    QRadioButton* RBPreviewVert = nullptr;
    TJoinPreviewLabel* ImgViewPreviewHoriz = nullptr;
    TJoinPreviewLabel* ImgViewPreviewVert = nullptr;
    QWidget* PanelSquare = nullptr;
    QRadioButton* RBPreviewCrop = nullptr;
    QRadioButton* RbPreviewFit = nullptr;
    TJoinPreviewLabel* ImgViewPreviewCrop = nullptr;
    TJoinPreviewLabel* ImgViewPreviewFit = nullptr;
    QPushButton* MixButton = nullptr;
    QSpinBox* FieldTop = nullptr;
    QSpinBox* FieldBottom = nullptr;
    QSpinBox* FieldLeft = nullptr;
    QSpinBox* FieldRight = nullptr;
    QSpinBox* FieldOffsetAll = nullptr;
    QLabel* LabelOffsetAll = nullptr;
    QLabel* SCol = nullptr;
    QCheckBox* OffsetSoftUse = nullptr;
    QSpinBox* FieldOffsetSoftAll = nullptr;
    QLabel* LabelOffsetSoftAll = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* TimerAddFieldsAndOffsets = nullptr;
    QTimer* TimerMask = nullptr;

    // ---- State ----
    int AcivePageNum() const { return m_page; }
    static constexpr int FinishedPageNum = 2;
    bool ChangedParams = true;
    QColor BackgroundColor() const { return m_background; }

    // The margins and spacing in pixels of the page, and the soft join in
    // percent; each reads its field, clamps it and writes the clamped value back.
    double AddTop();
    double AddBottom();
    double AddLeft();
    double AddRight();
    double AddOffsetV();
    double AddOffsetH();
    int AddSoftOffsetV();
    int AddSoftOffsetH();
    TJoinFields CurrentFields();

    // ---- Handlers ----
    void BtnAddImageClick();
    void BtnDelImageClick();
    void BtnClearImageClick();
    void BtnUpImageClick();
    void BtnDownImageClick();
    void CompositionClick(QRadioButton* clicked);
    void MixButtonClick();
    void TimerAddFieldsAndOffsetsTimer();
    void TimerMaskTimer();
    void OffsetSoftUseClick();
    void SColMouseUp();
    void NextButtonClick() { ChangeActivePage(TActivePageChange::actpNext); }
    void BackButtonClick() { ChangeActivePage(TActivePageChange::actpBack); }
    void VideoLessonBntClick();
    void ChangeActivePage(TActivePageChange change);
    void UpdateButtons();
    void UpdateControls();
    void ScaleFitImg();
    // The thumbnails again from the manager's photo list.
    void UpdatePreviews();

    // The settings under "FormJoinImages..." of the program key: read when
    // the window is made, written only by the finish.
    void LoadJoinSettings();
    void SaveJoinSettings();

    // ---- Seams of the finish and the soft join ----
    // The finish step (page 2's "Завершить"): true when the joined picture
    // was made; the window then stores its settings and closes with OK.
    // Without it the window closes with OK and nothing is made.
    std::function<bool(TFormJoinImages&)> OnFinish;
    // The soft join's masks put on and taken off the layers.
    std::function<void(TFormJoinImages&)> ApplySoftMasks;
    std::function<void(TFormJoinImages&)> RemoveSoftMasks;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectControls();
    QWidget* BuildSelectPage();
    QWidget* BuildLayersPage();
    QWidget* BuildBordersPage();
    bool AskYesNo(const QString& first, const QString& second);
    void AddImages();
    void DelImages(bool onlySelected);
    void MoveImage(int delta);
    bool IncActivePage();
    bool DecActivePage();
    void SyncChoiceFromRadios();
    void SyncRadiosFromChoice();
    void ShowPreviews();
    void SetBackground(const QColor& c);
    void PlaceMainPanel(QWidget* page);
    double FieldValue(QSpinBox* box, int lo, int hi);

    std::unique_ptr<TImageLayerManager> m_manager;
    int m_page = 0;
    QColor m_background = Qt::white;
    QWidget* m_listArea = nullptr;  // IENM's viewport
    QWidget* m_layersSlot = nullptr;   // where MainPanel sits on page 1
    QWidget* m_bordersSlot = nullptr;  // and on page 2
};
