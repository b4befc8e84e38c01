#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;
class TMacrosManager;

// The progress window of a replay ("Выполнение скрипта"): the macro's name,
// a progress bar and Cancel. The replay starts 300 ms after the window
// opens, so it is painted before the first step runs; Cancel only raises
// flags that the replay reads before its next step, and the window closes
// when the replay ends.
class TMacrosProgressingDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMacrosProgressingDlg(TMacrosManager* manager, QWidget* parent = nullptr);
    ~TMacrosProgressingDlg() override;

    QGroupBox* NameLbl = nullptr;
    QProgressBar* MacProgress = nullptr;
    QPushButton* CancelBtn = nullptr;
    QTimer* PlayMacrosTimer = nullptr;
    bool CancelPressed = false;

    // Shows the macro's name and the number of steps.
    void Prepare(const QString& macrosName, int stepCount);
    void SetProgress(int position);
    // Arms the one-shot 300 ms start timer: when it fires, run is called and
    // the window then closes on every path.
    void StartReplay(std::function<void()> run);

signals:
    // Ends a recording like the macro panel's stop button.
    void StopRecordRequested();

public slots:
    void CancelBtnClick();
    void StopRecordBitBtnClick();
    void PlayMacrosTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMacrosManager* m_manager;
    std::function<void()> m_run;
};

// The window while it exists, nullptr otherwise.
extern TMacrosProgressingDlg* MacrosProgressingDlg;
