#include "shell/settings/WindowPlacement.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <algorithm>

#include <cmath>
#include <cstdlib>

#include "platform/win/TRegistry.h"
#include "platform/windows/NativeShowing.h"
#include "platform/windows/OwnerCentring.h"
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

const char* const kPendingOuter = kProgramPlacingProperty;
const char kPendingAttempts[] = "qvPendingOuterAttempts";
// A placement asked of the window manager, and since when.
const char kPendingAskedAt[] = "qvPendingOuterAskedAt";
const char kPendingWatch[] = "qvPendingOuterWatch";
// How many times the placement is asked again when the window manager has
// put the window elsewhere, or framed it anew since (a maximized window has
// no borders, and is restored with them).
constexpr int kMostPlacementRequests = 8;
// The window manager acts on a request in its own time, on a busy machine
// seconds late, and tells nothing when it puts the window just where the
// program said: where it holds the window is looked at this often...
constexpr int kPlacementLookMs = 100;
// ...and for this long at most; the window then stays where it is, and the
// user's own moves count again.
constexpr int kPlacementAnswerMs = 15000;

// The frame's share of the outer size; empty while the window manager has
// not framed the window yet (or when it draws no frame at all).
QSize FrameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

// Where the window manager holds the window now, frame included, once it
// has acted on all the program asked (nothing while a request is on its
// way). The X server is asked: the toolkit tells of a move at once, before
// the window manager has made it, and learns of a new frame (the borders
// a window restored from maximized gets back) in its own time.
std::optional<QRect> HeldOuter(const QWidget* window)
{
    const std::optional<TNativePlace> held = NativePlace(window);
    if (!held)
        return window->frameGeometry();
    const QRect asked = window->geometry();
    // At a scale of the desktop's a window's place rounds to a whole pixel.
    const int slack = window->devicePixelRatioF() == 1.0 ? 0 : 1;
    if (std::abs(held->Client.x() - asked.x()) > slack || std::abs(held->Client.y() - asked.y()) > slack ||
        std::abs(held->Client.width() - asked.width()) > slack ||
        std::abs(held->Client.height() - asked.height()) > slack)
        return std::nullopt;
    return held->Outer;
}

QElapsedTimer& PlacementClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

void DropPendingPlacement(QWidget* window)
{
    window->setProperty(kPendingOuter, QVariant());
    window->setProperty(kPendingAttempts, QVariant());
    window->setProperty(kPendingAskedAt, QVariant());
    if (auto* watch = window->property(kPendingWatch).value<QTimer*>())
        watch->deleteLater();
    window->setProperty(kPendingWatch, QVariant());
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
    DropPendingPlacement(window);
    if (extra.isEmpty() || !window->isVisible() || decision.maximized)
        window->setProperty(kPendingOuter, outer);
    if (decision.maximized)
        window->setWindowState(Qt::WindowMaximized);
}

bool FinishOuterPlacement(QWidget* window, bool windowManagersWord)
{
    if (!window)
        return false;
    const QVariant pending = window->property(kPendingOuter);
    if (!pending.isValid())
        return false;
    const QVariant askedAt = window->property(kPendingAskedAt);
    if (askedAt.isValid() && PlacementClock().elapsed() - askedAt.toLongLong() > kPlacementAnswerMs) {
        DropPendingPlacement(window);
        return false;
    }
    // The window manager frames a window before it shows it: once the window
    // is exposed in the normal state its frame is known (and empty when
    // there is none). A window opened maximized gets its normal placement
    // when it is first restored, wherever the window manager put it.
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->isExposed() || window->windowState() != Qt::WindowNoState)
        return true;
    if (!askedAt.isValid())
        window->setProperty(kPendingAskedAt, PlacementClock().elapsed());
    if (!window->property(kPendingWatch).isValid()) {
        auto* watch = new QTimer(window);
        watch->setInterval(kPlacementLookMs);
        QObject::connect(watch, &QTimer::timeout, window, [window] { (void)FinishOuterPlacement(window, true); });
        watch->start();
        window->setProperty(kPendingWatch, QVariant::fromValue(watch));
    }
    // The window's own moves and resizes tell at once of the place asked
    // for, before the window manager has acted on them (and on a busy
    // machine before it has acted on a restore asked for earlier): the
    // window's place counts once the window manager holds it there.
    const int attempts = window->property(kPendingAttempts).toInt();
    if (attempts > 0 && !windowManagersWord)
        return true;
    const std::optional<QRect> held = HeldOuter(window);
    if (!held)
        return true;
    const QRect outer = pending.toRect();
    if (*held == outer) {
        DropPendingPlacement(window);
        return false;
    }
    // The frame can change while the window manager restores the window
    // (a maximized window has none at the sides): the placement is asked
    // again with the frame it has now, a few times at most.
    if (attempts >= kMostPlacementRequests) {
        DropPendingPlacement(window);
        return false;
    }
    window->setProperty(kPendingAttempts, attempts + 1);
    // Not inside the event being delivered: the move and resize follow it.
    QPointer<QWidget> guard(window);
    QMetaObject::invokeMethod(
        window,
        [guard, outer, frame = held->size() - window->size()] {
            if (!guard || guard->property(kPendingOuter).toRect() != outer)
                return;
            guard->move(outer.topLeft());
            guard->resize(outer.size() - frame);
        },
        Qt::QueuedConnection);
    return true;
}
