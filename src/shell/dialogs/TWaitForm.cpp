#include "shell/dialogs/TWaitForm.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QWindow>

#include <exception>
#include <system_error>
#include <thread>

#include "platform/dialogs/Dialogs.h"
#include "platform/parallel/WorkerFailure.h"
#include "shell/dialogs/DialogArt.h"
#include "shell/errors/CrashReport.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

bool WaitFormCanShow = true;

namespace {

// The effects' words, the notice's own.
QString EffectCaption() { return QStringLiteral("Применение эффекта"); }
QString EffectLine() { return QStringLiteral("Идёт обработка изображения."); }

}  // namespace

TWaitForm::TWaitForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(EffectCaption());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Wide enough for the title bar to show the whole title beside its
    // buttons with the larger title fonts of some desktops.
    setFixedSize(360, 67);
    setModal(false);

    Picture = new QLabel(this);
    Picture->setFixedSize(48, 48);
    Picture->setPixmap(DialogArt(QStringLiteral("Wait")));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    Line1 = new QLabel(EffectLine(), this);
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

    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("WaitCancel"));
    ButtonCancel->hide();
    texts->addWidget(ButtonCancel, 0, Qt::AlignRight);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel->store(true);
        ButtonCancel->setEnabled(false);
    });
    // Made ready for its first showing once the program has shown its
    // windows, so a notice wanted soon after start is quick too.
    QTimer::singleShot(kPrepareAfterMs, this, [this] { Prepare(); });
}

void TWaitForm::Prepare()
{
    if (isVisible())
        return;
    ensurePolished();
    if (layout())
        layout()->activate();
    // Drawn once off the screen before it is wanted, its fonts and style
    // looked up and its layout made: putting it up is then its window, a
    // map and a paint, however busy the machine. (Its window is not made
    // before: made early, it missed the window manager's later title font.)
    if (!m_drawn) {
        QPixmap face(size());
        render(&face);
        m_drawn = true;
    }
}

void TWaitForm::SetCancellable(std::atomic<bool>* cancel)
{
    m_cancel = cancel;
    const bool was = isVisible();
    if (was)
        hide();
    setWindowModality(cancel ? Qt::ApplicationModal : Qt::NonModal);
    ButtonCancel->setEnabled(true);
    ButtonCancel->setVisible(cancel != nullptr);
    setFixedSize(360, cancel ? 67 + ButtonCancel->sizeHint().height() + 6 : 67);
    if (was)
        show();
}

void TWaitForm::SetTexts(const TWaitNoticeTexts& texts)
{
    setWindowTitle(texts.Caption.isEmpty() ? EffectCaption() : texts.Caption);
    Line1->setText(texts.Line.isEmpty() ? EffectLine() : texts.Line);
}

void TWaitForm::keyPressEvent(QKeyEvent* event)
{
    if (m_cancel && event->key() == Qt::Key_Escape && ButtonCancel->isEnabled())
        ButtonCancel->click();
    event->accept();
}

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

// Ends a local event loop once the window it watches is exposed (mapped by
// the window manager) or the widget showing in it is hidden again.
class TExposeWatch : public QObject {
public:
    TExposeWatch(QWindow* window, QWidget* widget, QEventLoop* loop) : m_window(window), m_widget(widget), m_loop(loop)
    {
        window->installEventFilter(this);
        widget->installEventFilter(this);
    }
    ~TExposeWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Expose && m_window && m_window->isExposed()) || type == QEvent::Hide ||
            type == QEvent::Destroy)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> m_window;
    QPointer<QWidget> m_widget;
    QEventLoop* m_loop;
};

TWaitNoticeHook& NoticeHook()
{
    static TWaitNoticeHook hook;
    return hook;
}

std::function<void()>& WorkEndHook()
{
    static std::function<void()> hook;
    return hook;
}

