#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// "О сценариях": shown on the first visit of the macros tab; two links
// open the program's help pages about macros.
class TMacrosInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMacrosInfoDlg(QWidget* parent = nullptr);

    QLabel* HeadingLbl = nullptr;
    QLabel* TextLbl = nullptr;
    QLabel* BasicsActionsLbl = nullptr;
    QPushButton* sSpeedButton1 = nullptr;
    QPushButton* sSpeedButton2 = nullptr;
    QWidget* BtnPanel = nullptr;
    QPushButton* CloseBtn = nullptr;

    // The help pages the links open, in the program folder.
    static QString BasicsPage();
    static QString BatchPage();
    // Shown window-modal without waiting; tests answer it through ShowHook.
    static std::function<int(TMacrosInfoDlg&)>& ShowHook();
    // Opens a page; tests look at the target instead.
    static std::function<void(const QString& target)>& OpenPageHook();

public slots:
    void sSpeedButton1Click();
    void sSpeedButton2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
