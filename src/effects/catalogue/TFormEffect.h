#pragma once

// The effects catalogue window ("Каталог эффектов"): the user tries the
// catalogue's effects on the window's own copy of the photo, keeps some with
// the plus button to form a chain, and OK writes the result back to the main
// window as one history step. The operations, the chain and the areas are
// plain code (EffectTable.h, EffectChain.h, EffectArea.h); this form reads
// its controls into them and shows the result.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

#include "effects/catalogue/EffectChain.h"
#include "platform/gr32/TBitmap32.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class TImgView32;
class TMainForm;
class TStylizePanels;

class TFormEffect : public QDialog {
    Q_OBJECT
public:
    explicit TFormEffect(QWidget* mainWindow);
    ~TFormEffect() override;

    // ---- Opening ----------------------------------------------------------------
    // What the opener does before showing the window (the window's
    // activation): a fresh copy of the main picture, an empty chain, no undo
    // step, the effects page and the shown category's thumbnails.
    void PrepareForOpening();
    // Selects the category's tab (and the search's mode when one is pending).
    void SelectCategory(int category);

    // ---- The effects page ---------------------------------------------------------
    void StartPreviewOne();       // rebuilds the thumbnails of the shown category
    void ModeChanged(int category);
    bool OkFilterClick();         // preview; false when it could not be applied
    void sButton30Click();        // the plus button
    bool sSpeedButton4Click();    // OK: write back, commit and close
    void sSpeedButton3Click();    // "Отмена"
    // The write-back and commit (realfull 1), or the replay of the chain on
    // the main picture and the commit (realfull 0). False, with the reason,
    // when the replay failed; the main picture is then unchanged.
    bool ProcessFull(QString* error = nullptr);
    void AreaBoxChange();
    void OpasCheckClick();

    // ---- The view and its one-step undo ---------------------------------------------
    void SaveTemp(const QString& undoCaption);
    void UndoMClick();
    void RedoMClick();
    void ReturnToOriginal();
    void AdaptiveFit();
    void CopyToClipboard();
    void SaveAndStay();           // "Сохранить эффект и выйти": commit, the window stays
    void CloseWithoutSaving();    // "Закрыть без сохранения"

    // ---- The pickers (effects/pickers) ---------------------------------------------
    void N58Click();              // Эффекты > Каталог эффектов: the category picker
    void LoadTeClick();           // "Загрузить" of the pencil drawing: the texture catalogue
    bool MixChooseClick();        // "Выбрать" of the overlay: the ready picture, then the overlay

    // ---- The montage page's overlay -------------------------------------------------
    void ShowMontagePage();
    bool sButton6Click();         // "ОК" of the overlay tab
    void sButton19Click();        // "Отмена" of the overlay tab

    // The controls as the operations read them, and back.
    TEffectControls ReadControls() const;
    void WriteControls(const TEffectControls& controls);
    // The chain entry the current controls describe (without its parameters).
    TArtos CurrentEntry() const;

    // ---- State ------------------------------------------------------------------------
    TMainForm* Main = nullptr;
    int realfull = 1;
    bool efnew = true;
    int StartIdxForSearch = -1;
    TEffectChain Chain;
    // The effect settings (no control shows them) and the values of the
    // option panels as the last read left them.
    TEffectControls Controls;
    TBitmap32 BaseBmp, UndoBmp, RedoBmp;
    // A change not yet written back: closing asks about it.
    bool Pending() const { return m_pending; }
    int efnum() const { return Chain.efnum(); }

