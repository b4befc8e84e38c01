// The windows at the large desktop font people with poor eyesight set
// (144 dpi) on a 1366 x 768 screen: each lies inside the screen's work area,
// and the buttons that end it are on the screen, whole. The font is set for
// the whole test program, before its application starts.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "automation/batch/TBatchPage.h"
#include "output/browser/TForm1.h"
#include "output/web/TFormWebSaver.h"
#include "platform/win/TRegistry.h"
#include "platform/widgets/TZoomBar.h"
#include "shell/controls/ImageButton.h"
#include "shell/forms/ApplicationForms.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"
#include "windows/WindowAudit.h"

namespace {

// The font's size in dots per inch: 144, or another a run names in
// QV_TEST_FONT_DPI (120, or 96 under QT_SCALE_FACTOR=2 on a larger screen
// named in QV_TEST_DISPLAY), or after the "@" of QV_TEST_SCREEN.
int FontDpi()
{
    const char* named = getenv("QV_TEST_FONT_DPI");
    // A screen of the run's own may carry its font: "1024x600@120".
    if (const char* screen = getenv("QV_TEST_SCREEN"); (!named || !*named) && screen && strchr(screen, '@'))
        named = strchr(screen, '@') + 1;
    const int dpi = named ? atoi(named) : 0;
    return dpi > 0 ? dpi : 144;
}

// Before main: the application reads the font's size as it starts. The
// window audit the program repeats (WindowAuditTest.cpp) checks only that
// each window fits the screen.
const bool kLargeFont = [] {
    qvaudit::SetChecks(qvaudit::TChecks::Fit);
    return setenv("QT_FONT_DPI", std::to_string(FontDpi()).c_str(), 1) == 0;
}();

// How many of the screen's pixels the toolkit draws each of its own as.
double ExpectedPixelRatio()
{
    const char* scale = getenv("QT_SCALE_FACTOR");
    const double factor = scale && atof(scale) > 0 ? atof(scale) : 1.0;
    return FontDpi() / 96.0 * factor;
}

QRect WorkArea(const QWidget& w)
{
    return (w.screen() ? w.screen() : QGuiApplication::primaryScreen())->availableGeometry();
}

// The window's outer rectangle, title bar and borders included, once the
// window manager has framed it.
QRect Frame(QWidget& w)
{
    QWindow* handle = w.windowHandle();
    EXPECT_TRUE(handle);
    if (!handle)
        return w.geometry();
    // A title bar of 10 screen pixels or more: 5 of the toolkit's at 2x.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handle->frameMargins().top() >= 5; }, qvtest::kWindowWaitMs))
        << "never framed";
    qvtest::Settle(300);
    return handle->frameGeometry();
}

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The window with its title bar and its close box lies in the work area.
void ExpectFrameOnScreen(QWidget& w)
{
    QRect frame = Frame(w);
    // At 2x the frame is the window's rectangle and the title bar's height
    // each rounded to the toolkit's pixels: a title bar of an odd number of
    // screen pixels reads a toolkit pixel past the screen. (At 1.5x the
    // frame is measured exactly: a window a pixel too low fails.)
    const int rounding = w.devicePixelRatio() >= 2.0 ? 1 : 0;
    const QRect area = WorkArea(w).adjusted(0, 0, rounding, rounding);
    // A window framed larger than reckoned is shrunk as it settles, which
    // a busy machine may make late: the frame is read again until it fits
    // or the wait is over.
    (void)QTest::qWaitFor(
        [&] {
            frame = w.windowHandle() ? w.windowHandle()->frameGeometry() : w.geometry();
            return area.contains(frame);
        },
        qvtest::kWindowWaitMs);
    EXPECT_TRUE(area.contains(frame))
        << w.windowTitle().toStdString() << ": frame " << Text(frame) << " around " << Text(w.geometry()) << " in "
        << Text(WorkArea(w));
}

// The control shows whole: no parent cuts it and it lies in the work area.
void ExpectWholeOnScreen(QWidget* control, const char* what)
{
    ASSERT_TRUE(control) << what;
    EXPECT_TRUE(control->isVisible()) << what;
    for (QWidget* child = control; !child->isWindow(); child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        const QRect onParent(control->mapTo(parent, QPoint(0, 0)), control->size());
        EXPECT_TRUE(parent->rect().contains(onParent))
            << what << " is cut by " << parent->metaObject()->className() << " "
            << parent->objectName().toStdString() << ": " << Text(onParent) << " of " << Text(parent->rect());
    }
    const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(WorkArea(*control).contains(global)) << what << " at " << Text(global);
}

class LargeFontScreenTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kLargeFont);
        qvtest::MainFormFixture::SetUp();
        // The toolkit draws everything half as large again (at 144 dpi):
        // the screen holds two thirds as many of its pixels.
        ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), ExpectedPixelRatio())
            << "the large font did not reach the application";
        qvtest::OpenGradientPicture(*form, dir);
    }
    QTemporaryDir dir;
};

