#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

// "Записать": asks the name of a new macro before a recording starts. The
// name box swallows the characters no macro name may hold; "Записать"
// closes the window only with a name that is not empty, is a valid file
// name and is free in the category.
class TMacrosStartRecordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMacrosStartRecordDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox = nullptr;
    QLineEdit* MacrosNameEdit = nullptr;
    QPushButton* SaveBitBtn = nullptr;
    QPushButton* ExitBitBtn = nullptr;

    // The category the macro goes to and its folder.
    QString CategoryName;
    QString CategoryFolder;
    bool DlgCanClose = true;

    // Runs the window; tests answer it through ShowHook instead.
    int Execute();
    static std::function<int(TMacrosStartRecordDlg&)>& ShowHook();

public slots:
    void SaveBitBtn0Click();
    void ExitBitBtn0Click();
    void MacrosNameEditChange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
