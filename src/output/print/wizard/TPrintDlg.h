#pragma once

// "Мастер печати": photos from three sources on the left (the pictures of a
// folder, the recent pictures, the layout templates), the print page on the
// right with its tool bar, and the printer, margin, gap and paper settings
// below it. Made new for each use and shown modally; its settings live in the
// program key.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

#include "output/print/wizard/PrintWizardRules.h"

class QComboBox;
class QDateEdit;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeView;
class TBitmap32;
class TImgView32;
class TPrintPage;
class TPrintPageWindow;
class TPrintTemplates;
class TPrintThumbGrid;
class TPrinterBackend;

class TPrintDlg : public QDialog {
    Q_OBJECT
public:
    // The page prints through printers (the system's when none is given);
    // mainPicture, when given and not empty, becomes the first photo.
    TPrintDlg(const QString& programDir, QWidget* parent, std::shared_ptr<TPrinterBackend> printers = {},
              const TBitmap32* mainPicture = nullptr, const QString& mainPictureName = QString());
    ~TPrintDlg() override;

    // Where the main window's print command takes its printers (tests install
    // the fake); empty: the system's.
    static std::function<std::shared_ptr<TPrinterBackend>()>& PrinterBackendFactory();

    TPrintPage* Page() const;
    TPrintTemplates* Templates() const;

    // ---- source panel -----------------------------------------------------
    QSplitter* MainSplitter = nullptr;  // source panel | page
    QTabWidget* FilesPageControl = nullptr;
    QWidget* AllFilesTS = nullptr;
    QWidget* RecentsFilesTS = nullptr;
    QWidget* PatternsTS = nullptr;
    QSplitter* AllSplitter = nullptr;  // tree over thumbnails
    QTreeView* AllTreeView = nullptr;
    TPrintThumbGrid* AllEnMView = nullptr;
    QLabel* NilLbl0 = nullptr;
    QPushButton* AddFileBtn = nullptr;
    QComboBox* ExComboBox0 = nullptr;
    QComboBox* OrientationComboBox0 = nullptr;
    QDateEdit* DateFromDateEdit0 = nullptr;
    QDateEdit* DateToDateEdit0 = nullptr;
    QPushButton* ResetDatesBtn = nullptr;
    TPrintThumbGrid* RecEnMView = nullptr;
    QLabel* NilLbl = nullptr;
    QLineEdit* SearchByNameEdit = nullptr;
    QComboBox* ExComboBox = nullptr;
    QComboBox* OrientationComboBox = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    TPrintThumbGrid* CompEnMView = nullptr;
    QLabel* NilLbl1 = nullptr;

    // ---- page and settings --------------------------------------------------
    TPrintPageWindow* PageArea = nullptr;  // the page view and its tool bar
    TImgView32* PrintImg = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QWidget* OkCancelPnl2 = nullptr;
    QPushButton* FieldsShowBtn = nullptr;
    QSpinBox* CountPageEdit = nullptr;
    QComboBox* PrintersBox = nullptr;
    QPushButton* PrinterSettingsButton = nullptr;
    QGroupBox* OffsetsGroup = nullptr;
    QSpinBox* FieldOffsetH = nullptr;
    QSpinBox* FieldOffsetV = nullptr;
    QGroupBox* FieldsGroup = nullptr;
    QSpinBox* FieldLeft = nullptr;
    QSpinBox* FieldTop = nullptr;
    QSpinBox* FieldRight = nullptr;
    QSpinBox* FieldBottom = nullptr;
    QComboBox* FormatsBox = nullptr;
    QRadioButton* LandscapeRB = nullptr;
    QRadioButton* PortraitRB = nullptr;
    QFrame* StampInfoPanel = nullptr;
    QPushButton* InfoLinkBtn = nullptr;
    QToolButton* InfoCloseBtn = nullptr;

    // One-shot 300 ms timers that fill the all-files and recent lists.
    QTimer AllTimer;
    QTimer RETimer;
    static constexpr int kListTimerMs = 300;
    // The settings are being read: list changes do not restart the timers.
    bool ActProcessing = false;
    // The To date was set by hand: before this session (A) and in it (B).
    bool HandChangeDateToAll = false;
    bool HandChangeDateToRec = false;

    // ---- source panel behaviour ---------------------------------------------
    QString TreeFolder() const;
    void SetTreeFolder(const QString& folder);
    // The folder's pictures that pass the all-files filters: the list is
    // emptied and says "(загружаю)" at once, the folder is read on a worker
    // and the pictures come when it has been (a later fill drops them).
    void FillAllList(const QString& folder);
    // The all-files list waits for its folder to be read.
    bool AllListPending() const { return m_allPending; }
    // The recent pictures that pass the recent filters.
    void FillRecientList();
    void UpdateComponents();
    // "Сброс": From 12.04.1961, To today + 3650 days, both filter boxes reset.
    void ResetDatesClick();
    // The add button of either photo tab, or the template tab's apply.
    void AddFileBtnClick();
    // The selected photos of the active tab, in list order.
    QStringList SelectedSourceFiles() const;

    // ---- settings area -------------------------------------------------------
    // "Поля и отступы": the margins and gaps dialog over this window.
    void FieldsShowBtnClick();
    // The groups inline from 810 pixels on, the button below.
    void ApplySettingsWidth();
    void InfoLinkClick();
    void InfoCloseClick();
    // The values the window would write now.
    TPrintWizardSettings CurrentSettings() const;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    // Files dropped from the file manager anywhere on the window go onto the page.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSourcePanel();
    void BuildSettingsArea();
    void FormCreate(const QString& programDir);
    void FormClose();
    void ApplySettings(const TPrintWizardSettings& s);
    void RestartAllList();
    void RestartRecentList();
    void ResizeSourcePanel();
    void SizeActiveView();

    std::shared_ptr<TPrinterBackend> m_printers;
    const TBitmap32* m_mainPicture = nullptr;
    QString m_mainPictureName;
    QFileSystemModel* m_treeModel = nullptr;
    QString m_scrollToFolder;
    QElapsedTimer m_scrollSince;
    bool m_closed = false;
    bool m_shown = false;
    int m_fillCount = 0;
    quint64 m_allFill = 0;  // the latest fill of the all-files list
    bool m_allPending = false;
    std::optional<int> m_storedViewH;
};