// Maximised, the main window is the work area and its tool panel reaches
// every tool; restored, its frame stays inside the work area.
TEST_F(LargeFontScreenTest, MainWindowFitsWithEveryTool)
{
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized() && form->isVisible(); }, qvtest::kWindowWaitMs));
    {
        SCOPED_TRACE("maximised");
        ExpectFrameOnScreen(*form);
    }
    const struct {
        TImageButtonIndex* button;
        const char* name;
    } tools[] = {{form->mtArrow, "mtArrow"},     {form->btColorize, "btColorize"}, {form->btLastik, "btLastik"},
                 {form->BtCrop, "BtCrop"}};
    for (const auto& t : tools)
        ExpectWholeOnScreen(t.button, t.name);

    form->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isMaximized(); }, qvtest::kWindowWaitMs));
    SCOPED_TRACE("restored");
    ExpectFrameOnScreen(*form);
}

// "Сохранить для Интернета": the window, its buttons and its zoom bar.
TEST_F(LargeFontScreenTest, WebSaverFitsWithItsButtons)
{
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("WebSaverMI")); },
                                       [&](QWidget& w) {
                                           auto* saver = dynamic_cast<TFormWebSaver*>(&w);
                                           ASSERT_TRUE(saver);
                                           ExpectFrameOnScreen(w);
                                           ExpectWholeOnScreen(saver->ButtonSave, "Сохранить в файл...");
                                           ExpectWholeOnScreen(saver->ButtonVideo, "Посмотреть видеоурок");
                                           ExpectWholeOnScreen(saver->ButtonClose, "Отмена");
                                           ExpectWholeOnScreen(saver->ZoomPanelOptim, "the zoom bar");
                                       }));
}

// "Просмотр и слайд-шоу" on its batch page: the window and the button that
// starts the batch.
TEST_F(LargeFontScreenTest, BrowserBatchPageFitsWithItsStartButton)
{
    CreateApplicationForms(form.get());
    auto forms = qScopeGuard([] { ForgetApplicationForms(); });
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N189")); },
                                       [&](QWidget& w) {
                                           auto* browser = dynamic_cast<TForm1*>(&w);
                                           ASSERT_TRUE(browser);
                                           ExpectFrameOnScreen(w);
                                           TBatchPage* page = TBatchPage::Of(browser);
                                           ASSERT_TRUE(page);
                                           ExpectWholeOnScreen(page->BitBtn1, "Начать обработку");
                                           ExpectWholeOnScreen(page->BaDir, "Папка");
                                       }));
}

// Where a window is as it shows: the place its native window is made and
// mapped at, before the window manager frames it.
class TPlaceAtShow : public QObject {
public:
    std::vector<QRect> places;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType() &&
            watched->objectName() == QLatin1String("FormUndoSetting"))
            places.push_back(static_cast<QWidget*>(watched)->geometry());
        return false;
    }
};

// "Настройки менеджера отмены действий" is taller than the screen at this
// font. It is made fitted and inside the screen: made above the screen's top
// and fitted after, a window manager on a busy machine now and then mapped
// it where it was made, its title bar out of reach. Opened twice, as the
// second opening makes the window anew.
TEST_F(LargeFontScreenTest, UndoSettingsAreMadeInsideTheScreen)
{
    TPlaceAtShow watch;
    qApp->installEventFilter(&watch);
    auto remove = qScopeGuard([&] { qApp->removeEventFilter(&watch); });
    QAbstractButton* button = qvaudit::ButtonByText(*form, QStringLiteral("Настройки менеджера отмены действий"));
    ASSERT_TRUE(button);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(button); }, [&](QWidget& w) {
            ASSERT_EQ(watch.places.size(), size_t(opening));
            EXPECT_TRUE(WorkArea(w).contains(watch.places.back()))
                << "made at " << Text(watch.places.back()) << " in " << Text(WorkArea(w));
            ExpectFrameOnScreen(w);
        }));
    }
}

// A place kept for "Настройки менеджера отмены действий" on a larger screen
// or at a smaller font lies partly above and left of this one: the window
// opens inside the screen, its title bar within reach.
TEST_F(LargeFontScreenTest, UndoSettingsKeptOffThisScreenOpenInsideIt)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Qov Software\\Quarvelink"), true));
        reg.WriteInteger(QStringLiteral("FormUndoSettingL"), -300);
        reg.WriteInteger(QStringLiteral("FormUndoSettingT"), -200);
        reg.WriteInteger(QStringLiteral("FormUndoSettingW"), 700);
        reg.WriteInteger(QStringLiteral("FormUndoSettingH"), 400);
    }
    QAbstractButton* button = qvaudit::ButtonByText(*form, QStringLiteral("Настройки менеджера отмены действий"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::Click(button); }, [&](QWidget& w) { ExpectFrameOnScreen(w); }));
}

}  // namespace
