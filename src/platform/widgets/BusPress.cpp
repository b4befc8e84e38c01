#include "platform/widgets/BusPress.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace qv {

QWidget* WindowActedIn(const QObject* control)
{
    QWidget* w = nullptr;
    if (auto* action = qobject_cast<const QAction*>(control)) {
        for (QObject* o : action->associatedObjects())
            if (o->isWidgetType()) {
                w = static_cast<QWidget*>(o);
                break;
            }
        control = action->parent();
    }
    for (const QObject* o = control; !w && o; o = o->parent())
        if (o->isWidgetType())
            w = static_cast<QWidget*>(const_cast<QObject*>(o));
    QWidget* window = w ? w->window() : nullptr;
    // A menu or pop-up acts in the window it opened from.
    for (int i = 0; i < 20 && window && window->parentWidget() &&
                    (qobject_cast<QMenu*>(window) || window->windowType() == Qt::Popup);
         ++i)
        window = window->parentWidget()->window();
    return window;
}

bool HeldBackByModalWindow(const QObject* control)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !control)
        return false;
    QWidget* window = WindowActedIn(control);
    if (!window)
        return true;  // nowhere to tell it belongs: the modal window has the user
    // The modal window itself, and windows opened over it, take the user.
    for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == modal)
            return false;
    if (modal->windowModality() == Qt::WindowModal) {
        // It holds back only the windows it opened over.
        for (QWidget* w = modal->parentWidget(); w; w = w->window()->parentWidget())
            if (w->window() == window)
                return true;
        return false;
    }
    return true;
}

}  // namespace qv
