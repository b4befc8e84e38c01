#include "document/save/SaveWork.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include <xcb/xcb.h>

#include "platform/fs/WriteCancel.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/windows/XConnection.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/mainform/TMainForm.h"

namespace {

QString SaveNoticeCaption() { return QStringLiteral("Сохранение файла"); }
QString SaveNoticeLine() { return QStringLiteral("Идёт запись файла."); }

// The atom named `name` on the program's X connection; 0 off X.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, qv::TFreeXReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// A close of the main window that comes while a save runs would ask about
// unsaved changes and take the window away under the save: one the program
// makes (a timer, the session, a screen reader's action) reaches the window
// and is refused; the window manager's, which the toolkit drops while the
// notice is modal, is taken before it. Either is made once the save has
// ended, when the document's state is known.
class TCloseAfterSave : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TCloseAfterSave(QWidget* window) : m_window(window)
    {
        if (!window)
            return;
        window->installEventFilter(this);
        xcb_connection_t* c = qv::XConnection();
        if (c && window->windowHandle()) {
            m_xWindow = xcb_window_t(window->windowHandle()->winId());
            m_protocols = Atom(c, "WM_PROTOCOLS");
            m_delete = Atom(c, "WM_DELETE_WINDOW");
            if (m_protocols && m_delete)
                QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~TCloseAfterSave() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        if (m_asked)
            QMetaObject::invokeMethod(
                m_window.data(), [window = m_window] { if (window) window->close(); }, Qt::QueuedConnection);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            m_asked = true;
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->window != m_xWindow || m->type != m_protocols || m->format != 32 || m->data.data32[0] != m_delete)
            return false;
        m_asked = true;
        return true;
    }

private:
    QPointer<QWidget> m_window;
    bool m_asked = false;
    xcb_window_t m_xWindow = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_delete = 0;
};

}  // namespace

TSaveOutcome RunFileSave(const std::function<bool(QString& error)>& write, QString& error)
{
    bool written = false;
    QString reason;
    const auto work = [&](const std::atomic<bool>& cancel) {
        const TWriteCancelScope scope(&cancel);
        // The metadata step waits on the helper: "Отмена" ends that wait too.
        const THelperCancelScope helperScope(&cancel);
        try {
            written = write(reason);
        } catch (const std::bad_alloc&) {
            written = false;
            reason = QStringLiteral("Недостаточно памяти для записи изображения");
        } catch (...) {
            written = false;
            reason = QStringLiteral("Не удалось записать изображение");
        }
    };
    bool stopped = false;
    {
        const TCloseAfterSave holdClose(MainForm);
        try {
            stopped = RunCancellableWork(work, TWaitNoticeTexts{SaveNoticeCaption(), SaveNoticeLine()});
        } catch (...) {
            // The work keeps its own failures; this is the wait's (a thread
            // or memory refused), and nothing was written.
            written = false;
            reason = QStringLiteral("Недостаточно памяти для записи изображения");
        }
    }
    // A file finished before "Отмена" reached the writer is whole: it counts.
    if (written) {
        error.clear();
        return TSaveOutcome::Written;
    }
    error = reason;
    return stopped ? TSaveOutcome::Stopped : TSaveOutcome::Failed;
}
