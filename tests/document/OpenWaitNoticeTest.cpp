// The wait notice over a file being opened through "Файл > Открыть": it
// says the file is being read (not the effects' words), and its "Отмена"
// takes it down at once, the read dropped without a message. The read is
// held at its end until the notice has done its part, so a small file shows
// it as a large one does on a slow machine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/ThreadSignal.h"
#include "support/WindowDriver.h"
#include "support/XSend.h"

namespace {

// Sends Esc to `window` through the X server while the interface thread lets
// only other events through, as while the notice is being painted: the key
// is then set aside by the window system layer. A property changed after the
// key marks the moment it has surely arrived. False when it cannot be done.
bool SendEscSetAside(QWidget& window)
{
    xcb_connection_t* c = qvtest::XConnection();
    if (!c)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_keycode_t esc = 0;
    {
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        if (!map)
            return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && !esc; ++k)
            for (int i = 0; i < map->keysyms_per_keycode; ++i)
                if (syms[k * map->keysyms_per_keycode + i] == 0xff1b)  // Escape
                    esc = xcb_keycode_t(setup->min_keycode + k);
        free(map);
    }
    if (!esc)
        return false;
    const bool seen = qvtest::SendThroughX(
        window,
        [&](xcb_connection_t* c, xcb_window_t target) {
            for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
                xcb_key_press_event_t key{};
                key.response_type = type;
                key.detail = esc;
                key.time = XCB_CURRENT_TIME;
                key.root = xcb_setup_roots_iterator(setup).data->root;
                key.event = target;
                key.same_screen = 1;
                xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
            }
        },
        QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // Nothing else is left to wake the loop that follows.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return seen;
}

struct TNoticeLook {
    QString caption, line1, line2;
    bool cancelVisible = false;
};

class OpenWaitNotice : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        SetWaitWorkEndHook({});
        qvtest::MainFormFixture::TearDown();
    }

    QString WritePhoto(const QString& name, int w, int h)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(qvtest::WriteGradientPhoto(path, w, h));
        return path;
    }

    struct TOpenSeen {
        int notices = 0;
        TNoticeLook look;  // of the last notice put up
        bool heldUntilShown = false;
    };
    // Opens `path` through "Файл > Открыть" (a message more fails the test)
    // and tells what notices went up; with `holdRead` the read waits at its
    // end until a notice is up.
    TOpenSeen OpenWatchingTheNotice(const QString& path, bool holdRead)
    {
        TOpenSeen seen;
        qvtest::TThreadSignal shown(std::chrono::seconds(60));
        std::atomic<bool> held{false};
        if (holdRead)
            SetWaitWorkEndHook([&] { held = shown.Wait(); });
        SetWaitNoticeHook([&](QWidget& notice, bool up) {
            if (!up)
                return;
            ++seen.notices;
            auto* waitForm = qobject_cast<TWaitForm*>(&notice);
            if (!waitForm) {
                ADD_FAILURE() << "the notice is no wait form";
                return;
            }
            seen.look = {waitForm->windowTitle(), waitForm->Line1->text(), waitForm->Line2->text(),
                         waitForm->ButtonCancel->isVisible()};
            shown.Set();
        });
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(path);
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        }
        SetWaitNoticeHook({});
        SetWaitWorkEndHook({});
        seen.heldUntilShown = held;
        return seen;
    }

    // Opens a large picture over a small one shown, and has `press` call
    // the read off once the notice is up and active (false if it could not
    // press); tells whether the press was made and whether the notice went
    // while the read was still busy. The picture on show stays.
    struct TCalledOff {
        bool pressed = false;
        bool hiddenWhileReading = false;
    };
    TCalledOff OpenAndCallOff(const std::function<bool(QWidget& notice)>& press)
    {
        const QString shownPath = WritePhoto(QStringLiteral("shown.png"), 40, 30);
        form->OpenNewFile(shownPath);
        EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
        const QString path = WritePhoto(QStringLiteral("large.png"), 3000, 2000);

        TCalledOff result;
        qvtest::TThreadSignal hidden(std::chrono::seconds(60));
        std::atomic<bool> hiddenWhileReading{false};
        SetWaitWorkEndHook([&] { hiddenWhileReading = hidden.Wait(); });
        SetWaitNoticeHook([&](QWidget& notice, bool up) {
            if (!up) {
                hidden.Set();
                return;
            }
            // The window manager gives the notice the focus; the key goes to it.
            if (QTest::qWaitFor([&] { return notice.isActiveWindow(); }, qvtest::kWindowWaitMs))
                result.pressed = press(notice);
        });
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(path);
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
            EXPECT_EQ(dialogs.Seen().size(), 1u);
        }
        SetWaitNoticeHook({});
        SetWaitWorkEndHook({});
        result.hiddenWhileReading = hiddenWhileReading;
        EXPECT_FALSE(WaitForm()->isVisible());
        EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
        EXPECT_EQ(form->CurrentFileName, QFileInfo(shownPath).absoluteFilePath());
        return result;
    }

    QTemporaryDir dir{qvtest::TestHome() + QStringLiteral("/openwaitXXXXXX")};
};

