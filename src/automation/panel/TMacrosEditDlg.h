#pragma once

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <vector>

class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class TMacros;

// One icon of the editor's icon picker: reports clicks and the mouse coming
// and going.
class TMacrosIconImage : public QLabel {
    Q_OBJECT
public:
    TMacrosIconImage(int index, QWidget* parent);
    int Index() const { return m_index; }

signals:
    void Clicked(TMacrosIconImage* image);
    void MouseEntered(TMacrosIconImage* image);
    void MouseLeft(TMacrosIconImage* image);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_index;
};

// "Редактор сценария": renames a macro, chooses its icon, switches single
// steps off and on and changes their order. It works on a copy
// (TempMacros) that the caller copies back and saves only after OK; steps
// are never added or removed here.
class TMacrosEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMacrosEditDlg(QWidget* parent = nullptr);
    ~TMacrosEditDlg() override;

    QGroupBox* GroupBox = nullptr;
    QLineEdit* MacrosNameEdit = nullptr;
    QListWidget* OperationsCheckLB = nullptr;
    QToolButton* UpSB = nullptr;
    QToolButton* DownSB = nullptr;
    QPushButton* IconsBitBtn = nullptr;
    QFrame* IconsPanel = nullptr;
    QLabel* PseudoSelectImage = nullptr;
    QPushButton* SaveBitBtn = nullptr;
    QPushButton* ExitBitBtn = nullptr;
    QTimer ClosePanelTimer;
    QTimer FocusTimer;

    // The copy being edited (owned by the caller) and the chosen icon.
    TMacros* TempMacros = nullptr;
    int TempIconNum = 0;
    std::vector<TMacrosIconImage*> ImgMass;
    std::vector<bool> DelMass;
    bool DlgCanClose = true;
    bool MouseInImg = false;

    // Fills the window from TempMacros and runs it; tests answer it through
    // ShowHook instead of the modal loop.
    int Execute();
    static std::function<int(TMacrosEditDlg&)>& ShowHook();

    void FormShow();
    void LoadOperationsToCheckLB();
    void ReplaceOperations(int num1, int num2);
    void UpdateButtons(int activeIndex);
    void SetPseudoSelectImage();
    void DeFocusIconPanel();

public slots:
    void SaveBitBtn0Click();
    void ExitBitBtn0Click();
    void UpSBClick();
    void DownSBClick();
    void OperationsCheckLBClickCheck(QListWidgetItem* item);
    void ChangeIconSBClick();
    void CurrentIconImageClick(TMacrosIconImage* image);
    void CurrentIconImageEnter(TMacrosIconImage* image);
    void CurrentIconImageLeave(TMacrosIconImage* image);
    void IconsPanelMouseLeave();
    void MacrosNameEditExit();
    void ClosePanelTimerTimer();
    void FocusTimerTimer();
    void FormClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FreeIconImages();
    void ShowIconOnButton();
    bool m_filling = false;
};
