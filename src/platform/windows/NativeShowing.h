#pragma once

// Whether a top-level window the program has shown is on the screen as the
// X server and the window manager hold it. A window the window manager never
// maps, or one withdrawn behind the program's back, stays "visible" to Qt:
// a modal window in that state blocks the program with nothing to close.

#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

enum class TNativeShowing {
    Unknown,   // not an X session, or no native window yet
    Shown,     // mapped, and its frame too
    Hidden,    // the window manager holds it out of sight: minimized, on
               // another desktop, shaded
    NotShown,  // unmapped and not minimized: the window manager does not
               // show it at all
};

TNativeShowing NativeShowing(const QWidget* window);

// Asks the X server to map the window again: the window manager gets the
// request it may have lost and shows the window.
void RemapNativeWindow(const QWidget* window);

// The window's own rectangle (its frame aside) on the screen as the X server
// holds it: where the window manager has put it. The toolkit tells of a move
// or resize the program asks for at once, before the window manager has
// acted on it. Nothing off X or before the window has a native window.
std::optional<QRect> NativeClientRect(const QWidget* window);
// The frame the window manager says it draws around the window now
// (_NET_FRAME_EXTENTS); none when it says nothing. Nothing off X.
std::optional<QMargins> NativeFrameExtents(const QWidget* window);

// Where the window manager holds the window now, as the X server tells:
// the window's own rectangle and the outer one its frame makes, in the
// toolkit's pixels (a scaled desktop's device pixels divided out). Nothing
// off X or before the window has a native window. `Shown` is false while
// the window is not on the screen: not mapped yet, or still being framed
// and placed by the window manager (its frame not mapped), when the X
// server holds it wherever the framing has got to (the screen's corner).
struct TNativePlace {
    QRect Client;
    QRect Outer;
    bool Shown = false;
};
std::optional<TNativePlace> NativePlace(const QWidget* window);
