#include "platform/widgets/BusStates.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
// QtDBus comes through Qt's own include folder (see CMakeLists.txt).
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

namespace qv {

namespace {

// Where the bridge puts the program's objects on the bus, and the name it
// gives its connection to the accessibility bus.
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kBusConnection = QStringLiteral("a11y");
const QString kAccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// The bus's states that follow the toolkit's state one to one.
namespace st {
constexpr int kActive = 1, kBusy = 3, kCollapsed = 5, kEditable = 7, kExpandable = 9, kExpanded = 10, kFocusable = 11,
              kFocused = 12, kModal = 16, kMultiLine = 17, kMultiSelectable = 18, kPressed = 20, kResizable = 21,
              kSelectable = 22, kSelected = 23, kSensitive = 24, kTransient = 28, kManagesDescendants = 31,
              kIndeterminate = 32, kAnimated = 35, kIsDefault = 39, kVisited = 40, kHasPopup = 42, kReadOnly = 43;
}  // namespace st

QWidget* WidgetOf(QAccessibleInterface* a)
{
    QObject* o = a ? a->object() : nullptr;
    return o && o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
}

// The part of `w` (global coordinates) its window and the widgets it lies
// in leave in sight; empty when it or one of them is hidden.
QRect SeenRect(const QWidget* w)
{
    if (!w->isVisible())
        return {};
    QRect seen(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && !w->isWindow(); w = p, p = p->parentWidget()) {
        seen &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (seen.isEmpty())
            return {};
    }
    return seen;
}

// The widget a row or tab is drawn in: a list's rows in its viewport.
const QWidget* DrawnIn(const QWidget* w)
{
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w))
        return area->viewport();
    return w;
}

bool CheckableButton(QAccessibleInterface* a)
{
    auto* b = qobject_cast<QAbstractButton*>(WidgetOf(a));
    return b && b->isCheckable();
}

}  // namespace

bool ShownOnScreen(QAccessibleInterface* a)
{
    if (!a || !a->isValid() || a->state().invisible)
        return false;
    if (QWidget* w = WidgetOf(a))
        return !SeenRect(w).isEmpty();
    // A part drawn by a widget (a row, a tab, a menu item): where that widget
    // shows it.
    QAccessibleInterface* owner = a->parent();
    for (int depth = 0; owner && !WidgetOf(owner) && depth < 64; ++depth)
        owner = owner->parent();
    QWidget* w = WidgetOf(owner);
    if (!w || !ShownOnScreen(owner))
        return false;
    const QRect seen = SeenRect(DrawnIn(w));
    const QRect r = a->rect();
    return r.isValid() ? seen.intersects(r) : !seen.isEmpty();
}

bool IsToggleButton(QAccessibleInterface* a)
{
    // (A check box or a radio button says its own kind.)
    return a && a->isValid() && a->role() == QAccessible::Button && (a->state().checkable || CheckableButton(a));
}

quint64 BusStates(QAccessibleInterface* a)
{
    if (!a || !a->isValid())
        return 0;
    const QAccessible::State s = a->state();
    quint64 bits = 0;
    const auto set = [&bits](int state, bool on) {
        if (on)
            bits |= quint64(1) << state;
    };
    set(st::kActive, s.active);
    set(st::kEditable, s.editable);
    set(atspi::kStateEnabled, !s.disabled);
    set(st::kSensitive, !s.disabled);
    set(st::kSelected, s.selected);
    set(st::kFocused, s.focused);
    set(st::kPressed, s.pressed);
    set(atspi::kStateChecked, s.checked);
    set(st::kIndeterminate, s.checkStateMixed);
    set(st::kReadOnly, s.readOnly);
    set(st::kIsDefault, s.defaultButton);
    set(st::kExpandable, s.expandable);
    set(st::kExpanded, s.expanded);
    set(st::kCollapsed, s.collapsed);
    set(st::kBusy, s.busy);
    set(st::kAnimated, s.marqueed || s.animated);
    set(st::kResizable, s.sizeable);
    set(st::kFocusable, s.focusable);
    set(st::kSelectable, s.selectable || s.extSelectable);
    set(st::kVisited, s.traversed);
    set(st::kMultiSelectable, s.multiSelectable);
    set(st::kModal, s.modal);
    set(st::kMultiLine, s.multiLine);
    set(st::kHasPopup, s.hasPopup);
    // What the bridge leaves out: whether it can be checked at all...
    const QAccessible::Role role = a->role();
    set(atspi::kStateCheckable, s.checkable || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
                                    CheckableButton(a));
    // ...and whether the screen shows it (the application itself always is).
    const bool shown = role == QAccessible::Application ? !s.invisible : ShownOnScreen(a);
    set(atspi::kStateShowing, shown);
    set(atspi::kStateVisible, shown);
    // As the bridge says them: a table's cells are made as asked, a list's
    // rows are not to be kept by the reader.
    set(st::kManagesDescendants, a->tableInterface() != nullptr);
    set(st::kTransient, role == QAccessible::TreeItem || role == QAccessible::ListItem);
    return bits;
}

