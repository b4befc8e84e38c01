// The main menu's items reach their windows: each item is clicked in its
// menu as a user would, and a command bound to a name no menu has stops the
// start instead of binding nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include <stdexcept>

#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class MenuCommandsTest : public qvtest::MainFormFixture {};

TEST_F(MenuCommandsTest, BindingANameNoMenuHasFailsLoudly)
{
    EXPECT_THROW(form->BindCommand(QStringLiteral("NoSuchItemMI"), [] {}), std::logic_error);
    EXPECT_EQ(form->Command(QStringLiteral("NoSuchItemMI")), nullptr);
}

TEST_F(MenuCommandsTest, MenuItemsWithoutAPictureOpenTheirWindows)
{
    const struct {
        const char* item;
        const char* title;
    } cases[] = {
        {"N38", "Общие настройки шрифтов"},
        {"JoinImagesMI", "Соединение фотографий"},
        {"MaketImportMI", "Импорт шаблонов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QString title;
        bool painted = false;
        EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item)); },
                                           [&](QWidget& w) {
                                               title = w.windowTitle();
                                               painted = !qvtest::AllBlack(qvtest::GrabScreen(&w));
                                           }));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_TRUE(painted);
    }
}

}  // namespace
