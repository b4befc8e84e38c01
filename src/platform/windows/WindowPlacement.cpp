#include "platform/windows/WindowPlacement.h"
#include "platform/windows/NativeShowing.h"
#include "platform/windows/OwnerCentring.h"
#include "platform/windows/WindowManagerFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "platform/widgets/TScrollColumn.h"
#include "platform/win/TRegistry.h"

QSize ScreenLessFifteenPercent(const QSize& screen)
{
    const int cut = int(std::nearbyint(std::max(screen.width(), screen.height()) * 0.15));
    return QSize(std::max(1, screen.width() - cut), std::max(1, screen.height() - cut));
}

TWindowPlacement DecideWindowPlacement(const TStoredWindowPlacement& stored, const QRect& screen,
                                       QPoint designedTopLeft, const TFirstOpenRule& rule)
{
    TWindowPlacement d;
    const QSize def = rule ? rule(screen.size()) : ScreenLessFifteenPercent(screen.size());
    d.TopLeft = designedTopLeft;
    if (!stored.FirstOpen) {
        d.Size = def;
        return d;
    }
    auto valid = [](const std::optional<int>& v) { return v && *v > 0; };
    d.Size = QSize(valid(stored.W) ? *stored.W : def.width(), valid(stored.H) ? *stored.H : def.height());
    if (stored.Maximized || d.Size.width() > screen.width() || d.Size.height() > screen.height()) {
        d.Maximize = true;
        return d;
    }
    d.Move = true;
    d.TopLeft.setX(std::clamp(designedTopLeft.x(), screen.left(), screen.left() + screen.width() - d.Size.width()));
    d.TopLeft.setY(std::clamp(designedTopLeft.y(), screen.top(), screen.top() + screen.height() - d.Size.height()));
    return d;
}

