// The wait notice over a drawing being read. A metafile is drawn in the
// decoder process (and an EMF's SVG here), which can take seconds for a big
// drawing: after a quarter of a second the wait notice comes up with
// "Отмена", the window keeps painting, and "Отмена" (or Esc) stops the read;
// the decoder process is ended with it, so nothing stopped keeps running.
// What the user types or clicks meanwhile is dropped, and a window's close
// button does nothing, as while any wait notice is up. Only a read on the interface thread shows anything; the
// thumbnail workers read unseen.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "platform/rawproc/MetafileProcess.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kNoticeAfterMs = 250;

// Holds the user's input back while the notice is up, but for the notice's
// own "Отмена"; Esc and a close of the notice stop the read.
// It is given the notice rather than asking for it: the notice may be the
// run's first, and making a window sends events through this filter, which
// would make it again, without end.
class TStopWatch final : public QObject {
public:
    explicit TStopWatch(TWaitForm* notice) : m_notice(notice) {}
    // Set by "Отмена" (through the notice) as by Esc.
    std::atomic<bool> Stop{false};
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        TWaitForm* notice = m_notice.data();
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool onCancel = notice && widget && (widget == notice->ButtonCancel ||
                                                   (widget->window() == notice && event->type() != QEvent::Close &&
                                                    event->type() != QEvent::KeyPress));
        if (onCancel)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                Stop = true;
            return true;
        case QEvent::Close:
            // The notice's close button stops the read; a window closed
            // meanwhile stays, as a click on it would be dropped.
            if (!event->spontaneous())
                return false;
            if (notice && watched == notice)
                Stop = true;
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<TWaitForm> m_notice;
};

struct TShownWait {
    std::unique_ptr<TStopWatch> watch;
    std::optional<TWaitNotice> notice;
};
std::optional<TShownWait>& Shown()
{
    static std::optional<TShownWait> shown;
    return shown;
}

bool OnInterfaceThread() { return qApp && QThread::currentThread() == qApp->thread(); }

bool Tick(int waitedMs)
{
    if (!OnInterfaceThread() || !WaitFormCanShow)
        return true;
    auto& shown = Shown();
    if (!shown) {
        if (waitedMs < kNoticeAfterMs)
            return true;
        // The notice is made (the first time in a run) before the filter
        // goes in.
        TWaitForm* form = WaitForm();
        shown.emplace();
        shown->watch = std::make_unique<TStopWatch>(form);
        if (form)
            form->SetCancellable(&shown->watch->Stop);
        qApp->installEventFilter(shown->watch.get());
        shown->notice.emplace(TWaitNotice::TPaintLater{},
                              TWaitNoticeTexts{CAPTION_WAIT_OPENING_FILE, MSG_WAIT_READING_DRAWING});
        shown->notice->Paint();
    }
    QApplication::processEvents();
    return !shown->watch->Stop;
}

void End()
{
    if (!OnInterfaceThread())
        return;
    auto& shown = Shown();
    if (!shown)
        return;
    qApp->removeEventFilter(shown->watch.get());
    // The notice is plain again before the next wait, which may have no
    // "Отмена" (it goes down first, as "Отмена" leaves the notice).
    shown->notice.reset();
    if (TWaitForm* form = WaitForm())
        form->SetCancellable(nullptr);
    shown.reset();
}

void AttachDrawingWait(TMainForm*) { TMetafileProcess::SetWaitHandler({Tick, End}); }

}  // namespace

void QvRegister_document_drawingwait(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: drawing wait"), 215, AttachDrawingWait);
}
