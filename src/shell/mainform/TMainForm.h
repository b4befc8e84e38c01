#pragma once

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/gr32/TBitmap32.h"
#include "shell/mainform/CommandOrigin.h"

class QAction;
class QFrame;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class TImgView32;
class TOtherMainForm;
class TBmpManager;
class TMacroRecorder;
class TMacros;
class TSearchFunctionManager;
// The macro operations, defined with the operation table of the macros.
enum class TMacroOperationId : int;

// The moments of the main window's life at which subsystems do their part.
enum class TMainFormStage {
    StartupRecents,  // start-up timer: before the recent-photo previews
    RecentPreviews,  // fill the start panel's recent-photo previews
    Startup,         // start-up timer: after the settings files are read
    NewDocument,     // a new picture was opened, pasted or created
    PictureResized,  // a history move changed the picture's size
    Resize,          // the window was resized
    Close,           // close sequence, after the shell saved its settings
    Destroy,         // the window is going away
    Count
};

// The program's main window. One class, as the rest of the program expects,
// but its commands are defined by topic in several files: the shell files
// here (start-up and close, the one-holder rule, the frame) and each
// subsystem's own MainForm*.cpp.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(const QString& commandLineFile = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Start-up and close ------------------------------------------------
    void FormCreate();
    void TimaTimer();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void FormActivate();
    void LoadFromRegistryFormSizes();
    void SaveToRegistryFormSizes();
    void LoadCursorsFromFile();

    bool FirstActivation = true;
    bool closeform_started = false;
    bool IsFirstRun = false;
    bool OpenWithoutDialog = false;
    int last_normal_x = 0;
    int last_normal_y = 0;
    int last_normal_width = 0;
    int last_normal_height = 0;
    // The file named on the command line, opened once start-up has finished.
    QString CommandLineFile;
    // The file name the open dialog holds (set for the command-line file).
    QString OPDFileName;

    // ---- One-holder rule ---------------------------------------------------
    bool GetBlockProcess();
    void SetBlockProcess(bool value) { FBlockProcess = value; }
    bool BlockProcess() const { return FBlockProcess; }
    QString BlockText;
    // Returns true when the calling command must not go on.
    bool BlockAnotherFunction(const QString& saveTempString, const QString& warningMsg = QString());
    void CloseOtherPanels();
    void UpdateComponents();
    bool GetLongProcessStarted() const { return FLongProcess; }
    void SetLongProcessStarted(bool value);
    void LimitImageSizeForFunction(const QString& caption);
    bool HListClicked = false;
    bool GlobalCanClose = false;
    // Resizes the picture with the draft resampler; set by the resize command.
    std::function<void(int width, int height)> ResizeImageHook;

    // A panel that can hold the picture registers, once, the language key of
    // its caption with its OK and Cancel handlers; the holder question runs
    // them when another command wants the picture.
    using THolderHandler = std::function<void()>;
    void RegisterHolderHandlers(const QString& captionKey, THolderHandler ok, THolderHandler cancel);
    // Panels of the side column register how they are hidden when another
    // command closes the panels (the edit panel also resets its sliders).
    void RegisterSidePanel(QWidget* panel, std::function<void()> onHide = {});

    // ---- Command origin ----------------------------------------------------
    // Runs a command with its launcher's origin (TCommandOriginScope: the
    // outermost launcher wins, the origin is cleared on every path).
    void RunWithOrigin(TCommandOrigin origin, const std::function<void()>& command);
    // The usage-event text of the running command's origin.
    QString CommandOrigin() const;

    // ---- Menus and tool bars -------------------------------------------------
    // Every menu item and tool-bar button by its name ("N68", "ToolButton10").
    QAction* Command(const QString& name) const { return m_commands.value(name); }
    // Attaches a handler; commands without one stay disabled.
    void BindCommand(const QString& name, std::function<void()> handler);
    QMenu* Menu(const QString& name) const { return m_menus.value(name); }

    // Subsystems attach their work to the moments of the window's life.
    void AddHook(TMainFormStage stage, std::function<void()> hook);
    void RunHooks(TMainFormStage stage);

    // ---- Document: open, history ------------------------------------------------
    bool IsImageExt(const QString& fileName) const;
    static int GetTypeRAW(const QString& extWithDot);
    // The unsaved-changes question; false when the user cancels.
    bool SaveChanges();
    void N68Click();
    void OpenNewFile(const QString& fileName);
    // Decodes a file into the hidden decoding bitmap; false with a reason
    // when it cannot be read.
    bool OpenDifferentTypes(QString& curFileName, bool showRAWDlg, bool createIEFromB32, bool isPreview,
                            QString* error);
    // The view's shrunk copy of the picture OpenDifferentTypes decoded, made
    // on the way (factor 0: none); the open hands it to the view.
    TBitmap32 OpenedReducedCopy;
    int OpenedReducedFactor = 0;
    void N22Click();
    void N70Click();
    // Replaces the history with one first point of the current picture.
    void ResetHistory();
    // The commit call: every operation that changes the picture ends here,
    // naming its macro operation (TMacroOperationId::None for a step no
    // macro records); the macro recorder stores the step by that id.
    void SaveTemp(const QString& undo_capt, TMacroOperationId operation);
    void N2_UndoMClick();
    void N2_RedoMClick();
    void HListClick(int clickedRow);
    void N71Click();
    void N8Click();
    void UpdateUndoRedoCommands();
    // The hidden decoding view: the last decoded picture and what its file said.
    struct THiddenView;
    // Parts owned for the window by their subsystems: shared pointers carry
    // their own deleter, so the shell needs none of these types.
    std::shared_ptr<THiddenView> IEN;
    std::shared_ptr<TBmpManager> BmpManager;
    std::shared_ptr<TMacroRecorder> MacroRecorder;
    void DropFiles(const QString& fileName);
    // A macro replay is running (its commands commit nothing of their own).
    bool MacroIsReplaying() const;
    // ---- Macros: recording and replay ---------------------------------------
    // The player of one macro operation: sets the operation's panel or
    // dialog from the recorded pieces and presses OK; false (with a reason)
    // when it failed. Each subsystem registers the players of its operations.
    using TMacroPlayer = std::function<bool(const QStringList& pieces, QString* error)>;
    void RegisterMacroPlayer(int operationId, TMacroPlayer player);
    // Reads the parameter text of a just-committed operation from its panel.
    void RegisterMacroParamWriter(int operationId, std::function<QString()> writer);
    bool RunMacroOperation(int operationId, const QStringList& pieces, QString* error);
    QString MacroParams(int operationId) const;
    // Starts recording a new macro; stops and returns it (the caller owns it).
    void StartMacroRecording();
    std::unique_ptr<TMacros> StopMacroRecording();
    // Replays a macro on the picture through the progress window; false when
    // it failed or was cancelled.
    bool PlayMacros(TMacros& macros, QString* error = nullptr);
    std::shared_ptr<TSearchFunctionManager> SearchFunctionManager;
    double dpiCurImg = 0;
    bool PocketProcesing = false;
    bool StampCommitted = false;
    // The current document's file (empty for a new, scanned or pasted picture).
    QString CurrentFileName;

    // ---- Saving -----------------------------------------------------------------
    // Save by the save mode SavaModa: "1" overwrite, "2" ask, "0" Save As.
    void mnSaveClick();
    void MainToolBarSaveClick();
    bool ReWriteReq();
    void mnSaveAsClick();
    // Save As; FilterIdx -1 preselects the format by the document's extension.
    // True when the file was written.
    bool mnSaveAsByExt(int FilterIdx);
    // Merges the view (picture and visible layers) into FlattenBitmap.
    void FlattenSave();
    void SaveMCTypeChange(int filterIndex);
    void BMP1Click();
    void JPEG1Click();
    void IFF1Click();
    void GI1Click();
    void IFF2Click();
    void JPEG2Click();
    void N23Click();
    void mnPrintClick();
    // The merged picture every save, copy and print starts from.
    TBitmap32 FlattenBitmap;
    // The save dialog's state for the run: its 1-based format entry and the
    // extension it adds to a bare name.
    int SaveMCFilterIndex = 1;
    QString SaveMCDefaultExt = QStringLiteral("jpg");
    // Shows the print preview of the prepared printer (the preview dialog
    // when empty); tests look at the printer instead.
    std::function<void(class QPrinter& printer)> PrintPreviewHook;

    // ---- Picture and view -----------------------------------------------------
    TImgView32* ImgView = nullptr;
    bool HasPicture() const;
    void SetVisibleActionPanel(bool value);
    void TLPanelResize();

    // ---- Widgets the rest of the program reaches by name ---------------------
    QToolBar* CoolBar2 = nullptr;
    QWidget* TLPanel = nullptr;
    QWidget* CoolBar = nullptr;
    QFrame* ActionPanel = nullptr;
    // Holds the start panel, scrolling it where the window is too small.
    QScrollArea* ActionScroll = nullptr;
    QWidget* SubActionPanel = nullptr;
    QPushButton* NewButton2 = nullptr;
    QPushButton* OpenButton2 = nullptr;
    QPushButton* VQButton1 = nullptr;
    QPushButton* VQButton2 = nullptr;
    QLabel* OldProjectLabel4 = nullptr;
    QLabel* OldProjectsLabel = nullptr;
    QLabel* Recent[6] = {};
    QWidget* pnlImage = nullptr;
    QWidget* SidePanel = nullptr;
    QWidget* TopSidePanel = nullptr;
    QTabWidget* NavigationMacrosPC = nullptr;
    QWidget* MacrosTS = nullptr;
    QWidget* Imagos = nullptr;
    QListWidget* HList = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBoxContent = nullptr;
    QFrame* StartPanel = nullptr;
    QFrame* EditPanel = nullptr;
    QWidget* PanelSearch = nullptr;
    QLabel* StatusPanels[3] = {};
    // The save mode of Confyg.ini, as decimal text, for the run.
    QString SavaModa = QStringLiteral("1");
    // The lines of Fotos.lst for the run.
    QStringList NSN;

    // ---- Timers ---------------------------------------------------------------
    QTimer Tima;
    QTimer TimerOnActivate;
    QTimer TimerNavigator;

    TOtherMainForm* OtherMainForm = nullptr;

    // Bitmaps shared by the commands: the picture before the open panel's
    // preview, and the picture as opened.
    TBitmap32 BaseBitmap;
    TBitmap32 OpenedBitmap;

    // Calendar state kept in Fotos.lst (the calendar panel comes later).
    int MonthBaseIndex = 0;
    QString YearBaseText;
    bool FreeModa = false;
    bool ToolPanelHidden = false;  // "Скрыть" of the tool-panel placement

    // ---- Frame and view -----------------------------------------------------
    // Tool panel: 14 tool buttons, three splitters, the pictures in two sizes
    // (normal, hover, pressed) and the hint panel over the view's left edge.
    class TImageButtonIndex* mtArrow = nullptr;
    TImageButtonIndex* mtHand = nullptr;
    TImageButtonIndex* mtZoom = nullptr;
    TImageButtonIndex* BtBrush = nullptr;
    TImageButtonIndex* btBluren = nullptr;
    TImageButtonIndex* btSharpen = nullptr;
    TImageButtonIndex* btStamp = nullptr;
    TImageButtonIndex* btContrast = nullptr;
    TImageButtonIndex* BtLight = nullptr;
    TImageButtonIndex* BtDark = nullptr;
    TImageButtonIndex* btSat = nullptr;
    TImageButtonIndex* btColorize = nullptr;
    TImageButtonIndex* btLastik = nullptr;
    TImageButtonIndex* BtCrop = nullptr;
    QFrame* SplitterCool1 = nullptr;
    QFrame* SplitterCool2 = nullptr;
    QFrame* SplitterCool3 = nullptr;
    class TImageList* ToolNormalBigImgList = nullptr;
    TImageList* ToolMoveBigImgList = nullptr;
    TImageList* ToolDownBigImgList = nullptr;
    TImageList* ToolNormalSmallImgList = nullptr;
    TImageList* ToolMoveSmallImgList = nullptr;
    TImageList* ToolDownSmallImgList = nullptr;
    QWidget* ToolBarHintPnl = nullptr;
    QLabel* ToolHintLbl = nullptr;
    // Side column: the history header and the edit panel's parts whose sizes
    // the frame keeps.
    QWidget* HeaderControlTopSidePanel = nullptr;
    class QToolButton* HeaderTopSideTitle = nullptr;
    QToolButton* HeaderTopSideToggle = nullptr;
    QTabWidget* EditMTab = nullptr;
    QWidget* EditPnlBtns = nullptr;
    QWidget* CropPnlBtn = nullptr;
    QPushButton* CropResetBtn = nullptr;
    QWidget* CropSizeSidePnl = nullptr;
    QLabel* CropWidthLbl = nullptr;
    QLabel* CropHeightLbl = nullptr;
    class QSpinBox* CropWidthEdit = nullptr;
    QSpinBox* CropHeightEdit = nullptr;
    class QProgressBar* Waita = nullptr;
    QWidget* pnlBitmapLayer = nullptr;
    // Photo bar under the view.
    QPushButton* DelCurrentPhotoBtn = nullptr;
    QWidget* PanelNexPhoto = nullptr;
    QToolButton* OpenPrevPhotoBtn = nullptr;
    QToolButton* OpenNextPhotoBtn = nullptr;
    QWidget* LeftScalePanel = nullptr;
    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QWidget* RightScalePanel = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    class TSlimTrackBar* ScaleTrackBar = nullptr;
    QToolButton* ScaleUpButton = nullptr;
    QLabel* ScaleLbl = nullptr;
    QLabel* ScaleLabel = nullptr;
    class QCheckBox* ImageInterpolate = nullptr;  // hidden twin of MIInterpolate
    QAction* MIInterpolate = nullptr;             // "Сглаживать при просмотре"

    // The zoom slider's handler may apply its step (cleared while the program
    // moves the slider itself); a wheel notch is being handled.
    bool CanZoom = true;
    bool WheelZoom = false;
    // While a preview is drawn on a copy smaller than the picture: the copy's
    // width over the picture's (1 when the picture itself is shown). The zoom
    // the user reads and sets always refers to the picture.
    double PreviewReduction = 1.0;
    // A tool switch was refused at the holder question.
    bool CoolToolBarFinished = false;
    // Where the last press on the view was, in view coordinates.
    QPoint ImgViewPressPoint;

    void ScrollBox1Rangering(QWidget* curPanel);
    // Keeps the bottom of the side panel shown last (its buttons) in sight
    // when the column has less room than it needs (a banner over the window,
    // a small screen): on opening the panel the history section folds, and
    // the column scrolls to the panel's bottom when that is not enough.
    void KeepSidePanelInSight(bool mayFoldHistory);
    void PinLeft();
    void PinBot();
    bool IsNornmalSize32(const TBitmap32& bitmap, bool withProcessing) const;
    void LayoutScalePanels();
    void HeaderControlTopSidePanelSectionClick();

    // View commands.
    void ApplyZoom(double zoom);
    void ScaleTrackBarChange();
    void ScaleUpButtonClick();
    void ScaleDownButtonClick();
    // Wheel notch over the view: up zooms in. False when it was ignored.
    bool ImgViewMouseWheel(bool up, const QPoint& globalPos);
    bool PointInComp(const QPoint& globalPos, const QWidget* comp) const;
    void ScaleFitImg();
    // The zoom in percent ScaleFitImg gives a picture of pw x ph in a view
    // whose client area is `area`.
    double FitZoom(double pw, double ph, const QSize& area) const;
    // The view's client area once a picture shows: its own, or while the
    // start panel is up (the view hidden) what the editor's layout will leave
    // it, as near as the panels' sizes tell.
    QSize ExpectedViewArea() const;
    void N10Click() { ScaleFitImg(); }
    void N1001Click();
    void SetImageScale(double percent);
    void ImageInterpolateChecking();
    void SetImageInterpolateCheck(bool isCheck);
    bool GetImageInterpolateCheck() const;
    void mtArrowClick();
    void mtHandClick();
    void mtZoomClick();
    void ImgViewMouseDown(Qt::MouseButton button, const QPoint& pos);
    void ImgViewMouseMove(Qt::MouseButtons buttons, const QPoint& pos);
    void ImgViewResize();
    void N11Click();
    void mnFileClick();
    void N4Click(QMenu* menu);
    // The brush tools treat the pointer as outside the picture beyond these.
    QSize BrushActiveArea;
    // The usage event of a frame command, with its origin; sender errors are ignored.
    void SendFrameEvent(const QString& eventName);
    // Web pages of the Help menu: the address is a setting, empty by default.
    void OpenWebPage(const QString& settingName, const QString& eventName = QString());