TEST_F(OpenWaitNotice, SaysTheFileIsBeingReadThenTheEffectsWordsComeBack)
{
    const QString path = WritePhoto(QStringLiteral("large.png"), 640, 480);
    const TOpenSeen seen = OpenWatchingTheNotice(path, true);
    const TNoticeLook& look = seen.look;
    EXPECT_TRUE(seen.heldUntilShown);
    EXPECT_EQ(seen.notices, 1);
    EXPECT_EQ(look.caption.toStdString(), "Открытие файла");
    EXPECT_EQ(look.line1.toStdString(), "Идёт чтение файла.");
    EXPECT_EQ(look.line2.toStdString(), "Пожалуйста, подождите...");
    EXPECT_TRUE(look.cancelVisible);
    EXPECT_EQ(look.caption, CAPTION_WAIT_OPENING_FILE);  // through the language table
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 640);
    EXPECT_FALSE(WaitForm()->isVisible());

    // The next notice, an effect's, says its own words again.
    TNoticeLook effect;
    SetWaitNoticeHook([&](QWidget& notice, bool up) {
        if (up)
            effect = {notice.windowTitle(), static_cast<TWaitForm&>(notice).Line1->text(), {}, false};
    });
    { const TWaitNotice notice; }
    EXPECT_EQ(effect.caption.toStdString(), "Применение эффекта");
    EXPECT_EQ(effect.line1.toStdString(), "Идёт обработка изображения.");
}

// On a busy machine every step of putting the notice up takes long: it is
// made ready while the program is idle after start (polished, laid out and
// drawn once off the screen, its fonts and style looked up), so putting it
// up is its window, its map and its paint.
TEST_F(OpenWaitNotice, TheNoticeIsMadeReadyWhileTheProgramIsIdle)
{
    {
        struct TPaintWatch : QObject {
            bool paintedHidden = false;
            bool eventFilter(QObject* watched, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && !static_cast<QWidget*>(watched)->isVisible())
                    paintedHidden = true;
                return false;
            }
        } watch;
        TWaitForm fresh(form.get());
        fresh.installEventFilter(&watch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.paintedHidden; }, 30000));
        EXPECT_FALSE(fresh.isVisible());
    }
    TWaitForm* notice = WaitForm();
    ASSERT_NE(notice, nullptr);

    // It still comes up with the open's words and its "Отмена", and goes.
    const QString path = WritePhoto(QStringLiteral("large.png"), 640, 480);
    const TNoticeLook look = OpenWatchingTheNotice(path, true).look;
    EXPECT_EQ(look.caption, CAPTION_WAIT_OPENING_FILE);
    EXPECT_EQ(look.line1, MSG_WAIT_READING_FILE);
    EXPECT_TRUE(look.cancelVisible);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 640);
}

