#include "platform/widgets/MenuBarFocus.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// The application's style, with the marked menu of a menu bar that has the
// keyboard drawn as an open one.
class TMenuBarMarkStyle : public QProxyStyle {
public:
    explicit TMenuBarMarkStyle(const QString& base) : QProxyStyle(base) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && (option->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem marked = *item;
                marked.state |= State_Sunken;
                QProxyStyle::drawControl(element, &marked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

namespace qv {

void ShowKeyboardMenuMark(QMenuBar* bar)
{
    if (!bar)
        return;
    auto* style = new TMenuBarMarkStyle(QApplication::style()->name());
    style->setParent(bar);
    bar->setStyle(style);
}

}  // namespace qv
