// The window-test helpers themselves: a menu item clicked in its menu opens
// its window on the real screen, typing reaches the control key by key.
#include <gtest/gtest.h>

#include <QDialog>
#include <QSpinBox>
#include <QTemporaryDir>

#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class WindowDriverTest : public qvtest::MainFormFixture {};

TEST_F(WindowDriverTest, AMenuItemOpensItsWindowOnTheScreen)
{
    QTemporaryDir dir;
    TIEBitmap bmp(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            bmp.SetPixel(x, y, uint8_t(x), uint8_t(y), 128);
    const QString path = dir.filePath("p.png");
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));

    QString title;
    bool painted = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, "N89"); },
                           [&](QWidget& w) {
                               title = w.windowTitle();
                               painted = !qvtest::AllBlack(qvtest::GrabScreen(&w));
                           });
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(painted);
}

}  // namespace