// While a work runs on its own copy of the picture the interface thread
// serves the window system's events. Typed keys, clicks and the window
// manager's close stay queued (user input to Qt), but a file dragged over
// from another program is not: dropped, it would open beside the work,
// whose picture would then replace the file just opened. Nor is a close
// asked for by other means (a screen reader's action, a timer), which would
// take the window away under the work. Both are refused until the work has
// ended, as they were when the thread served nothing.
class TWorkShield : public QObject {
public:
    TWorkShield() { QCoreApplication::instance()->installEventFilter(this); }
    ~TWorkShield() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

// A key or click that comes while only other events are let through is set
// aside by the window system layer, and a loop that then waits is woken
// only by some later event: "Отмена" clicked while the notice was being
// painted would be heard only when the mouse moved again or the read ended.
// Waking the loop has it look at what was set aside as soon as it lets
// input through.
void LetHeldInputThrough()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

}  // namespace

// The work holds the interface thread, so nothing is painted until it
// ends. A new window can only be drawn once the window manager has
// mapped it (a round trip through the X server), so wait for that, then
// paint the notice at once and let the drawing reach the server. Typed keys
// and clicks stay queued meanwhile. The wait ends on the expose itself, not
// on a poll after it.
void PaintOnTheScreen(QWidget* notice)
{
    QWindow* window = notice->windowHandle();
    if (window && !window->isExposed() && notice->isVisible()) {
        QEventLoop loop;
        const TExposeWatch watch(window, notice, &loop);
        QTimer::singleShot(kMapTimeoutMs, &loop, &QEventLoop::quit);
        if (!window->isExposed() && notice->isVisible())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    notice->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LetHeldInputThrough();
}

namespace {

// A RunCancellableWork under way, as its work's thread sees it.
struct TCancellableRun {
    QEventLoop* Loop = nullptr;
    std::atomic<bool> Long{false};
};
thread_local TCancellableRun* t_cancellableRun = nullptr;

int g_noticeDelayMs = kWaitNoticeDelayMs;

}  // namespace

void WorkWillTakeLong() noexcept
{
    TCancellableRun* run = t_cancellableRun;
    if (!run || run->Long.exchange(true))
        return;
    try {
        QMetaObject::invokeMethod(run->Loop, &QEventLoop::quit, Qt::QueuedConnection);
    } catch (...) {
        // The notice then comes after the delay, as for any work.
    }
}

void SetWaitNoticeDelay(int ms) { g_noticeDelayMs = ms > 0 ? ms : kWaitNoticeDelayMs; }

void SetWaitNoticeHook(TWaitNoticeHook hook) { NoticeHook() = std::move(hook); }

void SetWaitWorkEndHook(std::function<void()> hook) { WorkEndHook() = std::move(hook); }

TWaitNotice::TWaitNotice() : TWaitNotice(TPaintLater{})
{
    Paint();
}

TWaitNotice::TWaitNotice(TPaintLater) : TWaitNotice(TPaintLater{}, TWaitNoticeTexts{}) {}

TWaitNotice::TWaitNotice(const TWaitNoticeTexts& texts) : TWaitNotice(TPaintLater{}, texts)
{
    Paint();
}

TWaitNotice::TWaitNotice(TPaintLater, const TWaitNoticeTexts& texts)
{
    if (!WaitFormCanShow)
        return;
    TWaitForm* form = WaitForm();
    if (!form)
        return;
    // A notice says what its own work does; the words of an earlier one
    // never stay.
    form->SetTexts(texts);
    CentreOverOwner(form);
    form->show();
    form->raise();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = true;
}

void TWaitNotice::Paint()
{
    TWaitForm* form = m_shown ? WaitForm() : nullptr;
    if (!form)
        return;
    PaintOnTheScreen(form);
    if (NoticeHook()) {
        NoticeHook()(*form, true);
        LetHeldInputThrough();
    }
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
        form->SetTexts({});
    }
}

