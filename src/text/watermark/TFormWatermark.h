#pragma once

// The watermark window "Водяной знак": a first page with the four kinds,
// and one page per kind built inside the window (so far the tiled text;
// the two picture pages come with their own lists and stay disabled). The
// pages work on a working copy of the photo, reduced for a large photo;
// applying rebuilds the watermark at full size into the page's view, which
// the command then commits. Macro replay drives the same window unshown.

#include <QColor>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"
#include "text/watermark/WatermarkOps.h"
#include "text/watermark/WatermarkPictureOps.h"

class QAction;
class QComboBox;
class QDrag;
class QFontComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TImgView32;
class TMainForm;
class TSlimTrackBar;
class TImageLayer;
class TTextLayer;
class TVqRubberbandLayer;
class TsVqSpinEdit;

// The form's name: the registry values are "FormWatermark" + group + name.
inline constexpr char kFormWatermarkName[] = "FormWatermark";

// The 44 picture extensions of the open dialog's filter.
QString WatermarkOpenFilter();

// The "TextSq" registry group: read into params (missing values keep the
// defaults; the text becomes "Новый текст" whenever the key opens), false
// when the key could not be opened.
bool LoadTextSqSettings(TTiledTextParams& params);
// The "ImgSq" registry group (false when the key could not be opened) and
// its save on apply, the picture used included.
bool LoadImgSqSettings(TTiledImageParams& p, QString& lastDialogueFN);
void SaveImgSqSettings(const TTiledImageParams& p, const QString& lastDialogueFN);
void SaveTextSqSettings(const TTiledTextParams& params);
// The "ImgOnce" group, written when the pictures page is applied: the
// selected picture's opacity and angle and the open dialog's last folder.
void SaveImgOnceSettings(int opacity, int angle, const QString& lastDialogueFN);

class TFormWatermark : public QDialog {
    Q_OBJECT
public:
    // mainForm gives the photo; parent is the window's owner (none for a replay).
    TFormWatermark(TMainForm* mainForm, QWidget* parent);
    ~TFormWatermark() override;

    // ---- Frame -----------------------------------------------------------------------
    QStackedWidget* WizardPages = nullptr;
    QWidget* TabSheetSelectMark = nullptr;  // page 0
    QWidget* TabSheetTxtSquare = nullptr;   // page 1
    QWidget* TabSheetImgSquare = nullptr;   // page 2
    QWidget* TabSheetImgOnce = nullptr;     // page 3
    QPushButton* BtnTextOne = nullptr;      // Tag 1
    QPushButton* BtnTextSquare = nullptr;   // Tag 2
    QPushButton* BtnImgOne = nullptr;       // Tag 3
    QPushButton* BtnImgSquare = nullptr;    // Tag 4
    QLabel* ImageWTM[4] = {};               // the previews of Tags 1..4
    QLabel* LblWTMZeroStepBig = nullptr;
    QLabel* LblWTMZeroStepLittle = nullptr;
    QWidget* PnlZeroStep = nullptr;
    QWidget* PnlBntZeroIn = nullptr;
    QWidget* PnlImgZeroStep = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QLabel* ProgressPanel = nullptr;
    TImgView32* ImgView = nullptr;     // tiled text
    TImgView32* ImgViewImg = nullptr;  // tiled picture
    TImgView32* ImgViewOne = nullptr;  // pictures on the photo
    // The open dialog's filter, set at creation.
    QString ODFilter;

    // ---- Tiled text page -------------------------------------------------------------
    QLineEdit* Txt = nullptr;
    QFontComboBox* Fontos = nullptr;
    QComboBox* FoSize = nullptr;
    QToolButton* BoldButton = nullptr;
    QToolButton* ItBut = nullptr;
    QPushButton* FoColo = nullptr;
    TSlimTrackBar* TrackBarDensity = nullptr;
    TsVqSpinEdit* EditDensityTxtSq = nullptr;
    TSlimTrackBar* LayerOpacity = nullptr;
    TsVqSpinEdit* EditOpacityTxtSq = nullptr;
    TSlimTrackBar* GaugeBarTextAngle = nullptr;
    TsVqSpinEdit* EditAngle = nullptr;
    QPushButton* BtnLeft90TxtSq = nullptr;
    QPushButton* BtnRight90TxtSq = nullptr;
    QTimer TimerText;      // 500 ms after the last text change
    QTimer TimerAngelImg;  // the rotation, 10 ms once a tiled page is built
    // The colour dialog's colour (QovCD).
    QColor QovCDColor = QColor(255, 255, 255);

