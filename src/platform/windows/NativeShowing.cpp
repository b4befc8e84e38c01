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
    return WmState(c, w) == kIconicState ? TNativeShowing::Hidden : TNativeShowing::NotShown;
}

void RemapNativeWindow(const QWidget* window)
{
    xcb_connection_t* c = qv::XConnection();
    const xcb_window_t w = NativeWindow(window);
    if (!c || !w)
        return;
    xcb_map_window(c, w);
    xcb_flush(c);
}
