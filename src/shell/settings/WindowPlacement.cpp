#include "shell/settings/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <algorithm>

#include <cmath>

#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

std::optional<int> ReadOptionalInteger(const TRegistry& registry, const QString& name)
{
    try {
        if (registry.ValueExists(name))
            return registry.ReadInteger(name);
    } catch (const ERegistryException&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<TWindowPlacement> LoadMainWindowPlacement()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!registry.KeyExists(ProgramRegistryKey) || !registry.OpenKeyReadOnly(ProgramRegistryKey))
        return std::nullopt;
    TWindowPlacement placement;
    try {
        placement.firstOpen = registry.ValueExists(RegValue::MainFormFirstOpen)
            && registry.ReadBool(RegValue::MainFormFirstOpen);
    } catch (const ERegistryException&) {
        placement.firstOpen = false;
    }
    placement.state = ReadOptionalInteger(registry, RegValue::MainWindowState);
    placement.x = ReadOptionalInteger(registry, RegValue::MainWindowX);
    placement.y = ReadOptionalInteger(registry, RegValue::MainWindowY);
    placement.cx = ReadOptionalInteger(registry, RegValue::MainWindowCX);
    placement.cy = ReadOptionalInteger(registry, RegValue::MainWindowCY);
    return placement;
}

void SaveMainWindowPlacement(bool minimized, bool maximized, const QRect& lastNormal)
{
    TRegistry registry;
    if (!OpenProgramRegistryKey(&registry))
        throw ERegistryException("Cannot open the program's settings key");
    registry.WriteBool(RegValue::MainFormFirstOpen, true);
    registry.WriteInteger(RegValue::MainWindowState, (maximized && !minimized) ? 2 : 0);
    registry.WriteInteger(RegValue::MainWindowX, lastNormal.x());
    registry.WriteInteger(RegValue::MainWindowY, lastNormal.y());
    registry.WriteInteger(RegValue::MainWindowCX, lastNormal.width());
    registry.WriteInteger(RegValue::MainWindowCY, lastNormal.height());
}

TMainWindowPlacementDecision FirstRunPlacement(const QRect& screen)
{
    TMainWindowPlacementDecision decision;
    decision.isFirstRun = true;
    // Nearest integer with halves to the even neighbour; the offsets use
    // integer division.
    const int width = static_cast<int>(std::nearbyint(0.7 * screen.width()));
    const int height = static_cast<int>(std::nearbyint(0.7 * screen.height()));
    decision.normalGeometry = QRect(screen.x() + (screen.width() - width) / 2,
                                    screen.y() + (screen.height() - height) / 2, width, height);
    decision.maximized = true;
    return decision;
}

TMainWindowPlacementDecision DecideMainWindowPlacement(const std::optional<TWindowPlacement>& stored,
                                                       const QRect& designed, const QRect& screen,
                                                       const QList<QRect>& available)
{
    TMainWindowPlacementDecision decision;
    decision.normalGeometry = designed;
    if (!stored) {
        decision.keepDesigned = true;
        return decision;
    }
    if (!stored->firstOpen)
        return FirstRunPlacement(screen);

    QRect& g = decision.normalGeometry;
    if (stored->x)
        g.moveLeft(*stored->x);
    if (stored->y)
        g.moveTop(*stored->y);
    if (stored->cx)
        g.setWidth(*stored->cx);
    if (stored->cy)
        g.setHeight(*stored->cy);
    decision.maximized = stored->state.has_value() && *stored->state != 0;
    g = ClampToScreens(g, available);
    return decision;
}

QRect ClampToScreens(const QRect& outer, const QList<QRect>& available)
{
    if (available.isEmpty())
        return outer;
    QRect area = available.first();
    long long best = 0;
    for (const QRect& a : available) {
        const QRect common = a.intersected(outer);
        const long long overlap = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        if (overlap > best) {
            best = overlap;
            area = a;
        }
    }
    QRect r = outer;
    r.setWidth(std::clamp(r.width(), 1, std::max(area.width(), 1)));
    r.setHeight(std::clamp(r.height(), 1, std::max(area.height(), 1)));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

QList<QRect> AvailableScreenAreas()
{
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            areas << s->availableGeometry();
    return areas;
}

QRect OuterGeometry(const QWidget* window)
{
    return window ? window->frameGeometry() : QRect();
}

namespace {

const char kPendingOuter[] = "qvPendingOuterPlacement";
const char kPendingAttempts[] = "qvPendingOuterAttempts";

// The frame's share of the outer size; empty while the window manager has
// not framed the window yet (or when it draws no frame at all).
QSize FrameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

}  // namespace

void ApplyMainWindowPlacement(QWidget* window, const TMainWindowPlacementDecision& decision)
{
    if (!window || decision.keepDesigned)
        return;
    const QRect& outer = decision.normalGeometry;
    window->setWindowState(Qt::WindowNoState);
    // A top-level window's position is its frame's, before and after it is
    // shown; its size is the client's.
    window->move(outer.topLeft());
    const QSize extra = FrameExtra(window);
    window->resize(outer.size() - extra);
    if (extra.isEmpty() || !window->isVisible() || decision.maximized)
        window->setProperty(kPendingOuter, outer);
    else
        window->setProperty(kPendingOuter, QVariant());
    if (decision.maximized)
        window->setWindowState(Qt::WindowMaximized);
}

bool FinishOuterPlacement(QWidget* window)
{
    if (!window)
        return false;
    const QVariant pending = window->property(kPendingOuter);
    if (!pending.isValid())
        return false;
    // The window manager frames a window before it shows it: once the window
    // is exposed in the normal state its frame is known (and empty when
    // there is none). A window opened maximized gets its normal placement
    // when it is first restored, wherever the window manager put it.
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->isExposed() || window->windowState() != Qt::WindowNoState)
        return true;
    const QRect outer = pending.toRect();
    // The frame can change while the window manager restores the window
    // (a maximized window has none at the sides): the placement is applied
    // again until the outer rectangle is right, a few times at most (the
    // window manager may answer our first moves with its own restore).
    const int attempts = window->property(kPendingAttempts).toInt();
    if (window->frameGeometry() == outer || attempts >= 8) {
        window->setProperty(kPendingOuter, QVariant());
        window->setProperty(kPendingAttempts, QVariant());
        return false;
    }
    window->setProperty(kPendingAttempts, attempts + 1);
    // Not inside the event being delivered: the move and resize follow it.
    QMetaObject::invokeMethod(
        window,
        [window, outer] {
            window->move(outer.topLeft());
            window->resize(outer.size() - FrameExtra(window));
        },
        Qt::QueuedConnection);
    return true;
}
