#pragma once

#include <QDialog>

#include "shell/userdata/FirstCopyData.h"

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

// The borderless window shown at start-up while the program's data folders
// are copied into the per-user folder. The decisions and copies live in
// TFirstCopyData; this window only shows the progress.
class TFirstCopyDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TFirstCopyDataForm(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ImageRU = nullptr;
    QLabel* sLabel1 = nullptr;
    QProgressBar* ProgressBarCopyDir = nullptr;
    QTimer* TimerCopyDirs = nullptr;

    bool NoExistSomeDir() { return m_data.NoExistSomeDir(); }
    bool ActionsReload() const { return m_data.ActionsReload(); }
    QString CorrectAppDirName() const { return m_data.CorrectAppDirName(); }
    bool NeedUpdateFunctionsList(const QString& dirName) { return m_data.NeedUpdateFunctionsList(dirName); }
    void CheckAndCopy(const QString& dirName) { m_data.CheckAndCopy(dirName); }
    void CheckAndCopyActions(const QString& dirName) { m_data.CheckAndCopyActions(dirName); }
    static void CopyDir(const QString& dirFrom, const QString& dirTo) { TFirstCopyData::CopyDir(dirFrom, dirTo); }
    static bool DelDir(const QString& dir) { return TFirstCopyData::DelDir(dir); }

    TFirstCopyData& Data() { return m_data; }

public slots:
    void FormCreate();
    void FormShow();
    void TimerCopyDirsTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFirstCopyData m_data;
};

// Start-up step: sets UserDataDir and ProgramDir, asks the first-run form
// whether anything must be copied and, when so, shows it until it has done
// its work. Returns whether the form was shown.
bool RunFirstCopyData();