    // ---- Clip lists (both picture pages) -----------------------------------------------
    QListWidget* ClipartList = nullptr;       // pictures on the photo
    QListWidget* ClipartListImgSq = nullptr;  // tiled picture
    QPushButton* AddClipArtButton = nullptr;
    QPushButton* AddClipArtButtonImgSq = nullptr;
    QMenu* ClipListPopup = nullptr;
    QMenu* ClipListPopupImgSq = nullptr;
    QAction* AddClipMI = nullptr;
    QAction* DelClipMI = nullptr;
    QAction* AddClipImgSqMI = nullptr;
    QAction* DelClipImgSqMI = nullptr;
    // The open dialog's file name (OD) and the folder it opened last.
    QString ODFileName;
    QString LastDialogueFN;
    // The folders the lists read (the program's by default; tests set them).
    QString UserClipsDir, DefaultClipsDir;
    void FillClipArts(QListWidget* list);
    void ClipartListDblClick(QListWidget* list);
    void AddClipFromList(QListWidget* list);
    void AddClipToList(QListWidget* list);
    bool AddClipToListByFileName(QListWidget* list, const QString& fileName, bool dontAdd);
    void DelClipFromList(QListWidget* list);
    void ClipListPopupPopup(QListWidget* list);
    // The file of a list's cell (empty for the add cell).
    QString ClipFileAt(QListWidget* list, int index) const;
    // The drop of a dragged thumbnail at a point of the page's view, held
    // at grab inside the thumbnail.
    void ClipDropped(QListWidget* list, const QPoint& viewPos, const QPoint& grab);
    // Tests run a thumbnail's drag here instead of the platform's drag loop
    // (they deliver the drop to the view themselves).
    static std::function<void(QDrag&)>& ClipDragHook();

    // ---- Tiled picture page ----------------------------------------------------------
    TSlimTrackBar* TrackBarSizeImg = nullptr;
    TsVqSpinEdit* EditSizeImg = nullptr;
    TSlimTrackBar* TrackBarDensityImg = nullptr;
    TsVqSpinEdit* EditDensityImg = nullptr;
    TSlimTrackBar* LayerOpacityImgSq = nullptr;
    TsVqSpinEdit* EditOpacityImgSq = nullptr;
    TSlimTrackBar* TrackBarAngleImgSq = nullptr;
    TsVqSpinEdit* EditAngleImgSq = nullptr;
    QPushButton* BtnLeft90ImgSq = nullptr;
    QPushButton* BtnRight90ImgSq = nullptr;
    QPushButton* OpenPhotoSB = nullptr;
    QTimer TimerSizeImg, TimerDensityImg;
    QString FileNameImg;
    TBitmap32 SrcBtm;  // the picture as loaded
    int WaterMarkBtmSize = 4, DensityImg = 4;
    bool ImgSqBuilt = false;  // the grid exists
    bool LoadImageFromDialog(const QString& fileName);
    bool OpenImageDialog();
    void LoadWatermakrImgBitmap(const QString& fileName);
    void RebuildImgSqPreview();
    void SetVisibleImgSqComponents(bool on);
    TTiledImageParams ImgSqParams() const;
    void SetImgSqControls(const TTiledImageParams& p);

    // ---- Pictures on the photo page --------------------------------------------------
    TSlimTrackBar* LayerOpacityImgOnce = nullptr;
    TsVqSpinEdit* EditOpacityImgOnce = nullptr;
    TSlimTrackBar* TrackBarOnce = nullptr;
    TsVqSpinEdit* EditOnce = nullptr;
    QPushButton* BtnLeft90ImgOnce = nullptr;
    QPushButton* BtnRight90ImgOnce = nullptr;
    QMenu* LayerPopup = nullptr;
    QAction* N46 = nullptr;  // on top of all
    QAction* N47 = nullptr;  // under all
    QAction* N49 = nullptr;  // one up
    QAction* N50 = nullptr;  // one down
    QAction* DudlicateClipMI = nullptr;
    QAction* N53 = nullptr;  // delete
    QTimer TimerRotateCardAfterResize;
    std::vector<DlgWatermark::TRecClipArt> MassClipArt;
    int ID_Clip = 0, LastPorNo = 0;
    TImageLayer* FSelection = nullptr;
    TVqRubberbandLayer* RBLayer = nullptr;
    int OldLocationW = 0, OldLocationH = 0;
    TImageLayer* AddClipartFromClick(const QString& fileName, int index = -1);
    TImageLayer* AddClipartAt(const QString& fileName, const QRectF& box);
    void SetSelection(TImageLayer* layer);
    void TrackBarOnceChange();
    void RotateImageLayerClip();
    void CardAfterRotate();
    void LayerOpacityImgOnceChange();
    TImageLayer* DublicateClipLayer(TImageLayer* layer);
    void mnReorder(int tag);
    void N53Click();
    void LayerPopupPopup();
    void SetVisibleImgOnceComponents(bool on);
    void ButtonClipArtOKClick();
    // A replayed step: the stored pictures (boxes already scaled to this
    // photo) merged into the full-size view by the same routine the page's
    // apply uses; false when none of the pictures could be read.
    bool ReplayClipArts(const std::vector<DlgWatermark::TRecClipArt>& records);
    DlgWatermark::TRecClipArt* ImgOnceRecord(int id);
    // The picture layers of the page, bottom first.
    std::vector<TImageLayer*> PictureLayers() const;

