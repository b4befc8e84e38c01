#include "shell/dialogs/TWaitForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/dialogs/DialogArt.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

bool WaitFormCanShow = true;

TWaitForm::TWaitForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(QStringLiteral("Применение эффекта"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(291, 67);
    setModal(false);

    Picture = new QLabel(this);
    Picture->setFixedSize(48, 48);
    Picture->setPixmap(DialogArt(QStringLiteral("Wait")));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    Line1 = new QLabel(QStringLiteral("Идёт обработка изображения."), this);
    Line2 = new QLabel(QStringLiteral("Пожалуйста, подождите..."), this);
    Line1->setFont(tahoma);
    Line2->setFont(tahoma);

    auto* texts = new QVBoxLayout;
    texts->addWidget(Line1);
    texts->addWidget(Line2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(Picture);
    layout->addSpacing(8);
    layout->addLayout(texts, 1);
}

void TWaitForm::keyPressEvent(QKeyEvent* event) { event->accept(); }

void TWaitForm::closeEvent(QCloseEvent* event)
{
    // Only the program hides it; the user's close is ignored.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

TWaitForm* WaitForm()
{
    static QPointer<TWaitForm> own;
    if (!MainForm)
        return qobject_cast<TWaitForm*>(ApplicationForm(QStringLiteral("TWaitForm")));
    return FormOfTheRun<TWaitForm>("TWaitForm", own, MainForm);
}

namespace {

// How long the notice waits for the window manager to map it.
constexpr int kMapTimeoutMs = 2000;

// The work that follows holds the interface thread, so nothing is painted
// until it ends. A new window can only be drawn once the window manager has
// mapped it (a round trip through the X server), so wait for that, then
// paint the notice at once and let the drawing reach the server. Typed keys
// and clicks stay queued meanwhile.
void PaintBeforeTheWork(QWidget* notice)
{
    QWindow* window = notice->windowHandle();
    if (window && !window->isExposed()) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window->isExposed() || clock.elapsed() > kMapTimeoutMs || !notice->isVisible())
                loop.quit();
        });
        poll.start(5);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    notice->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TWaitNoticeHook& NoticeHook()
{
    static TWaitNoticeHook hook;
    return hook;
}

}  // namespace

void SetWaitNoticeHook(TWaitNoticeHook hook) { NoticeHook() = std::move(hook); }

TWaitNotice::TWaitNotice()
{
    if (!WaitFormCanShow)
        return;
    TWaitForm* form = WaitForm();
    if (!form)
        return;
    CentreOverOwner(form);
    form->show();
    form->raise();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
    PaintBeforeTheWork(form);
    if (NoticeHook())
        NoticeHook()(*form, true);
}

TWaitNotice::~TWaitNotice()
{
    if (!m_shown)
        return;
    QApplication::restoreOverrideCursor();
    if (TWaitForm* form = WaitForm()) {
        if (NoticeHook())
            NoticeHook()(*form, false);
        form->hide();
    }
}
