// A window a screen reader opens over the accessibility bus is on the screen
// or said to be refused: "Коррекция дисторсии" pressed in the menu on a large
// photo, then taken off the screen behind the program's back (withdrawn once,
// or kept from ever showing, as a window manager that never maps it does).
// The program brings it back or ends it as cancelled, and the main window
// answers commands again; it is never left held by a window nobody can see.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "corrections/lens/TFormCorrectionDllVardek.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "windows/OpenPicture.h"

namespace {

struct TFreeReply {
    void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* X()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether the X server shows the window (it and its frame mapped).
bool OnScreen(const QWidget* w)
{
    xcb_connection_t* c = X();
    if (!c || !w->testAttribute(Qt::WA_WState_Created))
        return false;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, TFreeReply> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(w->internalWinId())), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Takes the window off the screen as another client can: the window manager
// sees it withdrawn and lets it go.
void Withdraw(const QWidget* w)
{
    xcb_connection_t* c = X();
    xcb_unmap_window(c, xcb_window_t(w->internalWinId()));
    xcb_flush(c);
}

QWidget* LensWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kLensFormName && w->isVisible())
            return w;
    return nullptr;
}

class UnshownWindowTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(X()) << "the window tests run on an X server";
        qvtest::OpenGradientPicture(*form, dir, 6000, 4000);
        before = form->ImgView->Bitmap().Width();
    }
    void TearDown() override
    {
        LensDialogShowHook() = nullptr;
        MainFormFixture::TearDown();
    }

    // Presses the menu item as a screen reader does: its default action over
    // the accessibility interface. Returns when the command is over; `watch`
    // runs meanwhile, every 20 ms.
    void PressLensOverTheBus(const std::function<void(QTimer&)>& watch)
    {
        QAction* item = form->Command(QStringLiteral("LensCorrectionMI"));
        ASSERT_TRUE(item && item->isEnabled());
        QMenu* menu = nullptr;
        for (QObject* o : item->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                menu = m;
        ASSERT_TRUE(menu);
        QAccessibleInterface* menuAccess = QAccessible::queryAccessibleInterface(menu);
        ASSERT_TRUE(menuAccess);
        QAccessibleInterface* itemAccess = nullptr;
        for (int i = 0; i < menuAccess->childCount(); ++i)
            if (QAccessibleInterface* child = menuAccess->child(i);
                child && child->text(QAccessible::Name).remove(QLatin1Char('&')) == QStringLiteral("Коррекция дисторсии"))
                itemAccess = child;
        ASSERT_TRUE(itemAccess && itemAccess->actionInterface());
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] { watch(driver); });
        driver.start();
        itemAccess->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The bus has its answer; the command runs from the events queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        driver.stop();
    }

    // The main window takes the next command as at any time: the window
    // opens without asking about an edit still open.
    void ExpectTheMainWindowAnswers()
    {
        qvtest::ScriptedDialogs none;  // any question fails the test
        bool opened = false;
        LensDialogShowHook() = [&](TFormCorrectionDllVardek&) {
            opened = true;
            return int(QDialog::Rejected);
        };
        form->Command(QStringLiteral("LensCorrectionMI"))->trigger();
        LensDialogShowHook() = nullptr;
        EXPECT_TRUE(opened) << "the command did not open its window";
        EXPECT_TRUE(none.Seen().empty()) << none.LastText().toStdString();
    }

    QTemporaryDir dir;
    int before = 0;
};

// Withdrawn as it shows, or after it was left on the screen a while (no
// longer looked at then: a window left open costs nothing).
TEST_F(UnshownWindowTest, AWithdrawnWindowComesBack)
{
    for (const int shownMs : {0, 1500}) {
        SCOPED_TRACE(shownMs ? "withdrawn after it was left on the screen" : "withdrawn as it shows");
        qvtest::ScriptedDialogs none;  // nothing is asked on the way
        enum { Opening, Withdrawn, Back } stage = Opening;
        QElapsedTimer clock, shown;
        clock.start();
        PressLensOverTheBus([&](QTimer& driver) {
            QWidget* lens = LensWindow();
            if (!lens)
                return;
            if (stage == Opening && OnScreen(lens)) {
                if (!shown.isValid())
                    shown.start();
                if (shown.elapsed() >= shownMs) {
                    Withdraw(lens);
                    stage = Withdrawn;
                    clock.restart();
                }
            } else if (stage == Withdrawn && OnScreen(lens)) {
                stage = Back;
            }
            // Back on the screen, the user cancels it; one that stays away is
            // cancelled by the test after a long while, so the test never hangs.
            if (stage == Back || clock.elapsed() > 40000) {
                driver.stop();
                static_cast<TFormCorrectionDllVardek*>(lens)->ButtonCancel->click();
            }
        });
        EXPECT_EQ(stage, Back) << "the withdrawn window never came back";
        EXPECT_TRUE(none.Seen().empty()) << none.LastText().toStdString();
        EXPECT_EQ(form->ImgView->Bitmap().Width(), before);
        ExpectTheMainWindowAnswers();
    }
}

TEST_F(UnshownWindowTest, AWindowThatNeverShowsIsCancelledAndSaidSo)
{
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    bool stuck = false;
    QElapsedTimer clock;
    clock.start();
    PressLensOverTheBus([&](QTimer& driver) {
        QWidget* lens = LensWindow();
        if (!lens)
            return;
        // A window manager that never shows it: whenever it is mapped, it is
        // taken down again at once.
        if (OnScreen(lens))
            Withdraw(lens);
        if (clock.elapsed() > 60000) {
            stuck = true;
            driver.stop();
            static_cast<TFormCorrectionDllVardek*>(lens)->ButtonCancel->click();
        }
    });
    EXPECT_FALSE(stuck) << "the unseen window held the program until the test cancelled it";
    ASSERT_EQ(dialogs.Seen().size(), 1u) << "the refusal was not said";
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("«Коррекция дисторсии»")))
        << dialogs.LastText().toStdString();
    EXPECT_EQ(form->ImgView->Bitmap().Width(), before);
    ExpectTheMainWindowAnswers();
}

}  // namespace
