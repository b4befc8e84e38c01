#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

#include "document/recent/RecentList.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QWidget;
class TThumbnailGrid;

// The recent list of the run, over the user's "RecientLst.xml".
TRecentList& RecentFilesList();
// Starts the run's list afresh (tests give a fixed clock).
void ResetRecentFilesList(TRecentList::TClock clock = {});

// "Недавние файлы": the recent pictures as thumbnails, narrowed by name,
// type, orientation and date. Created once at start-up.
class TRecents : public QDialog {
    Q_OBJECT
public:
    explicit TRecents(QWidget* parent = nullptr);
    ~TRecents() override;

    TRecentList& List() const { return RecentFilesList(); }

    // What the window does with a chosen file, and after the list was cleared.
    std::function<void(const QString& fileName)> OnOpenFile;
    std::function<void()> OnCleared;

    // The filters as the controls hold them.
    TRecentFilter Filter() const;
    void FillRecientList();
    void UpdateComponents();
    void ButtonOpenClick();
    void ButtonClearClick();
    void RestartTimer();

    // Shows the window modally; tests replace how (they must not block).
    static std::function<int(TRecents&)>& ShowModalHook();
    int ShowModal();

    QGroupBox* FilterGroup = nullptr;
    QLineEdit* SearchByNameEdit = nullptr;
    QComboBox* ExComboBox = nullptr;
    QComboBox* OrientationComboBox = nullptr;
    QTabBar* DateFilterPageCtrl = nullptr;
    QWidget* PeriodPanel = nullptr;
    QDateEdit* DateFromDateEdit = nullptr;
    QDateEdit* DateToDateEdit = nullptr;
    TThumbnailGrid* RecentPhoto = nullptr;
    QLabel* NilLbl = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer RETimer;

    bool Spike = true;
    bool HandChangeDateTo = false;
    bool ActProcessing = false;
    bool OpenStarted = false;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void FormActivate();
    void DateFilterPageCtrlChange();
    void DateEditChange(bool isDateTo);
    void LoadSettings();
    void SaveSettings();
    void LayoutTabs();
};
