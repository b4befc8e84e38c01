#pragma once

// Events sent to the program's own windows through the X server, as another
// client (the window manager, the keyboard) sends them, for the moments a
// click cannot reach: a close from the window manager, a key that comes
// while the window's thread lets no input through.

#include <QEventLoop>

#include <functional>

#include <xcb/xcb.h>

class QWidget;

namespace qvtest {

// The tests' X connection; nullptr when they run on no X server.
xcb_connection_t* XConnection();

// The atom of that name on connection c; 0 when the server gave none.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);

// Sends the close request a window manager passes on to a window (its
// close button, Alt+F4): WM_DELETE_WINDOW, with the atoms of WM_PROTOCOLS
// and WM_DELETE_WINDOW on connection c.
void SendCloseRequest(xcb_connection_t* c, xcb_window_t w, xcb_atom_t protocols, xcb_atom_t deleteWindow);

// Has `send` send events to `window` (given the connection and the
// window's X id), changes a property of the window behind them, and handles
// the events `flags` let through until the program has seen that change:
// the events sent before it have surely arrived then. A positive sliceMs
// handles them in rounds of at most that long instead of sleeping until the
// next one comes. False when it cannot be done, or the change never came.
bool SendThroughX(QWidget& window, const std::function<void(xcb_connection_t*, xcb_window_t)>& send,
                  QEventLoop::ProcessEventsFlags flags, int sliceMs = 0);

}  // namespace qvtest
