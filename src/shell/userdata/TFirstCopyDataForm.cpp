#include "shell/userdata/TFirstCopyDataForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"

namespace {

constexpr int kFormWidth = 524;
constexpr int kFormHeight = 228;

// The picture behind the form: a calm dark gradient with the product's
// name, drawn here so the form needs no file.
QPixmap SplashPicture()
{
    QPixmap picture(kFormWidth, kFormHeight);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kFormWidth, kFormHeight);
    gradient.setColorAt(0.0, QColor(0x1f, 0x2a, 0x38));
    gradient.setColorAt(1.0, QColor(0x3a, 0x4d, 0x63));
    painter.fillRect(picture.rect(), gradient);
    QFont font(QStringLiteral("Roboto Medium"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(QColor(0xda, 0xd2, 0xc5));
    painter.drawText(picture.rect(), Qt::AlignCenter, ProgramDisplayName);
    return picture;
}

}  // namespace

TFirstCopyDataForm::TFirstCopyDataForm(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FirstCopyDataForm"));
    setFixedSize(kFormWidth, kFormHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, kFormWidth, kFormHeight);

    ImageRU = new QLabel(Panel1);
    ImageRU->setObjectName(QStringLiteral("ImageRU"));
    ImageRU->setGeometry(0, 0, kFormWidth, kFormHeight);
    ImageRU->setPixmap(SplashPicture());

    sLabel1 = new QLabel(QStringLiteral("Подготовка к запуску..."), Panel1);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont labelFont(QStringLiteral("Roboto Medium"));
    labelFont.setPointSize(10);
    sLabel1->setFont(labelFont);
    sLabel1->setStyleSheet(QStringLiteral("color: #DAD2C5;"));
    sLabel1->move(16, 12);
    sLabel1->adjustSize();

    ProgressBarCopyDir = new QProgressBar(Panel1);
    ProgressBarCopyDir->setObjectName(QStringLiteral("ProgressBarCopyDir"));
    ProgressBarCopyDir->setGeometry(309, 202, 202, 9);
    ProgressBarCopyDir->setRange(1, 14);
    ProgressBarCopyDir->setValue(1);
    ProgressBarCopyDir->setTextVisible(false);

    TimerCopyDirs = new QTimer(this);
    TimerCopyDirs->setObjectName(QStringLiteral("TimerCopyDirs"));
    TimerCopyDirs->setInterval(55);
    connect(TimerCopyDirs, &QTimer::timeout, this, &TFirstCopyDataForm::TimerCopyDirsTimer);

    m_data.OnStep = [this] {
        ProgressBarCopyDir->setValue(std::min(ProgressBarCopyDir->value() + 1, ProgressBarCopyDir->maximum()));
    };
    m_data.OnBusy = [] { QCoreApplication::processEvents(); };

    FormCreate();
}

void TFirstCopyDataForm::FormCreate()
{
    // Start-up has usually found the program folder already (the language
    // file is read from it before this form exists).
    if (ProgramDir.isEmpty())
        ProgramDir = DetectProgramDir();
    UserDataDir = GetUserDataPath(QString());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(kFormWidth / 2, kFormHeight / 2));
}

void TFirstCopyDataForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFirstCopyDataForm::FormShow()
{
    TimerCopyDirs->stop();
    if (m_data.ActionsReload())
        m_data.CheckAndCopyActions(TFirstCopyData::ActionsFolder());
    TimerCopyDirs->start();
}

void TFirstCopyDataForm::reject()
{
    m_closeRequested = true;
}

void TFirstCopyDataForm::TimerCopyDirsTimer()
{
    TimerCopyDirs->stop();
    // The form closes whatever happens while copying.
    const auto closeLater = qScopeGuard([this] {
        QCoreApplication::processEvents();
        QTimer::singleShot(500, this, &QDialog::accept);
    });
    m_data.CopyAllFolders();
}

bool RunFirstCopyData(bool* closeRequested)
{
    if (closeRequested)
        *closeRequested = false;
    TFirstCopyDataForm form;
    const bool missing = form.NoExistSomeDir();
    if (!missing && !form.ActionsReload())
        return false;
    form.exec();
    if (closeRequested)
        *closeRequested = form.CloseRequested();
    // A copy that could not be finished is said once, with its cause; the
    // next start copies what is still missing.
    if (const QString failure = form.Data().FailureText(); !failure.isEmpty())
        MessageBox(nullptr, failure, ProgramDisplayName, MB_OK | MB_ICONWARNING);
    return true;
}