namespace {

QAccessibleInterface* InterfaceAt(const QString& path)
{
    if (path == kRootPath)
        return QAccessible::queryAccessibleInterface(qApp);
    if (!path.startsWith(kObjectsPath + QLatin1Char('/')))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = path.mid(kObjectsPath.size() + 1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

// Stands on the bus where the bridge stood: answers the questions for
// states and kinds, and hands every other one to the bridge.
class TBusAnswers : public QDBusVirtualObject {
public:
    TBusAnswers(QDBusVirtualObject* bridge, QObject* parent) : QDBusVirtualObject(parent), m_bridge(bridge) {}

    QDBusVirtualObject* Bridge() const { return m_bridge; }

    QString introspect(const QString& path) const override { return m_bridge ? m_bridge->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage && message.interface() == kAccessibleInterface)
            if (QAccessibleInterface* a = InterfaceAt(message.path()); a && a->isValid()) {
                const QString member = message.member();
                QVariant answer;
                if (member == QLatin1String("GetState")) {
                    const quint64 states = BusStates(a);
                    answer = QVariant::fromValue(QList<uint>{uint(states & 0xffffffffu), uint(states >> 32)});
                } else if (IsToggleButton(a)) {
                    if (member == QLatin1String("GetRole"))
                        answer = QVariant::fromValue(atspi::kRoleToggleButton);
                    else if (member == QLatin1String("GetRoleName") || member == QLatin1String("GetLocalizedRoleName"))
                        answer = QStringLiteral("toggle button");
                }
                if (answer.isValid())
                    return connection.send(message.createReply(answer));
            }
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    QPointer<QDBusVirtualObject> m_bridge;
};

// Puts the answers in front of the bridge once it is on the bus; false
// while it is not there yet.
bool StandInFrontOfBridge()
{
    QDBusConnection bus(kBusConnection);
    if (!bus.isConnected())
        return false;
    QObject* there = bus.objectRegisteredAt(kObjectsPath);
    if (dynamic_cast<TBusAnswers*>(there))
        return true;
    auto* bridge = dynamic_cast<QDBusVirtualObject*>(there);
    if (!bridge)
        return false;
    auto* answers = new TBusAnswers(bridge, bridge);
    bus.unregisterObject(kObjectsPath);
    if (bus.registerVirtualObject(kObjectsPath, answers, QDBusConnection::SubPath))
        return true;
    // (Left as it was.)
    delete answers;
    bus.registerVirtualObject(kObjectsPath, bridge, QDBusConnection::SubPath);
    return true;
}

// Tries for a while: the bridge goes on the bus just after it tells that
// accessibility is on, and connects to the bus in its own time.
void StandInFrontSoon()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(200);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries] {
        if (StandInFrontOfBridge() || ++*tries > 150)
            timer->deleteLater();
        else
            timer->start();
    });
    timer->setSingleShot(true);
    timer->start(0);
}

// A window taken down has every one of its controls tell the bridge that it
// was hidden, and the window itself last. A screen reader learns all of it
// from the window's own event; on a busy machine the reader's bus and the
// reader take their share of the core for each of the others, in the user's
// wait for the result of the dialog's OK. While a window is being hidden
// (from its hide event to its own accessibility event, at the latest until
// the event loop runs again), a handler stands in front of the bridge and
// keeps back the hides of the controls that go with it; everything else
// (focus, the window's own events) is passed on. (An event the handler
// passes to the bridge goes through the toolkit's dispatch once more, which
// applies a table's model change to its cached rows again: none comes while
// a window is taken down.)
QAccessible::UpdateHandler g_outerHandler = nullptr;
bool g_standing = false;

void PassOn(QAccessibleEvent* event);

void StopKeepingBack()
{
    if (!g_standing)
        return;
    g_standing = false;
    QAccessible::installUpdateHandler(g_outerHandler);
    g_outerHandler = nullptr;
}

void StartKeepingBack()
{
    if (g_standing)
        return;
    g_standing = true;
    g_outerHandler = QAccessible::installUpdateHandler(&PassOn);
    QTimer::singleShot(0, qApp, &StopKeepingBack);
}

const QWidget* HiddenWidget(QAccessibleEvent* event)
{
    QObject* o = event->type() == QAccessible::ObjectHide ? event->object() : nullptr;
    return o && o->isWidgetType() ? static_cast<const QWidget*>(o) : nullptr;
}

void PassOn(QAccessibleEvent* event)
{
    const QWidget* hidden = HiddenWidget(event);
    if (hidden && !hidden->isWindow() && !hidden->window()->isVisible())
        return;
    if (g_outerHandler) {
        g_outerHandler(event);
    } else {
        // The bridge takes the events no handler takes: the handler steps
        // aside for the one event.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&PassOn);
    }
    if (hidden && hidden->isWindow())
        StopKeepingBack();
}

class THideWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && QAccessible::isActive())
            StartKeepingBack();
        return false;
    }
};

class TActivationWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            StandInFrontSoon();
    }
};

}  // namespace

void InstallBusStates()
{
    static TActivationWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new TActivationWatch;  // (kept for the life of the process)
    QAccessible::installActivationObserver(watch);
    qApp->installEventFilter(new THideWatch(qApp));
    StandInFrontSoon();
}

}  // namespace qv
