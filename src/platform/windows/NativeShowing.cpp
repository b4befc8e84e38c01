/*
 * Asks the X server itself where a top-level window is and whether it can be seen, whatever the
 * toolkit believes. Each public function needs a connection and an existing native window, and
 * without them answers Unknown or nothing, or does nothing. The queries wait for their replies, so
 * a call costs one or more round trips, and a null reply counts as no answer. NativePlace combines
 * the other three queries and alone converts device pixels to the toolkit's.
 */
#include "platform/windows/NativeShowing.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "platform/windows/XConnection.h"

namespace {

// The native window of a top-level widget that has one already (asking a
// widget for its id would create one).
xcb_window_t NativeWindow(const QWidget* window)
{
    // Child widgets and windows not yet created give 0, which is no X window id, so callers take
    // it as "no window".
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return 0;
    return xcb_window_t(window->internalWinId());
}

// The ICCCM state the window manager keeps on a window it manages:
// 1 normal, 3 iconic; 0 when it keeps none (withdrawn, or never managed).
uint32_t WmState(xcb_connection_t* c, xcb_window_t w)
{
    static constexpr char kName[] = "WM_STATE";
    const std::unique_ptr<xcb_intern_atom_reply_t, qv::TFreeXReply> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return 0;
    const std::unique_ptr<xcb_get_property_reply_t, qv::TFreeXReply> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, atom->atom, 0, 2), nullptr));
    // The length is in bytes, so 4 is one whole 32-bit item, the state. A property of another type
    // comes back without data and fails here.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
}

}  // namespace

TNativeShowing NativeShowing(const QWidget* window)
{
    xcb_connection_t* c = qv::XConnection();
    const xcb_window_t w = NativeWindow(window);
    if (!c || !w)
        return TNativeShowing::Unknown;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, qv::TFreeXReply> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!attributes)
        return TNativeShowing::Unknown;
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        return TNativeShowing::Shown;
    // Mapped inside a frame the window manager took down (another desktop).
    if (attributes->map_state == XCB_MAP_STATE_UNVIEWABLE)
        return TNativeShowing::Hidden;
    constexpr uint32_t kIconicState = 3;
    // Only an unmapped window gets this far: the window manager's record tells a minimized one
    // from one it does not show.
    return WmState(c, w) == kIconicState ? TNativeShowing::Hidden : TNativeShowing::NotShown;
}

void RemapNativeWindow(const QWidget* window)
{
    xcb_connection_t* c = qv::XConnection();
    const xcb_window_t w = NativeWindow(window);
    if (!c || !w)
        return;
    // The request waits in the connection's buffer until the flush sends it. No reply is awaited,
    // so the window may still be unmapped on return.
    xcb_map_window(c, w);
    xcb_flush(c);
}

std::optional<QRect> NativeClientRect(const QWidget* window)
{
    xcb_connection_t* c = qv::XConnection();
    const xcb_window_t w = NativeWindow(window);
    if (!c || !w)
        return std::nullopt;
    const std::unique_ptr<xcb_get_geometry_reply_t, qv::TFreeXReply> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geometry)
        return std::nullopt;
    // The geometry's x and y count from the parent, which may be the window manager's frame, so
    // the window's own corner is translated to the root: 1,20 inside a frame at 300,200 gives
    // 301,220.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, qv::TFreeXReply> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, geometry->root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

std::optional<QMargins> NativeFrameExtents(const QWidget* window)
{
    xcb_connection_t* c = qv::XConnection();
    const xcb_window_t w = NativeWindow(window);
    if (!c || !w)
        return std::nullopt;
    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, qv::TFreeXReply> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QMargins();
    const std::unique_ptr<xcb_get_property_reply_t, qv::TFreeXReply> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!property)
        return std::nullopt;
    if (property->format != 32 || xcb_get_property_value_length(property.get()) < 16)
        return QMargins();
    // Left, right, top, bottom.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    // QMargins takes left, top, right, bottom, so the middle two change places: 1, 1, 20, 4
    // becomes QMargins(1, 20, 1, 4).
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

std::optional<TNativePlace> NativePlace(const QWidget* window)
{
    const std::optional<QRect> client = NativeClientRect(window);
    const std::optional<QMargins> frame = NativeFrameExtents(window);
    if (!client || !frame)
        return std::nullopt;
    // The X server counts device pixels; at a scale of the desktop's a
    // window's place rounds to a whole one.
    const qreal scale = window->devicePixelRatioF();
    const auto logical = [scale](const QRect& r) {
        // Place and size are rounded separately: at a scale of 1.5, x 301 becomes 201 and width
        // 500 becomes 333.
        return QRect(qRound(r.x() / scale), qRound(r.y() / scale), qRound(r.width() / scale),
                     qRound(r.height() / scale));
    };
    return TNativePlace{logical(*client), logical(client->marginsAdded(*frame)),
                        NativeShowing(window) == TNativeShowing::Shown};
}
