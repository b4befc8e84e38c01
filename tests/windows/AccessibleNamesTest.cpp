// What a screen reader says for the controls of the program's windows: never
// a developer's name such as "Edit1" or "CoolBar2".
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>

#include <functional>

#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "windows/OpenPicture.h"
#include "support/WindowDriver.h"

namespace {

class AccessibleNamesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
    }

    QTemporaryDir dir;
};

// The spoken names of the window's visible controls that are a developer's
// names: the control's object name, or letters run into a number.
QStringList DeveloperNames(QWidget& window)
{
    static const QRegularExpression numbered(QStringLiteral("^[A-Za-z_]+[0-9]+$"));
    QStringList found;
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    controls.prepend(&window);
    for (QWidget* w : controls) {
        if (!w->isVisible() || (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QToolBar*>(w)))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const QString name = a ? a->text(QAccessible::Name) : QString();
        if (name.isEmpty())
            continue;
        if (numbered.match(name).hasMatch() || name == w->objectName())
            found << w->objectName() + QStringLiteral(": ") + name;
    }
    return found;
}

TEST_F(AccessibleNamesTest, ControlsAreSpokenByWhatTheyAre)
{
    const struct {
        const char* item;  // the menu item that shows the window or panel
        bool modal;
    } cases[] = {
        {"N113", false},  // "Добавить границы": the side panel with the width boxes
        {"N89", true},    // "Изменение размера"
        {"N140", true},   // "Уровни"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QStringList found;
        if (c.modal) {
            EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item)); },
                                               [&](QWidget& w) { found = DeveloperNames(w); }));
        } else {
            qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
            qvtest::Settle(100);
            found = DeveloperNames(*form);  // the main window with its bars and the panel
        }
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