namespace {

bool ReadFlag(const TRegistry& r, const QString& name)
{
    try {
        return r.ValueExists(name) && r.ReadBool(name);
    } catch (...) {
        return false;
    }
}

std::optional<int> ReadOptionalInt(const TRegistry& r, const QString& name)
{
    try {
        if (r.ValueExists(name))
            return r.ReadInteger(name);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

TStoredWindowPlacement ReadWindowPlacement(const TRegistry& key, const QString& formName)
{
    TStoredWindowPlacement s;
    s.FirstOpen = ReadFlag(key, formName + QStringLiteral("FirstOpen"));
    s.Maximized = ReadFlag(key, formName + QStringLiteral("Maximized"));
    s.W = ReadOptionalInt(key, formName + QStringLiteral("W"));
    s.H = ReadOptionalInt(key, formName + QStringLiteral("H"));
    return s;
}

QRect WindowScreenArea(const QWidget* window)
{
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void LoadWindowPlacement(QWidget* window, const TRegistry& key, const QString& formName, const TFirstOpenRule& rule)
{
    if (!window)
        return;
    const TWindowPlacement d =
        DecideWindowPlacement(ReadWindowPlacement(key, formName), WindowScreenArea(window), window->pos(), rule);
    window->resize(d.Size.expandedTo(window->minimumSize()));
    if (d.Move)
        window->move(d.TopLeft);
    if (d.Maximize)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SaveWindowPlacement(const QWidget* window, TRegistry& key, const QString& formName)
{
    if (!window)
        return;
    key.WriteBool(formName + QStringLiteral("FirstOpen"), true);
    const Qt::WindowStates state = window->windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        key.WriteInteger(formName + QStringLiteral("H"), window->height());
        key.WriteInteger(formName + QStringLiteral("W"), window->width());
    }
    key.WriteBool(formName + QStringLiteral("Maximized"), bool(state & Qt::WindowMaximized));
}

QRect KeepRectOnScreen(const QRect& window, const QRect& screen)
{
    QRect r = window;
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

QWidget* PlacementOwner(const QWidget* window)
{
    if (!window)
        return nullptr;
    if (QWidget* parent = window->parentWidget(); parent && parent->window()->isVisible())
        return parent->window();
    if (QWidget* active = QApplication::activeWindow(); active && active != window && active->isVisible())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    return nullptr;
}

namespace {

// A title bar and borders measure a few dozen pixels. Margins beyond that,
// or below zero, are read while the window manager is still framing a
// window (its frame starts 1 x 1, at the screen's corner) or from a frame
// kept from before the window was last hidden.
constexpr int kMostFrameMargin = 100;

bool PlausibleFrame(const QRect& frame, const QRect& inner)
{
    const int margins[] = {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom()};
    return std::all_of(std::begin(margins), std::end(margins),
                       [](int m) { return m >= 0 && m <= kMostFrameMargin; });
}

}  // namespace

QRect WindowFrameRect(const QWidget* window)
{
    // A frameless window is its own frame. The window system's frame of one
    // is worked out from the window manager's (empty) frame around it, and
    // when read while that frame is still being placed it keeps the
    // window's whole offset as margins: the frame would be at the screen's
    // corner while the window is shown in its place.
    const QRect inner = window->geometry();
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return inner;
    // The widget keeps the frame it last learnt of; the window system is
    // asked again when that is no frame at all.
    if (const QRect frame = window->frameGeometry(); PlausibleFrame(frame, inner))
        return frame;
    if (const QWindow* handle = window->windowHandle()) {
        const QRect frame = handle->frameGeometry();
        const QRect handleInner = handle->geometry();
        if (PlausibleFrame(frame, handleInner))
            return inner.adjusted(frame.left() - handleInner.left(), frame.top() - handleInner.top(),
                                  frame.right() - handleInner.right(), frame.bottom() - handleInner.bottom());
    }
    // Not framed yet: the window manager adds its frame around it.
    return inner;
}

QRect CentredOverOwner(const QWidget* window, QSize size)
{
    const QWidget* owner = PlacementOwner(window);
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect over = owner ? WindowFrameRect(owner) : area;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(over.center());
    return KeepRectOnScreen(r, area);
}

int TitleBarFrameWidth(const QWidget* window)
{
    if (!window)
        return 0;
    // The title as Qt hands it to the window manager: the program's name
    // after a dash.
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.endsWith(program))
        title = title.isEmpty() ? program : title + QStringLiteral(" \u2014 ") + program;
    if (title.isEmpty())
        return 0;
    // The default title bar of the usual window managers: bold sans of
    // 8 points, beside the window menu and the iconify, maximize and close
    // buttons (some 100 px with their gaps), and a margin inside the label.
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(8);
    font.setBold(true);
    int buttonsAndMargins = 99 + 2 * 7;
    // A window manager that names the font it was set to draws in that;
    // the window menu and the three buttons are square, as high as the
    // title's line, and grow with it.
    if (const std::optional<QFont> set = WindowManagerTitleFont()) {
        buttonsAndMargins += 4 * std::max(0, QFontMetrics(*set).height() - QFontMetrics(font).height());
        font = *set;
    }
    // The window manager lays its title out with a text engine of its own
    // that puts each letter at a whole pixel: a title is up to a pixel a
    // letter wider than Qt measures it in the same font (15 px on a title
    // of 335 px in bold 12 points). Each letter is counted whole, and 4 %
    // more keeps the title whole.
    const QFontMetricsF letters(font);
    double whole = 0;
    for (const QChar c : title)
        whole += std::ceil(letters.horizontalAdvance(c));
    const int text = std::max(QFontMetrics(font).horizontalAdvance(title), int(std::ceil(whole)));
    return text + (text + 24) / 25 + buttonsAndMargins;
}

void WidenForTitle(QWidget* window)
{
    if (!window || !window->isWindow() || (window->windowFlags() & Qt::FramelessWindowHint))
        return;
    const int frame = std::max(0, window->frameGeometry().width() - window->width());
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() - frame : QWIDGETSIZE_MAX;
    const int needed = std::min(TitleBarFrameWidth(window) - frame, most);
    if (window->width() >= needed)
        return;
    // A window its layout keeps at the size of its contents would be put
    // back to that width at the layout's next run: it keeps that height,
    // fixed, at the width its title needs.
    if (QLayout* layout = window->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        layout->activate();
        const int height = window->height();
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        window->setFixedSize(needed, height);
        return;
    }
    // A window of a fixed size keeps it fixed, only wider.
    const bool fixed = window->minimumWidth() == window->maximumWidth();
    if (window->maximumWidth() < needed)
        window->setMaximumWidth(needed);
    if (fixed)
        window->setMinimumWidth(needed);
    window->resize(needed, window->height());
}

namespace {

// The thickest frame the window manager has put around a window that is
// not maximised, side by side: a maximised window's frame lacks the
// borders.
QMargins& ThickestMargins()
{
    static QMargins margins;
    return margins;
}

QSize ThickestFrame()
{
    const QMargins& m = ThickestMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

QMargins MarginsAround(const QRect& inner, const QRect& frame)
{
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

QMargins Thicker(const QMargins& a, const QMargins& b)
{
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
                    std::max(a.bottom(), b.bottom()));
}

// The frame a window has, or will have once the window manager frames it:
// the thickest it has given any window, or its owner's where that is
// thicker (the same window manager draws both). A window placed by its
// inside alone as it first opens would come lower by the frame's thickness
// than when it opens again framed, and a screen reader that learnt the
// first place would point above what is drawn. The owner alone will not
// do: maximised, its frame has no borders, and a window as tall as the
// screen would be framed a border's width above its top.
QRect ExpectedFrameRect(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect frame = WindowFrameRect(window);
    if (frame != inner || (window->windowFlags() & Qt::FramelessWindowHint))
        return frame;
    QMargins margins = ThickestMargins();
    if (const QWidget* owner = PlacementOwner(window); owner && !(owner->windowFlags() & Qt::FramelessWindowHint))
        margins = Thicker(margins, MarginsAround(owner->geometry(), WindowFrameRect(owner)));
    return inner.marginsAdded(margins);
}

// Moves a window's outer rectangle to `topLeft`. QWidget::move counts from
// the frame the widget last learnt of, which may be one being made: the
// window itself is put where its frame, as far as it is known, leaves it.
void MoveFrameTo(QWidget* window, QPoint topLeft)
{
    const QRect inner = window->geometry();
    const QPoint client = topLeft + (inner.topLeft() - ExpectedFrameRect(window).topLeft());
    window->move(client + (window->pos() - inner.topLeft()));
}

}  // namespace

namespace {

// The frame the window manager puts around `window`: its own once it has
// one, else as thick as the owner's or the thickest seen.
QSize FrameAround(const QWidget* window, const QWidget* owner)
{
    const QRect outer = WindowFrameRect(window);
    QSize frame = outer.size() - window->size();
    if (!frame.isNull()) {
        // A frame still being made can read oddly: only a title bar and
        // borders of a usual thickness count.
        const QMargins margins = MarginsAround(window->geometry(), outer);
        if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && margins.left() >= 0 &&
            margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0 && frame.width() <= 64 &&
            frame.height() <= 128)
            ThickestMargins() = Thicker(ThickestMargins(), margins);
        return frame;
    }
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return frame;
    if (owner)
        frame = WindowFrameRect(owner).size() - owner->size();
    return frame.expandedTo(ThickestFrame());
}

// A least size the window was made with for the usual font is lowered to
// what the screen holds at a larger one (`most`, its frame aside); what its
// layout needs to show its controls whole still holds, and contents that
// need more height than that scroll, the buttons beside them in sight.
void LowerLeastSizeToFit(QWidget* window, QSize most)
{
    const QSize least = window->minimumSize();
    if (least.width() <= most.width() && least.height() <= most.height())
        return;
    QLayout* layout = window->layout();
    // A window its layout holds at the size of its contents would keep
    // that size: it may be made smaller, as far as its contents let it.
    if (layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->setMinimumSize(0, 0);
    }
    // Contents wider than the screen (a portrait screen, a netbook at a
    // larger font) scroll from side to side where they are widest, the
    // window's buttons staying in sight; then those too high scroll up and
    // down.
    if (layout && layout->totalMinimumSize().width() > most.width())
        ScrollToFitWidth(window, most.width());
    if (layout && layout->totalMinimumSize().height() > most.height())
        ScrollToFitHeight(window, most.height());
    const QSize needed = layout ? layout->totalMinimumSize() : QSize(0, 0);
    window->setMinimumSize(least.boundedTo(most).expandedTo(needed.boundedTo(least)));
}

// Two rectangles the same but for a pixel of rounding: at a desktop scale
// the X server's device pixels and the toolkit's round apart.
bool SameWithinAPixel(const QRect& a, const QRect& b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

// Makes the window no larger than its screen holds with its frame, and
// moves it back inside the screen, from where it stands. The window
// manager's frame and place are taken from the X server. What the toolkit
// was told on the way may be a frame being made (the window at 0,0 inside
// it, the title bar counted below) or the place the window was made at: a
// resize carries the toolkit's place along, and the window would land there
// with its title bar above the screen. Unless the window manager has just
// acted (`afterWindowManager`), a window the X server holds elsewhere than
// the toolkit asked has a request of the program's still on its way, and is
// left to it.
void KeepFramedOnScreen(QWidget* window, bool afterWindowManager)
{
    const QWidget* owner = PlacementOwner(window);
    const QRect area = WindowScreenArea(owner ? owner : window);
    const std::optional<TNativePlace> held = NativePlace(window);
    const bool framed = held && held->Outer != held->Client;
    const QSize frame = framed ? held->Outer.size() - held->Client.size() : FrameAround(window, owner);
    const QSize most = (area.size() - frame).expandedTo(QSize(1, 1));
    LowerLeastSizeToFit(window, most);
    const QSize size = window->size().boundedTo(most);
    // While the window manager frames and places the window, the X server
    // holds it wherever that has got to: only its size is settled then.
    if (!held || !held->Shown) {
        if (size != window->size() && (!held || afterWindowManager))
            window->resize(size);
        return;
    }
    if (!afterWindowManager && !SameWithinAPixel(held->Client, window->geometry()))
        return;
    const QRect outer = KeepRectOnScreen(QRect(held->Outer.topLeft(), size + frame), area);
    const QRect client(outer.topLeft() + (held->Client.topLeft() - held->Outer.topLeft()), size);
    if (size != window->size() || !SameWithinAPixel(client, held->Client))
        window->setGeometry(client);
}

}  // namespace

namespace {

// The size half of FitOnScreen: the window no larger than the screen holds
// with its frame. Answers the screen's area and the frame reckoned with.
std::pair<QRect, QSize> FitSizeOnScreen(QWidget* window)
{
    const QWidget* owner = PlacementOwner(window);
    const QRect area = WindowScreenArea(owner ? owner : window);
    const QSize frame = FrameAround(window, owner);
    const QSize most = (area.size() - frame).expandedTo(QSize(1, 1));
    LowerLeastSizeToFit(window, most);
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));
    return {area, frame};
}

}  // namespace

void FitOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const auto [area, frame] = FitSizeOnScreen(window);
    // A window already on the screen is moved back inside it whole, its
    // title bar reckoned with before the window manager has framed it.
    if (window->isVisible()) {
        const QRect outer(ExpectedFrameRect(window).topLeft(), window->size() + frame);
        const QRect inside = KeepRectOnScreen(outer, area);
        if (inside.topLeft() != outer.topLeft())
            MoveFrameTo(window, inside.topLeft());
    }
}

void PlaceInScreenMiddle(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    FitOnScreen(window);
    const QWidget* owner = PlacementOwner(window);
    const QRect area = WindowScreenArea(owner ? owner : window);
    QRect outer(QPoint(0, 0), window->size() + FrameAround(window, owner));
    outer.moveCenter(area.center());
    MoveFrameTo(window, KeepRectOnScreen(outer, area).topLeft());
}

void AdjustSizeAboutCentre(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const std::optional<TNativePlace> held = window->isVisible() ? NativePlace(window) : std::nullopt;
    const QRect before = window->geometry();
    window->adjustSize();
    // The toolkit's own idea of the place may be a step of the window
    // manager's, or a request of the program's not yet carried out: only
    // where the X server holds the window, framed, is it known.
    if (!held || !held->Shown || held->Outer == held->Client || window->size() == before.size() ||
        !SameWithinAPixel(held->Client, before))
        return;
    const QWidget* owner = PlacementOwner(window);
    QRect outer(QPoint(0, 0), window->size() + (held->Outer.size() - held->Client.size()));
    outer.moveCenter(held->Outer.center());
    outer = KeepRectOnScreen(outer, WindowScreenArea(owner ? owner : window));
    const QRect client(outer.topLeft() + (held->Client.topLeft() - held->Outer.topLeft()), window->size());
    if (client != window->geometry())
        window->setGeometry(client);
}

void FitMaximisedOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QWidget* owner = PlacementOwner(window);
    const QRect area = WindowScreenArea(owner ? owner : window);
    // Maximised, only the title bar is around it.
    QSize frame = WindowFrameRect(window).size() - window->size();
    if (frame.isNull() && owner && (owner->windowState() & Qt::WindowMaximized))
        frame = WindowFrameRect(owner).size() - owner->size();
    if (frame.isNull())
        frame = ThickestFrame();
    LowerLeastSizeToFit(window, (area.size() - frame).expandedTo(QSize(1, 1)));
}

void CentreOverOwner(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QRect frame = ExpectedFrameRect(window);
    const QRect place = CentredOverOwner(window, frame.size());
    if (place.topLeft() != frame.topLeft())
        MoveFrameTo(window, place.topLeft());
}

namespace {

class TOwnerCentring : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
            // The user is at work in the window: a size it takes from now on
            // is theirs to place.
            if (watched->isWidgetType()) {
                QWidget* w = static_cast<QWidget*>(watched)->window();
                if (w->property(kPlaced).isValid())
                    w->setProperty(kPlaced, QVariant());
                if (w->property(kFramingUntil).isValid())
                    w->setProperty(kFramingUntil, QVariant());
            }
            return false;
        }
        if (type == QEvent::WindowStateChange && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (qobject_cast<QMainWindow*>(w) &&
                (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
                !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
                w->setProperty(kRestored, true);
                WatchFraming(w);
            }
            return false;
        }
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize && type != QEvent::Move) ||
            !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow())
            return false;
        // The window manager has framed a window: windows opened later are
        // reckoned with a frame as thick before they have their own.
        if (event->spontaneous() && (type == QEvent::Move || type == QEvent::Resize) && w->isVisible() &&
            (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window))
            (void)FrameAround(w, nullptr);
        if (qobject_cast<QMainWindow*>(w)) {
            // A main window opens no larger than the screen, and one put
            // back from maximised at a size the screen no longer holds (a
            // larger desktop font since) is brought back inside it once the
            // window manager has framed it.
            if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
                return false;
            if (type == QEvent::Show && !event->spontaneous())
                FitOnScreen(w);
            else if (w->property(kRestored).isValid() && w->isVisible() && WindowFrameRect(w) != w->geometry() &&
                     !w->property(kProgramPlacingProperty).isValid()) {
                // The window manager may give the maximised frame (a title
                // bar alone) first and the borders later, on a busy machine
                // much later: the window is fitted again until a frame with
                // its borders has been seen. The program's own placement of
                // it, begun meanwhile, comes first: the size the window
                // manager gave on the way is not the one it is fitted from.
                if (WindowFrameRect(w).width() > w->width())
                    w->setProperty(kRestored, QVariant());
                QTimer::singleShot(0, w, [w] {
                    if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) &&
                        !w->property(kProgramPlacingProperty).isValid())
                        FitOnScreen(w);
                });
            }
            return false;
        }
        // Framed by the window manager as it settles: a frame thicker than
        // the one reckoned with as it showed may leave its edge off the
        // screen, which brings it back inside.
        if (event->spontaneous() && (type == QEvent::Move || type == QEvent::Resize) && w->isVisible() &&
            w->property(kPlaced).isValid() && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window) &&
            !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            const QWidget* owner = PlacementOwner(w);
            const QSize area = WindowScreenArea(owner ? owner : w).size();
            const QSize frame = FrameAround(w, owner);
            if (w->width() + frame.width() > area.width() || w->height() + frame.height() > area.height())
                QTimer::singleShot(0, w, [guard = QPointer<QWidget>(w)] {
                    if (guard && guard->isVisible() &&
                        !(guard->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
                        KeepFramedOnScreen(guard, true);
                });
        }
        // Shown again from the task bar, framed, moved or resized by the
        // window manager or the user: the window system's own events.
        if (event->spontaneous())
            return false;
        if (type == QEvent::Hide) {
            w->setProperty(kPlaced, QVariant());
            return false;
        }
        if (type == QEvent::Resize) {
            KeepCentre(w, *static_cast<QResizeEvent*>(event));
            return false;
        }
        if (type == QEvent::Move) {
            // The program put the window somewhere of its own: a later
            // growth keeps that place's centre.
            if (!m_moving && w->isVisible() && w->property(kPlaced).isValid()) {
                w->setProperty(kPlaced, WindowFrameRect(w));
                w->setProperty(kPlacedSize, w->size());
            }
            return false;
        }
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
            // Maximised, it is the screen's size only if it may be as small.
            if ((w->windowState() & Qt::WindowMaximized) &&
                (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window))
                FitMaximisedOnScreen(w);
            return false;
        }
        // A window larger than the screen (a large desktop font) opens at
        // the screen's size; what it holds scrolls. Its place is given
        // below, once: a second request on the way (inside the screen from
        // wherever it was made) may be answered by the X server after the
        // last, and a resize then carries that stale place along.
        if (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window)
            (void)FitSizeOnScreen(w);
        // The show event comes before the window is mapped: a move here is
        // where the window manager first puts it. Tool windows keep the place
        // their owner gives them; their title shows whole all the same.
        if (w->windowType() == Qt::Tool)
            WidenForTitle(w);
        if (w->windowType() != Qt::Dialog && w->windowType() != Qt::Window)
            return false;
        WidenForTitle(w);
        Moving([w] { CentreOverOwner(w); });
        w->setProperty(kPlaced, ExpectedFrameRect(w));
        w->setProperty(kPlacedSize, w->size());
        w->setProperty(kShownAt, Clock().elapsed());
        WatchFraming(w);
        return false;
    }