    // ---- State -----------------------------------------------------------------------
    TWaterMarkStyle WaterMarkType = wtmNone;
    bool FinalStep = false;
    TBitmap32 TmpMainImg;
    double RealSizeKoefX = 1.0, RealSizeKoefY = 1.0;
    double hip = 0;
    bool CanUpdate = true;
    TTextLayer* TextLayer = nullptr;
    TBitmap32 TempLayer_Bitmap;  // the unturned text, the source of every turn
    TLayerRect TempLayerBox;     // where the unturned text lies
    int Layer_Angle = 0;
    double finTxtSize = 0;
    bool BlockedTxt = false, BlockedTxtAgain = false, AngelAfterText = false;
    int OldBitmapW = -1, OldBitmapH = -1;
    bool RotateProcessed = false;
    // The screen the working copy is reduced for (the window's screen by default).
    QSize ScreenSize;
    // Set by the macro player: the page is built at full size from the
    // controls, nothing read from the registry.
    bool Replaying = false;
    // The text could be drawn (a font that draws nothing cannot be applied).
    bool TextDrawn = false;

    // ---- Frame handlers --------------------------------------------------------------
    void FormResize();
    void BtnTextOneClick();
    void BtnTextSquareClick();
    void BtnImgOneClick();
    void BtnImgSquareClick();
    void SetImageZeroStep(int tag);
    void BackButtonClick();
    void NextButtonClick();
    void CancelButtonClick();
    void VideoLessonBntClick();
    TWaterMarkCleaner NextStepPreparing(TWaterMarkStyle chosen) const;
    void SetTempMainImg();
    void ClearLayersAndBitmaps();
    void FreeAndNillTempLayers();
    void mnFlattenClick();
    void UpdateBackBtns();
    // The page shown: 0 the kinds, 1 tiled text, 2 tiled picture, 3 pictures.
    int CurrentPage() const;

    // ---- Tiled text handlers ---------------------------------------------------------
    void WaterMarkAddText();
    void DoText();
    void TimerTextTimer();
    void TimerAngelImgTimer();
    void SetVisibleTxt();
    bool IsNotNilTxt() const;
    void TxtChange();
    void FontosChange();
    void FoSizeChange();
    void ShowFontSizeInUse();
    void FoColoClick();
    void TrackBarDensityChange();
    void LayerOpacityChange();
    void GaugeBarTextAngleChange();
    void EditAngleChange();
    void BtnLeft90TxtSqClick();
    void BtnRight90TxtSqClick();
    // The page's controls as values; the controls from values (signals blocked).
    TTiledTextParams TextSqParams() const;
    void SetTextSqControls(const TTiledTextParams& params);
    // The size box as a number (15 when it does not convert).
    int FoSizeValue() const;
    // The step the recorder stores for the applied text.
    TWtmTxtSqStep TextSqStep(int pictureWidth) const;

    // The full-size result of the page applied last (the view's bitmap).
    const TBitmap32& ResultBitmap() const;

    // Tests answer the colour dialog here (true = OK with the colour set).
    static std::function<bool(QColor&)>& ColorDialogHook();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void BuildFrame();
    // A clip list's popup (add, remove from the list) and its add button.
    void WireClipList(QListWidget* list, QMenu*& popup, QAction*& add, QAction*& del, QPushButton* addButton);
    void BuildTextPage();
    void BuildImgSqPage();
    void BuildImgOncePage();
    QListWidget* MakeClipList(QWidget* parent, TImgView32* view);
    void LoadFromRegistryFormSizes();
    void SaveToRegistryFormSizes();
    void ShowProgress(TImgView32* view);
    void RenderTextLayer();
    void RotateTextLayer();
    void FitView(TImgView32* view);
    void BuildTextAtFullSize(double fontHeight);
    void ShowPage(QWidget* page);

    TMainForm* m_main;
    bool m_closed = false;
    int m_lastFontSize = 40;
};

// One slider row of the window's side panels: the caption above, the slider
// and its edit (with the unit after the number) side by side.
struct TSliderRowSpec {
    QString caption, name;
    int lo, hi, pos;
    QString editName, suffix;
    int editLo, editHi, shown;
};
TSlimTrackBar* AddSliderRow(QGridLayout* g, int& row, QWidget* side, const TSliderRowSpec& spec, TsVqSpinEdit*& edit);