    // ---- Controls -----------------------------------------------------------------------
    TImgView32* Imaga = nullptr;
    QWidget* WaitPan = nullptr;
    QStackedWidget* MegaTab = nullptr;
    QWidget* EffectsPage = nullptr;
    QWidget* MontagePage = nullptr;
    QComboBox* AreaBox = nullptr;
    QCheckBox* OpasCheck = nullptr;
    QSlider* OpasBar = nullptr;
    QTabWidget* MegaTabs = nullptr;       // its tab row is the rows of CategoryButtons
    QButtonGroup* CategoryButtons = nullptr;
    std::array<QComboBox*, kEffectCategoryCount> Modes{};       // ColorModa .. NaturModa
    std::array<QListWidget*, kEffectCategoryCount> Presets{};   // ColorPR .. NaturPR
    QPushButton* OkFilter = nullptr;
    QPushButton* OkButa = nullptr;
    QPushButton* NosButa = nullptr;
    QToolButton* sSpeedButton4 = nullptr;  // the plus button
    QLabel* StatusPanels[3] = {};
    QProgressBar* WAIT = nullptr;
    // Option panels.
    QGroupBox* BlurPana = nullptr;
    QSpinBox* BlurVal = nullptr;
    QCheckBox* DeFoc = nullptr;
    QGroupBox* NoisePana = nullptr;
    QSpinBox* NoiseLev = nullptr;
    QRadioButton* NoiseW = nullptr;
    QRadioButton* NoiseB = nullptr;
    QRadioButton* NoiseC = nullptr;
    QGroupBox* MosPanel = nullptr;
    QSpinBox* MosEl = nullptr;
    QSpinBox* MosCont = nullptr;
    QRadioButton* MosQ = nullptr;
    QRadioButton* MosR = nullptr;
    QRadioButton* MosSe = nullptr;
    QCheckBox* MosAA = nullptr;
    QCheckBox* PodSvet = nullptr;
    QGroupBox* CubPanel = nullptr;
    QSlider* CubPos = nullptr;
    TStylizePanels* Stylize = nullptr;  // the stylize tab's panels
    // Montage page.
    QComboBox* MixMethod = nullptr;
    QSlider* MixOp = nullptr;
    QCheckBox* MixBlur = nullptr;
    QSlider* MixPole = nullptr;
    QCheckBox* MixLa = nullptr;
    QRadioButton* MixReady = nullptr;
    QRadioButton* MixFile = nullptr;
    QPushButton* MixChoose = nullptr;
    QLineEdit* MixEdit = nullptr;
    QString MixPictureFile;  // the ready-picture chooser's selection
    // Menu.
    QAction* UndoM = nullptr;
    QAction* RedoM = nullptr;
    QAction* ReturnM = nullptr;
    QAction* CopyM = nullptr;
    QAction* SaveStayM = nullptr;
    QAction* CloseNoSaveM = nullptr;
    QAction* Zoom100M = nullptr;
    QAction* FitM = nullptr;
    QAction* HelpM = nullptr;
    QAction* TutorialM = nullptr;
    QAction* ExamplesM = nullptr;
    QAction* SiteM = nullptr;
    QAction* PickerM = nullptr;
    std::array<QAction*, kEffectCategoryCount> CategoryM{};

    // Draws the thumbnails' random effects and each session's chain seed
    // (Chain.Seed, from which the previews and the replay draw).
    TNoiseRandom Rng;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildEffectsPage(QWidget* page);
    void BuildMontagePage(QWidget* page);
    void BuildMenu();
    void ShowPicture(const TBitmap32& picture);
    void UpdateStatus();
    void SetUndoCaption(const QString& undoCaption);
    TEffectContext FullSizeContext();
    void ReportError(const QString& text);
    void OpenMakerPage(const char* settingName);
    int ShownCategory() const;

    TBitmap32 m_original;        // the photo as the window was opened
    QString m_undoCaption;       // the whole undo text ("Отменить применение эффекта")
    // The chain that goes with the undo and redo pictures.
    TEffectChain m_undoChain, m_redoChain;
    bool m_undoEfnew = true, m_redoEfnew = true;
    bool m_pending = false;
    bool m_busy = false;
};

// The window of the run (the application form, or one of the main window's own).
TFormEffect* FormEffect(TMainForm* mainForm);
