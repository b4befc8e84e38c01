#pragma once

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

#include "automation/batch/BatchOps.h"
#include "automation/batch/BatchRun.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TFolderReadNotice;
class TForm1;
class TMacros;
class TMainForm;
class TThumbnailGrid;

// "Сохранение пакета": the name of a list to save.
class TPocketSaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPocketSaveDlg(QWidget* parent = nullptr);
    // Presets the name each time the dialog is shown.
    void Prepare();
    // "ОК": refuses an empty or unusable name with a message and keeps the
    // dialog open; accepts otherwise.
    void SOKClick();
    QString Name() const;

    QLabel* Label1 = nullptr;
    QLineEdit* SName = nullptr;
    QPushButton* SOK = nullptr;
    QPushButton* SNO = nullptr;
};

// The progress window of a run with its Cancel button: Cancel is taken
// after the file in work.
class TBatchProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit TBatchProgressDlg(int count, QWidget* parent = nullptr);
    void SetDone(int index, const QString& nextFile);
    bool CancelPressed() const { return m_cancel; }
    void CancelClick();

    QLabel* Label = nullptr;
    QProgressBar* Bar = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void reject() override { CancelClick(); }

private:
    bool m_cancel = false;
};

// "Пакетная обработка ": the batch page of the photo browser. The list of
// files, the run's settings, saved lists and the run itself.
class TBatchPage : public QWidget {
    Q_OBJECT
public:
    // Builds the page into the browser's BatchPage.
    TBatchPage(TForm1* browser, TMainForm* mainForm);
    ~TBatchPage() override;

    // The page of a browser (nullptr when there is none).
    static TBatchPage* Of(const TForm1* browser);

    // ---- the list ----------------------------------------------------------
    QStringList Files() const;
    // Appends files the main window accepts, in order; answers how many.
    int AddFiles(const QStringList& files);
    void ToolButton1Click();   // "Добавить фото"
    void ToolButton2Click();   // "Добавить папку"
    // Appends the folder's photos once it has been read on a worker (folders
    // asked for one after another come in that order); a list cleared or
    // loaded meanwhile drops them.
    void AddFolder(const QString& folder);
    // Folders asked for are still being read.
    bool FoldersPending() const { return !m_folderReads.empty(); }
    void ToolButton9Click();   // delete selected
    void ToolButton3Click();   // clear with question
    void N21Click();           // clear
    void ToolButton4Click();   // "Просмотр"
    void ToolButton7Click();   // save list
    void ToolButton6Click();   // load list
    void LoadList(const QStringList& files, const QStringList& missing);
    // The viewer page's "Добавить фото в пакет".
    void AddFromViewer(const QStringList& files);

    // ---- settings ----------------------------------------------------------
    // Preset of the boxes each time the window is shown.
    void FormActivate();
    // The category chosen here is remembered when the window closes.
    void FormClose();
    void UpdateEnabling();
    void ToolPanelResize();
    void BaDirButtonClick();
    void MacrosCategoryCBChange(int index);
    TBatchSettings Settings() const;
    void SetSettings(const TBatchSettings& s);
    TMacros* SelectedMacros() const;

    // ---- the run -----------------------------------------------------------
    // " Начать обработку"; false when nothing ran.
    bool BitBtn1Click();
    bool Running() const { return m_running; }
    const TBatchResult& LastResult() const { return m_lastResult; }
    // Called with the progress window after each file (tests press Cancel).
    static std::function<void(TBatchProgressDlg*, int)>& FileDoneHook();

    // ---- controls ----------------------------------------------------------
    TThumbnailGrid* BatchView = nullptr;
    QPushButton* AddPhotoCentreBtn = nullptr;
    QWidget* ToolPanel = nullptr;
    QToolButton* OpenPhotoSB = nullptr;
    QToolButton* OpenDirSB = nullptr;
    QToolButton* DelSelectedSB = nullptr;
    QToolButton* ClearSB = nullptr;
    QToolButton* LoadPockSB = nullptr;
    QToolButton* SavePockSB = nullptr;
    QMenu* BatchMenu = nullptr;
    QProgressBar* BaWait = nullptr;
    QScrollArea* SettingsArea = nullptr;
    QComboBox* BatchFormat = nullptr;
    QSpinBox* JQ = nullptr;
    QLineEdit* BaDir = nullptr;
    QPushButton* BaDirButton = nullptr;
    QRadioButton* NameSame = nullptr;
    QRadioButton* NameAdd = nullptr;
    QComboBox* AddWord = nullptr;
    QRadioButton* NameSeq = nullptr;
    QComboBox* AddSeq = nullptr;
    QCheckBox* OnlyName = nullptr;
    QCheckBox* ResEn = nullptr;
    QGroupBox* ResizeGroup = nullptr;
    QSpinBox* BWD = nullptr;
    QSpinBox* BHT = nullptr;
    QCheckBox* SavePropos = nullptr;
    QRadioButton* ALW = nullptr;
    QRadioButton* ALH = nullptr;
    QComboBox* BatchFilter = nullptr;
    QCheckBox* BatchRes = nullptr;
    QCheckBox* UseMacrosChBox = nullptr;
    QGroupBox* MacrosGroup = nullptr;
    QComboBox* MacrosCategoryCB = nullptr;
    QListWidget* MacrosListBox = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildList();
    void BuildSettings();
    void SetItems(const QStringList& files, int selectRow);
    void PlaceCentreButton();
    void SelectAfterAdding(bool wasEmpty, int firstAdded);
    void Guarded(const std::function<void()>& command);

    // Adds the folders read so far, in the order they were asked for.
    void AddReadFolders();
    // Drops the folders still being read (the list was replaced).
    void DropFolderReads();

    TForm1* m_browser;
    TMainForm* m_main;
    QStringList m_files;
    struct TFolderReadOrder {
        quint64 id = 0;
        bool done = false;
        QStringList files;
    };
    std::deque<TFolderReadOrder> m_folderReads;
    quint64 m_folderReadId = 0;
    TFolderReadNotice* m_folderNotice = nullptr;
    bool m_running = false;
    TBatchResult m_lastResult;
};