private:
    // The frame rectangle the window was placed at as it showed, while it
    // settles.
    static constexpr const char* kPlaced = "qvOwnerCentringPlaced";
    static constexpr const char* kShownAt = "qvOwnerCentringShownAt";
    // The window's own size (its frame aside) where it was placed.
    static constexpr const char* kPlacedSize = "qvOwnerCentringPlacedSize";
    // A main window put back from maximised, until the window manager has
    // framed it at its normal size.
    static constexpr const char* kRestored = "qvOwnerCentringRestored";
    // A window takes its final size a moment after it shows: the layout
    // runs once its show event has shown or hidden parts of it, a list is
    // filled.
    static constexpr qint64 kSettlingMs = 1500;
    // How long after a window shows (or a main window comes back from
    // maximised) the watch looks where the window manager has really put
    // it, and how often.
    static constexpr const char* kFramingUntil = "qvOwnerCentringFramingUntil";
    static constexpr qint64 kFramingMs = 15000;
    static constexpr int kFramingLookMs = 200;

    static QElapsedTimer& Clock()
    {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock;
    }

    // The window manager frames and places a window in its own time, on a
    // busy machine late, and may leave the frame a little off the screen
    // whatever the program reckoned with: its title bar above the top, a
    // border past the edge, a window as wide as the screen without its
    // frame. The frame the X server holds is looked at a few times a
    // second while the window settles, until the user works in it, and
    // brought back inside the screen. (A move or resize the window manager
    // makes need not reach the toolkit as one: a frame drawn around a
    // window at its place moves nothing the toolkit knows of.)
    static void WatchFraming(QWidget* w)
    {
        const bool watching = w->property(kFramingUntil).isValid();
        w->setProperty(kFramingUntil, Clock().elapsed() + kFramingMs);
        if (watching)
            return;
        auto* look = new QTimer(w);
        look->setInterval(kFramingLookMs);
        QObject::connect(look, &QTimer::timeout, w, [w, look] {
            const QVariant until = w->property(kFramingUntil);
            if (!until.isValid() || Clock().elapsed() > until.toLongLong() || !w->isVisible()) {
                w->setProperty(kFramingUntil, QVariant());
                look->deleteLater();
                return;
            }
            if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
                return;
            // The program's own placement of the window (a main window put
            // back where the last start left it) is asked again until the
            // window manager holds it there, on a busy machine for many
            // seconds: the window settles after that.
            if (w->property(kProgramPlacingProperty).isValid()) {
                w->setProperty(kFramingUntil, Clock().elapsed() + kFramingMs);
                return;
            }
            try {
                KeepFramedOnScreen(w, false);
            } catch (const std::exception&) {
                // Out of memory for a layout's sizes: the window stays where it is.
            }
        });
        look->start();
    }

    // Moves the window itself, unseen by the watch on the program's moves.
    template <class F>
    void Moving(F&& move)
    {
        m_moving = true;
        move();
        m_moving = false;
    }

    // A window that grows or shrinks as it settles does so about the centre
    // it was placed at. The place is the one the program gave; what the
    // window system reports meanwhile (a frame being made, a position
    // relative to it) is not read.
    void KeepCentre(QWidget* w, const QResizeEvent& e)
    {
        const QVariant placed = w->property(kPlaced);
        if (!placed.isValid() || !w->isVisible() || !e.oldSize().isValid() || e.oldSize() == e.size())
            return;
        if (Clock().elapsed() - w->property(kShownAt).toLongLong() > kSettlingMs ||
            (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            w->setProperty(kPlaced, QVariant());
            return;
        }
        // The growth is reckoned from the size the window had where it was
        // placed: a size the window system reported on the way (a window
        // manager's word about the window as it was before it was laid out,
        // answered late) is put right by the window's layout at once, and
        // that is no growth.
        const QSize placedSize = w->property(kPlacedSize).toSize();
        const QSize growth = e.size() - (placedSize.isValid() ? placedSize : e.oldSize());
        w->setProperty(kPlacedSize, e.size());
        const QRect before = placed.toRect();
        if (growth.isNull()) {
            // No growth, yet the resize went out with the place the toolkit
            // holds, which may be the answer to an earlier request of the
            // program's arriving late: the place given is asked again.
            if (ExpectedFrameRect(w).topLeft() != before.topLeft())
                Moving([&] { MoveFrameTo(w, before.topLeft()); });
            return;
        }
        QRect after(QPoint(0, 0), before.size() + growth);
        after.moveTopLeft(before.topLeft() - QPoint((after.width() - before.width()) / 2,
                                                    (after.height() - before.height()) / 2));
        const QWidget* owner = PlacementOwner(w);
        after = KeepRectOnScreen(after, WindowScreenArea(owner ? owner : w));
        w->setProperty(kPlaced, after);
        if (after.topLeft() != before.topLeft())
            Moving([&] { MoveFrameTo(w, after.topLeft()); });
    }

    bool m_moving = false;
};

}  // namespace

QObject* NewOwnerCentring(QObject* parent) { return new TOwnerCentring(parent); }