Q_SIGNALS:
    // Emitted when start-up has finished (the recent previews are filled).
    void StartupComplete();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    void BuildToolBar();
    void BuildStartPanel();
    void BuildSideColumn();
    void BuildPhotoBar();
    void SetFirstSixPreview();
    // `windowManagersWord`: called on an event from the window system.
    void RememberNormalPlacement(bool windowManagersWord = false);
    void CommitNormalPlacement();
    void FormCanResize(bool windowManagersWord = false);
    // The normal placement counts once it has stood for a moment: a window
    // being maximized is resized (and painted) before the window manager's
    // word that it is maximized arrives, and that size is not the user's.
    QRect m_pendingNormal;
    QList<QRect> m_pendingBefore;  // the ones it replaced, newest last
    QTimer* m_normalSettle = nullptr;

    bool FBlockProcess = false;
    bool FLongProcess = false;
    bool m_closeAccepted = false;
    QHash<QString, QAction*> m_commands;
    QHash<QString, QMenu*> m_menus;
    struct HolderRow {
        QString captionKey;
        THolderHandler ok;
        THolderHandler cancel;
    };
    std::vector<HolderRow> m_holderRows;
    struct SidePanelEntry {
        QPointer<QWidget> panel;
        std::function<void()> onHide;
    };
    std::vector<SidePanelEntry> m_sidePanels;
    std::vector<std::function<void()>> m_hooks[int(TMainFormStage::Count)];
};

// The one main window of the run (nullptr before it exists and after it is gone).
extern TMainForm* MainForm;
