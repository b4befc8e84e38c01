#pragma once

#include <QString>

class TMainForm;

enum class TRBResizingFor { rbrfMain, rbrftxtStyleDebug };

// The main window's companion: a plain object holding longer procedures and
// state that several subsystems share.
class TOtherMainForm {
public:
    explicit TOtherMainForm(TMainForm* mainForm) : m_main(mainForm) {}
    ~TOtherMainForm() { Clear(); }
    TOtherMainForm(const TOtherMainForm&) = delete;
    TOtherMainForm& operator=(const TOtherMainForm&) = delete;

    void InitialSelf();
    void Clear();

    // Registry counter of closes in this program version.
    void SetNumberCloseFormInCurrentVersion();
    int GetNumberCloseFormInCurrentVersion() const;

    bool ResizeManual = false;
    TRBResizingFor RBResizingFor = TRBResizingFor::rbrfMain;
    QString DLLFileNameMagic;
    bool OpenRAWNavigatorWithoutDlg = false;
    bool ShowRAWCheckBoxForAll = false;
    bool SetCropLocationProcess = false;
    bool IsInitToolPnl = false;
    int LastOpenedTextureIdx = -1;
    bool TextProcessing = false;
    bool FileNavigatorOpener = false;
    bool ShowDialogInStart = false;

    // ---- Frame and view -----------------------------------------------------
    enum TToolImagesMode { toolimmNone, toolimmBig, toolimmMiddle, toolimmSmall };
    TToolImagesMode ToolImagesMode = toolimmNone;
    // The tool buttons in index order; each index is also its picture index.
    static constexpr int ToolButtonCount = 14;
    class TImageButtonIndex* MassToolBnts[ToolButtonCount] = {};
    // Normal, hover and pressed pictures.
    class TImageList* massToolImageListsBig[3] = {};
    TImageList* massToolImageListsSmall[3] = {};

    void InitToolPnl();
    void SetMassToolBtns();
    void SetMassImageLists();
    TToolImagesMode GetToolImageModeByFormHeight() const;
    TToolImagesMode NeedChangeToolPnlMode() const;
    void ChangeToolPnlModeIfNeed();
    void SetToolImageMode(TToolImagesMode mode);
    // Places the tool buttons down the tool panel, in as many columns as
    // its height needs.
    void PlaceToolButtons();
    void SetDownToolImageIdxBtn(TImageButtonIndex* button);
    void ToolBarBtnsMouseEnter(TImageButtonIndex* sender);
    void ToolBarBtnsMouseLeave();
    void ScrollClickFromTool(int x, int y);
    void SetEditPanelSize(bool isCrop);
    void ResizeCropPanelSides();
    void SetPanelNexPhotoSize();
    // Lays out the zoom panels of the photo bar, the right one at
    // designedWidth where the bar has the room, narrower or partly hidden
    // where it has not, so that no control covers another.
    void FitZoomPanels(int designedWidth);
    void SetToolbarBtnVisible();
    static void SetActialFormSize(class QWidget* form);
    static int GetTrueAngle(int curAngle, bool upAngle);
    static bool WindowsCopyFile(const QString& fromFile, const QString& toDir);
    // Step of an arrow-key move of the selected layer over a picture of
    // that size: direction 0 to 4 (0 none, 1/2 left/right, 3/4 up/down).
    static int GetLayerNudgeStep(int direction, bool shift, int defaultStep, int pictureWidth, int pictureHeight);

private:
    TMainForm* m_main;
};
