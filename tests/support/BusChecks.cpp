// The check of what the accessibility bus says against what the screen
// shows (qv::BusStates and qv::IsToggleButton are what the program answers
// on the bus): nothing said "showing" is off the screen, nothing on the
// screen is said hidden, a control that can be checked says so under a kind
// that holds the mark, and a slider says the number of the box beside it.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>
#include <QHash>
#include <QSpinBox>
#include <QWidget>

#include "platform/widgets/BusStates.h"
#include "support/WindowChecks.h"

namespace qvtest {

namespace {

QWidget* WidgetOf(QAccessibleInterface* a)
{
    QObject* o = a ? a->object() : nullptr;
    return o && o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
}

// Whether the screen shows any of `w`: it and every widget it lies in are
// shown, and their rectangles leave some of it.
bool OnScreen(const QWidget* w)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget())
        r &= QRect(p->parentWidget()->mapToGlobal(QPoint(0, 0)), p->parentWidget()->size());
    return !r.isEmpty();
}

// The same for a part a widget draws (a row, a tab): where that widget
// shows it (a list's rows in its viewport).
bool PartOnScreen(QAccessibleInterface* part, QWidget* owner)
{
    QWidget* drawn = owner;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(owner))
        drawn = area->viewport();
    if (!OnScreen(owner) || !OnScreen(drawn))
        return false;
    const QRect r = part->rect();
    return !r.isValid() || QRect(drawn->mapToGlobal(QPoint(0, 0)), drawn->size()).intersects(r);
}

QString Describe(QAccessibleInterface* a)
{
    QObject* o = a->object();
    return QStringLiteral("%1 '%2'").arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("part"),
                                         a->text(QAccessible::Name));
}

// Walks the accessible tree under `root` and lists what the bus says there
// that the screen contradicts.
void Contradictions(QAccessibleInterface* a, QWidget* owner, QStringList& out, int depth = 0)
{
    if (!a || !a->isValid() || depth > 40)
        return;
    const quint64 states = qv::BusStates(a);
    QWidget* w = WidgetOf(a);
    const bool showing = qv::HasBusState(states, qv::atspi::kStateShowing);
    // (Menu items stand for actions: they show with their menu.)
    const bool onScreen = w ? OnScreen(w) : owner && PartOnScreen(a, owner);
    if (showing && !onScreen)
        out << Describe(a) + QStringLiteral(": showing, but not on the screen");
    if (!showing && onScreen && w && !a->state().invisible)
        out << Describe(a) + QStringLiteral(": on the screen, but not showing");
    const bool checkable = qv::HasBusState(states, qv::atspi::kStateCheckable);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button && button->isCheckable() && !checkable)
        out << Describe(a) + QStringLiteral(": can be checked, but not checkable");
    if (qv::HasBusState(states, qv::atspi::kStateChecked) && !checkable)
        out << Describe(a) + QStringLiteral(": checked, but not checkable");
    if (a->role() == QAccessible::Button && checkable && !qv::IsToggleButton(a))
        out << Describe(a) + QStringLiteral(": stays down, but a push button");
    if (button && !button->isCheckable() && qv::IsToggleButton(a))
        out << Describe(a) + QStringLiteral(": a push button, but a toggle button");
    for (int i = 0; i < a->childCount() && i < 400; ++i)
        Contradictions(a->child(i), w ? w : owner, out, depth + 1);
}

// A slider and a number box of one name in `root` (the pair under one
// caption) say the same number within the same range.
void SliderBoxDisagreements(QWidget* root, QStringList& out)
{
    QHash<QString, QAccessibleValueInterface*> boxes;
    for (auto* box : root->findChildren<QSpinBox*>())
        if (box->isVisible())
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box); a && a->valueInterface())
                boxes.insert(a->text(QAccessible::Name), a->valueInterface());
    for (auto* slider : root->findChildren<QAbstractSlider*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(slider);
        if (!slider->isVisible() || !a || a->role() != QAccessible::Slider || !a->valueInterface())
            continue;
        QAccessibleValueInterface* box = boxes.value(a->text(QAccessible::Name));
        QAccessibleValueInterface* s = a->valueInterface();
        if (!box)
            continue;
        const auto text = [](QAccessibleValueInterface* v) {
            return QStringLiteral("%1 in %2..%3")
                .arg(v->currentValue().toString(), v->minimumValue().toString(), v->maximumValue().toString());
        };
        if (text(s) != text(box))
            out << QStringLiteral("slider '%1' says %2, its box %3").arg(a->text(QAccessible::Name), text(s), text(box));
    }
}


}  // namespace

QStringList BusContradictions(QWidget* root)
{
    QStringList out;
    if (!root)
        return out;
    Contradictions(QAccessible::queryAccessibleInterface(root), nullptr, out);
    SliderBoxDisagreements(root, out);
    return out;
}

QList<TWindowFinding> CheckBusStates(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    for (const QString& found : BusContradictions(root))
        out.append({c.window, kind::BusContradicts, found, QString()});
    return out;
}

}  // namespace qvtest