// A picture whose header says that it is large puts the notice up as soon
// as the header is read: the delay is stretched here so that it never runs
// out, and the read is held at its end until the notice is painted. A small
// picture, and a JPEG stored row after row (its decoder is fast) of the
// same size as the large ones, open without a notice.
TEST_F(OpenWaitNotice, ALargePictureShowsTheNoticeOnceItsHeaderIsRead)
{
    SetWaitNoticeDelay(10 * 60 * 1000);
    const auto restore = qScopeGuard([] { SetWaitNoticeDelay(0); });
    struct TCase {
        const char* name;
        int width, height;
        bool notice;
    };
    const TCase cases[] = {
        {"large.png", 5000, 4000, true},
        {"large.tif", 5000, 4000, true},
        {"small.png", 640, 480, false},
        {"large.jpg", 5000, 4000, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WritePhoto(QString::fromLatin1(c.name), c.width, c.height);
        const TOpenSeen seen = OpenWatchingTheNotice(path, c.notice);
        EXPECT_EQ(seen.notices, c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_TRUE(seen.heldUntilShown) << "the notice waited for the delay";
            EXPECT_EQ(seen.look.caption, CAPTION_WAIT_OPENING_FILE);
            EXPECT_EQ(seen.look.line1, MSG_WAIT_READING_FILE);
            EXPECT_TRUE(seen.look.cancelVisible);
        }
        EXPECT_FALSE(WaitForm()->isVisible());
        EXPECT_EQ(form->ImgView->Bitmap().Width(), c.width);
    }
}

// "Отмена" takes the notice down while the read is still busy (held here
// until the notice is gone): the picture on show stays, no message comes,
// and the read's thread has ended by the time the open returns.
TEST_F(OpenWaitNotice, CancelTakesTheNoticeDownBeforeTheReadHasUnwound)
{
    const QString shownPath = WritePhoto(QStringLiteral("shown.png"), 40, 30);
    form->OpenNewFile(shownPath);
    ASSERT_EQ(form->ImgView->Bitmap().Width(), 40);
    const TBitmap32 before = form->ImgView->Bitmap();
    const QString path = WritePhoto(QStringLiteral("large.png"), 3000, 2000);

    qvtest::TThreadSignal hidden(std::chrono::seconds(60));
    std::atomic<bool> readEnded{false};
    std::atomic<bool> hiddenWhileReading{false};
    SetWaitWorkEndHook([&] {
        hiddenWhileReading = hidden.Wait();
        readEnded = true;
    });
    int notices = 0;
    bool pressed = false;
    SetWaitNoticeHook([&](QWidget& notice, bool up) {
        if (!up) {
            hidden.Set();
            return;
        }
        ++notices;
        auto* cancel = notice.findChild<QAbstractButton*>(QStringLiteral("WaitCancel"));
        ASSERT_TRUE(cancel && cancel->isVisible());
        pressed = true;
        qvtest::Click(cancel);
    });
    {
        qvtest::ScriptedDialogs dialogs;  // no message: the file, then nothing
        dialogs.File(path);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    SetWaitNoticeHook({});
    SetWaitWorkEndHook({});
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(hiddenWhileReading) << "the notice stayed up until the read had unwound";
    EXPECT_TRUE(readEnded);  // the open returned after the read's thread
    EXPECT_FALSE(WaitForm()->isVisible());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->CurrentFileName, QFileInfo(shownPath).absoluteFilePath());

    // The next open has its "Отмена" pressable again and loads the file.
    bool enabled = false;
    qvtest::TThreadSignal shown(std::chrono::seconds(60));
    SetWaitWorkEndHook([&] { shown.Wait(); });
    SetWaitNoticeHook([&](QWidget& notice, bool up) {
        if (up) {
            enabled = notice.findChild<QAbstractButton*>(QStringLiteral("WaitCancel"))->isEnabled();
            shown.Set();
        }
    });
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(path);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
    }
    EXPECT_TRUE(enabled);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3000);
}

// A keyboard user calls the read off with Esc: the window manager gives the
// notice the focus as it comes up, and Esc takes it down while the read is
// still busy; the picture on show stays.
TEST_F(OpenWaitNotice, EscOnTheNoticeCallsTheReadOff)
{
    const TCalledOff off = OpenAndCallOff([](QWidget& notice) {
        qvtest::PressKey(&notice, Qt::Key_Escape);
        return true;
    });
    EXPECT_TRUE(off.pressed) << "the notice came up without the focus";
    EXPECT_TRUE(off.hiddenWhileReading);
}

// A key that reaches the program while the notice is being painted (when
// only other events are let through) is heard as soon as the notice is up:
// Esc then calls the read off at once, not when the read has ended or the
// mouse has moved again.
TEST_F(OpenWaitNotice, EscThatCameWhileTheNoticeWasPaintedIsHeardAtOnce)
{
    const TCalledOff off = OpenAndCallOff([](QWidget& notice) { return SendEscSetAside(notice); });
    ASSERT_TRUE(off.pressed);
    EXPECT_TRUE(off.hiddenWhileReading) << "the key waited for the read's end";
}

// The file typed into the real open dialog starts to be read while the
// dialog, hidden at once, still exists: taking a file dialog down stops its
// file list's thread and writes its state, which on a busy machine would
// keep the read, and so its notice, waiting. The dialog goes once the open
// is done.
TEST_F(OpenWaitNotice, TheChosenFileIsReadBeforeTheFileDialogIsTakenDown)
{
    const QString path = WritePhoto(QStringLiteral("chosen.png"), 64, 48);
    const auto dialogGone = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> read{false};
    std::atomic<bool> goneAtRead{false};
    SetWaitWorkEndHook([&] {
        goneAtRead = dialogGone->load();
        read = true;
    });
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); },
                                       [&](QWidget& window) {
                                           dialog = qobject_cast<QFileDialog*>(&window);
                                           ASSERT_TRUE(dialog);
                                           QObject::connect(dialog, &QObject::destroyed, [dialogGone] { *dialogGone = true; });
                                           auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                           ASSERT_TRUE(name);
                                           qvtest::TypeKeys(name, path);
                                           qvtest::PressKey(name, Qt::Key_Return);
                                       }));
    SetWaitWorkEndHook({});
    EXPECT_TRUE(read);
    EXPECT_FALSE(goneAtRead) << "the dialog was taken down before the file was read";
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 64);
    EXPECT_EQ(form->CurrentFileName, QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogGone->load(); }, qvtest::kWindowWaitMs));
}

}  // namespace
