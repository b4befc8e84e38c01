/*
 * Sends X events to one of the program's own windows by way of the server and runs Qt's event loop
 * until they have come back. SendThroughX sets the order: the caller's events go out first, a
 * property change follows on the same connection, and a native event filter waits for the notice
 * of that change. SendCloseRequest only queues its message, so it relies on a later flush such as
 * the one in SendThroughX.
 */
#include "support/XSend.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>

namespace qvtest {

xcb_connection_t* XConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed request gives no reply, which becomes atom 0; SendThroughX takes that as a reason
    // to give up. The reply is malloc'ed by xcb and belongs to this function.
    const xcb_atom_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

void SendCloseRequest(xcb_connection_t* c, xcb_window_t w, xcb_atom_t protocols, xcb_atom_t deleteWindow)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

bool SendThroughX(QWidget& window, const std::function<void(xcb_connection_t*, xcb_window_t)>& send,
                  QEventLoop::ProcessEventsFlags flags, int sliceMs)
{
    xcb_connection_t* c = XConnection();
    if (!c || !window.windowHandle())
        return false;
    const auto target = xcb_window_t(window.windowHandle()->winId());
    const xcb_atom_t mark = InternAtom(c, "QV_TEST_MARK");
    if (!mark)
        return false;

    struct TMarkWatch : QAbstractNativeEventFilter {
        xcb_window_t window = 0;
        xcb_atom_t mark = 0;
        bool seen = false;
        bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
        {
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            // The top bit only tells that an event came from a send request, so it is masked off
            // before the type is compared.
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (p->window == window && p->atom == mark)
                    seen = true;
            }
            // False passes the event on, so Qt still handles everything the filter sees.
            return false;
        }
    } watch;
    watch.window = target;
    watch.mark = mark;
    qApp->installNativeEventFilter(&watch);
    send(c, target);
    const uint32_t one = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, target, mark, XCB_ATOM_INTEGER, 32, 1, &one);
    // xcb buffers requests; without the flush the mark could stay in the program while the loop
    // below waits for it.
    xcb_flush(c);
    // A bound only so that a fault fails the test instead of hanging it.
    const QDeadlineTimer bound(30000);
    while (!watch.seen && !bound.hasExpired()) {
        if (sliceMs > 0)
            QCoreApplication::processEvents(flags, sliceMs);
        else
            QCoreApplication::processEvents(flags);
    }
    qApp->removeNativeEventFilter(&watch);
    return watch.seen;
}

}  // namespace qvtest