void RunBehindWaitNotice(std::optional<TWaitNotice>& notice, const std::function<void()>& work, TNoticeWhen when)
{
    if (!WaitFormCanShow || !WaitForm()) {
        work();
        return;
    }
    // The work starts first: showing the notice takes a millisecond or more
    // before the wait for its map even begins.
    std::exception_ptr failed;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker;
    try {
        worker = std::thread(qv::Guarded([&work, &failed, &done, &loop] {
            try {
                work();
                if (const auto& hook = WorkEndHook())
                    hook();
            } catch (...) {
                failed = std::current_exception();
            }
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }));
    } catch (const std::system_error&) {
        // No thread to be had: the notice first, then the work, here.
        notice.emplace();
        work();
        return;
    }
    {
        const auto join = qScopeGuard([&worker] { worker.join(); });
        const TWorkShield shield;
        // A work that is long only on a large picture puts nothing up when
        // it ends soon; the window is drawn and its timers run meanwhile.
        if (when == TNoticeWhen::AfterDelay) {
            QTimer delay;
            delay.setSingleShot(true);
            delay.setTimerType(Qt::PreciseTimer);
            QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
            delay.start(g_noticeDelayMs);
            while (!done && delay.isActive())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!done) {
            notice.emplace(TWaitNotice::TPaintLater{});
            notice->Paint();
        }
        // Painted once is not enough: the X server keeps no copy of a
        // window's face, so whatever passes over the notice (or over the
        // main window around it) stays on the screen until the program
        // draws there again. Every expose is drawn while the work runs;
        // typed keys and clicks stay queued. A quit that came while the
        // notice was painted found the loop not yet running: the flag tells.
        while (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    LetHeldInputThrough();
    if (failed)
        std::rethrow_exception(failed);
}

bool RunCancellableWork(const std::function<void(const std::atomic<bool>& cancel)>& work,
                        const TWaitNoticeTexts& texts)
{
    std::atomic<bool> cancel{false};
    TWaitForm* form = WaitFormCanShow ? WaitForm() : nullptr;
    if (!form) {
        work(cancel);
        return false;
    }
    std::exception_ptr failed;
    std::atomic<bool> done{false};
    QEventLoop loop;
    TCancellableRun run;
    run.Loop = &loop;
    std::thread worker;
    try {
        worker = std::thread(qv::Guarded([&] {
            // The work reads a file the user picked: a decoder running out
            // of stack on it leaves a crash report too.
            GiveThreadCrashStack();
            t_cancellableRun = &run;
            const auto forget = qScopeGuard([] { t_cancellableRun = nullptr; });
            try {
                work(cancel);
                if (const auto& hook = WorkEndHook())
                    hook();
            } catch (...) {
                failed = std::current_exception();
            }
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }));
    } catch (const std::system_error&) {
        const TWaitNotice notice(texts);
        work(cancel);
        return false;
    }
    {
        const auto join = qScopeGuard([&worker] { worker.join(); });
        // The file dialog the work was chosen in goes after the work.
        const TClosedDialogsKept keepDialogs;
        // A short load ends before anything is shown; the window paints
        // meanwhile and the user's input waits for the load's outcome. A
        // work that knows early it will be long ends the delay.
        QTimer delay;
        delay.setSingleShot(true);
        delay.setTimerType(Qt::PreciseTimer);
        QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
        delay.start(g_noticeDelayMs);
        while (!done && delay.isActive() && !run.Long)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!done) {
            form->SetCancellable(&cancel);
            const auto plain = qScopeGuard([shown = QPointer<TWaitForm>(form)] {
                if (shown)
                    shown->SetCancellable(nullptr);
            });
            // "Отмена" (or Esc) ends the wait at once: the notice goes down
            // while the work unwinds, and what it made is dropped.
            const QMetaObject::Connection stop =
                QObject::connect(form->ButtonCancel, &QPushButton::clicked, &loop, &QEventLoop::quit);
            const auto unhook = qScopeGuard([stop] { QObject::disconnect(stop); });
            const TWaitNotice notice(texts);
            while (!done && !cancel)
                loop.exec(QEventLoop::AllEvents);
        }
        // A work called off may take a moment to reach its next check of
        // the flag; the user's input waits for it, as it did for the delay.
        while (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    LetHeldInputThrough();
    if (failed)
        std::rethrow_exception(failed);
    return cancel.load();
}
