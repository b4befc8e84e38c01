/*
 * Shows the progress of a macro replay and closes itself when the replay returns. The caller uses
 * Prepare, StartReplay and exec in that order: StartReplay stores the callback and arms a timer,
 * and the callback then runs inside the dialog's event loop. Cancel interrupts nothing by itself;
 * it sets flags on the store and the dialog for the running code to check.
 */
#include "automation/TMacrosProgressingDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "automation/MacroTexts.h"
#include "automation/MacrosManager.h"

TMacrosProgressingDlg* MacrosProgressingDlg = nullptr;

TMacrosProgressingDlg::TMacrosProgressingDlg(TMacrosManager* manager, QWidget* parent)
    : QDialog(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("MacrosProgressingDlg"));
    setWindowTitle(MacroText("CAPTION_MACROS_PROGRESS"));
    // On top, no title-bar buttons: the replay closes the window itself.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    NameLbl = new QGroupBox(this);
    NameLbl->setObjectName(QStringLiteral("NameLbl"));
    MacProgress = new QProgressBar(NameLbl);
    MacProgress->setObjectName(QStringLiteral("MacProgress"));
    MacProgress->setTextVisible(false);
    auto* groupLayout = new QVBoxLayout(NameLbl);
    groupLayout->addWidget(MacProgress);

    CancelBtn = new QPushButton(MacroText("CAPTION_CANCEL"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NameLbl);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    PlayMacrosTimer = new QTimer(this);
    PlayMacrosTimer->setObjectName(QStringLiteral("PlayMacrosTimer"));
    PlayMacrosTimer->setSingleShot(true);
    // The 300 ms give the window time to appear before the replay occupies the event loop.
    PlayMacrosTimer->setInterval(300);

    connect(CancelBtn, &QPushButton::clicked, this, &TMacrosProgressingDlg::CancelBtnClick);
    connect(PlayMacrosTimer, &QTimer::timeout, this, &TMacrosProgressingDlg::PlayMacrosTimerTimer);
    MacrosProgressingDlg = this;
}

TMacrosProgressingDlg::~TMacrosProgressingDlg()
{
    // A dialog created later may have taken over the global, which must then stay.
    if (MacrosProgressingDlg == this)
        MacrosProgressingDlg = nullptr;
}

void TMacrosProgressingDlg::Prepare(const QString& macrosName, int stepCount)
{
    NameLbl->setTitle(macrosName);
    // At least 1, because Qt shows a range of 0 to 0 as a busy indicator.
    MacProgress->setRange(0, std::max(stepCount, 1));
    MacProgress->setValue(0);
}

void TMacrosProgressingDlg::SetProgress(int position)
{
    MacProgress->setValue(std::clamp(position, MacProgress->minimum(), MacProgress->maximum()));
    // Draws at once, since an ordinary update would wait until the replay lets events through.
    MacProgress->repaint();
}

// A second call before the timer fires replaces the stored callback and restarts the wait.
void TMacrosProgressingDlg::StartReplay(std::function<void()> run)
{
    m_run = std::move(run);
    PlayMacrosTimer->start();
}

void TMacrosProgressingDlg::PlayMacrosTimerTimer()
{
    PlayMacrosTimer->stop();
    // Closes the window on every way out, also when there is no callback; otherwise the caller's
    // exec() would keep waiting.
    auto closeWindow = qScopeGuard([this] { done(QDialog::Accepted); });
    // Emptying m_run before the call keeps the same callback from being started twice.
    if (auto run = std::exchange(m_run, {}))
        run();
}

void TMacrosProgressingDlg::CancelBtnClick()
{
    if (m_manager)
        m_manager->CancelPressed = true;
    CancelPressed = true;
}

void TMacrosProgressingDlg::StopRecordBitBtnClick()
{
    emit StopRecordRequested();
}

void TMacrosProgressingDlg::showEvent(QShowEvent* event)
{
    // A dialog that is shown again starts without the cancel of its previous run.
    CancelPressed = false;
    QDialog::showEvent(event);
}
