// What a screen reader says for each control a user can click, focus or
// change: a name of its own, never empty, never a developer's name, never
// the value it shows, and no two controls of one window saying the same.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "shell/controls/ImageButton.h"
#include "support/WindowChecks.h"

namespace qvtest {

namespace {

// A control a user acts on (a spin box's or combo box's inner line edit is
// part of its box).
bool IsControl(QWidget* w)
{
    // Scroll bars belong to their view; a tab widget and a scroll area hand
    // the focus to their tabs and contents.
    if (qobject_cast<QScrollBar*>(w) || qobject_cast<QTabWidget*>(w))
        return false;
    if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w) && !w->inherits("TImgView32"))
        return false;
    if (qobject_cast<QLineEdit*>(w) &&
        (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<TImageButton*>(w) ||
           (w->focusPolicy() & Qt::TabFocus);
}

QString Describe(QWidget* w, const QString& name)
{
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" #") + w->objectName() +
           (w->parentWidget() ? QStringLiteral(" in ") + QString::fromLatin1(w->parentWidget()->metaObject()->className())
                              : QString()) +
           QStringLiteral(" '") + name + QLatin1Char('\'');
}

}  // namespace

QString SpokenName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).simplified() : QString();
}

QList<TWindowFinding> CheckAccessibleNames(const TCheckContext& c, QWidget* root)
{
    static const QRegularExpression developer(QStringLiteral("^[A-Za-z_]+[0-9]+$"));
    QList<TWindowFinding> out;
    QHash<QString, QWidget*> seen;
    QList<QWidget*> controls = root->findChildren<QWidget*>();
    controls.prepend(root);
    for (QWidget* w : controls) {
        if (!w->isVisible() || w->window() != root->window() || !IsControl(w))
            continue;
        const QString name = SpokenName(w);
        QString value;
        if (auto* combo = qobject_cast<QComboBox*>(w))
            value = combo->currentText().simplified();
        if (name.isEmpty()) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            out.append({c.window, kind::Unnamed, Describe(w, name),
                        QStringLiteral("text '%1', tool tip '%2'").arg(b ? b->text() : QString(), w->toolTip())});
        } else if (developer.match(name).hasMatch() || name == w->objectName() || (!value.isEmpty() && name == value)) {
            out.append({c.window, kind::Unnamed, Describe(w, name), QStringLiteral("not a name of what it is")});
        } else if (QWidget* other = seen.value(name); other && other != w) {
            out.append({c.window, kind::SameName, Describe(w, name), QStringLiteral("also ") + Describe(other, name)});
        } else {
            seen.insert(name, w);
        }
    }
    return out;
}

}  // namespace qvtest
