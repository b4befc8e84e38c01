#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class TMacros;
class TMacrosCategory;
class TMainForm;
class TMacrosInfoDlg;

// The tab "Сценарии" of the main window's side column: the categories of
// the macro store, the macros of the chosen one, and the commands that
// play, record, edit and delete them. Also owns the recording bar across
// the top of the main window while a recording runs.
class TMacrosPanel : public QWidget {
    Q_OBJECT
public:
    TMacrosPanel(TMainForm* form, QWidget* parent);
    ~TMacrosPanel() override;

    // The window's panel, or nullptr before it is attached.
    static TMacrosPanel* Of(const TMainForm* form);

    QComboBox* MacrosCategoryCB = nullptr;
    QListWidget* MacrosListBox = nullptr;
    QPushButton* PlayMacrosBitBtn = nullptr;
    QPushButton* RecordNewMacrosBitBtn = nullptr;
    QPushButton* EditMacrosBitBtn = nullptr;
    QPushButton* DeleteMacrosBitBtn = nullptr;
    QMenu* MacrosMenu = nullptr;
    QAction* RecordNewMacrosPM = nullptr;
    QAction* PlayMacrosPM = nullptr;
    QAction* EditMacrosPM = nullptr;
    QAction* DeleteMacrosPM = nullptr;
    QToolBar* MacrosRecordingPanel = nullptr;
    QLabel* RecMacrosGOLabel = nullptr;
    QPushButton* StopRecordNewMacrosBitBtn = nullptr;
    QTimer MacrosRecordingDlgTimer;

    int LastSelectedMacrosCategory = -1;
    // The macro being recorded (a copy loaded from its new file).
    std::unique_ptr<TMacros> TempMacros;
    // The zoom in percent before the last replay.
    int OldZoom = 100;

    // Listing. The photo browser's batch processing passes its own boxes;
    // listing still updates this panel's buttons and the last category.
    void FillMacrosCategoryes(QComboBox* combo, QListWidget* list);
    void FillMacrosCategoryes() { FillMacrosCategoryes(MacrosCategoryCB, MacrosListBox); }
    void SelectMacrosCategory(int categoryNumber, QComboBox* combo, QListWidget* list);
    void SelectMacrosCategory(int categoryNumber) { SelectMacrosCategory(categoryNumber, MacrosCategoryCB, MacrosListBox); }
    bool ExistSelectiionMacros(const QComboBox* combo, const QListWidget* list) const;
    TMacros* GetSelectedMacros(const QComboBox* combo, const QListWidget* list) const;
    TMacros* GetSelectedMacros() const { return GetSelectedMacros(MacrosCategoryCB, MacrosListBox); }
    TMacrosCategory* GetSelectedMacCategory(const QComboBox* combo) const;
    TMacrosCategory* GetSelectedMacCategory() const { return GetSelectedMacCategory(MacrosCategoryCB); }
    static QString GetMacrosFileNameByCatAndIdx(const TMacrosCategory* category, int index);
    // The unreadable file the selected row stands for, or empty.
    QString SelectedUnreadableFile() const;
    void UpdateMacrosBtns(bool enabling, bool forPopupOnly);

    // Commands (buttons, menu, double-click).
    void PlayMacrosBitBtnClick();
    void RecordNewMacrosBitBtnClick();
    void StopRecordNewMacrosBitBtnClick();
    // True when a new macro was saved.
    bool MacrosRecordFinished();
    void EditMacrosBitBtnClick();
    void MacrosEditing(const QString& macrosFileName);
    void DeleteMacrosBitBtnClick();
    void MacrosCategoryCBChange(int index);
    void NavigationMacrosPCChange();
    void MacrosStartRecord();
    void MacrosStopRecord();
    void MacrosRecordingDlgTimerTimer();

    // Rows stand for macros first, then for the category's unreadable files.
    static constexpr int kUnreadableRole = Qt::UserRole + 1;
    static constexpr int kIconRole = Qt::UserRole + 2;

private:
    void BuildRecordingBar();
    void EditMacrosFile(const QString& macrosFileName);
    void ShowRecordingState(bool recording);
    void MacrosListBoxContextMenu(const QPoint& pos);
    // Runs a command of the panel; an error is reported, never passed to Qt.
    void Guarded(void (TMacrosPanel::*command)());

    TMainForm* m_form;
    QPointer<TMacrosInfoDlg> m_info;  // the information window while it is open
};
