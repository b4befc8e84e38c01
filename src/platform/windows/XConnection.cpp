/*
 * Borrows Qt's own connection, looked up again on each call, so callers must never disconnect it.
 */
#include "platform/windows/XConnection.h"

#include <QGuiApplication>

namespace qv {

xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

}  // namespace qv
