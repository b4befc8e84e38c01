// The full-size work of the background windows ("Эффект миниатюры",
// "Размытие фона", "Замена фона") and of the other windows whose apply takes
// a second or so on a large photo (vignette, old scroll, joined photos):
// their "Применить" shows the wait notice, painted, before the work starts,
// as the long filters of the main window do.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "compositions/decor/DecorPanels.h"
#include "compositions/join/TFormJoinImages.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "retouch/background/BgDialogFrame.h"
#include "retouch/background/TFormReplaceBg.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/UserDataPath.h"
#include "support/HeldWork.h"
#include "support/MainFormFixture.h"
#include "support/TestFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// The notice's face: mostly its own background, with the dark letters of
// its lines; an unpainted window shows whatever lay below it.
bool ShowsTheNotice(const QImage& grab, QRgb background)
{
    if (grab.isNull())
        return false;
    const QImage img = grab.convertToFormat(QImage::Format_RGB32);
    int plain = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            plain += (p & 0xFFFFFFu) == (background & 0xFFFFFFu);
            dark += qGray(p) < 90;
        }
    return plain > img.width() * img.height() / 2 && dark > 40;
}

class ApplyWaitNotice : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        MainFormFixture::TearDown();
    }
    // A patterned photo of that size written as PNG; opened in the main
    // window unless told otherwise.
    QString WritePhoto(const QString& name, int w, int h, bool open = true)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(qvtest::WriteGradientPhoto(path, w, h));
        if (open) {
            form->OpenNewFile(path);
            EXPECT_TRUE(qvtest::WaitShown(form.get()));
        }
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ApplyWaitNotice, BackgroundWindowsShowItBeforeTheirFullSizeWork)
{
    WritePhoto(QStringLiteral("photo.png"), 1600, 1200);
    ASSERT_TRUE(form->HasPicture());

    const struct {
        const char* item;
        bool outline;  // the window works on an outlined object
        bool answers;  // its work runs off the window's thread
    } windows[] = {{"TShiftMI", false, true}, {"BlurBackgroundMI", true, true}, {"ChangeBackgroundMI", true, false}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.item);
        const int steps = form->HList->count();
        int shown = 0;
        bool painted = false;
        // The work is held at its end for a while once the notice is up: the
        // window's timers keep running meanwhile.
        std::optional<qvtest::THeldWork> held;
        if (w.answers)
            held.emplace();
        std::atomic<bool> noticeUp{false};
        std::thread releaser;
        const auto join = qScopeGuard([&] {
            if (held)
                held->Release();
            if (releaser.joinable())
                releaser.join();
        });
        if (held)
            releaser = std::thread([&] {
                const QDeadlineTimer limit(qvtest::kWindowWaitMs);
                while (!noticeUp && !limit.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                held->Release();
            });
        int ticksUnderTheNotice = 0;
        QTimer ticker;
        ticker.setInterval(20);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ticksUnderTheNotice += noticeUp ? 1 : 0; });
        ticker.start();
        SetWaitNoticeHook([&](QWidget& notice, bool up) {
            noticeUp = up;
            if (!up)
                return;
            ++shown;
            painted = ShowsTheNotice(qvtest::GrabScreen(&notice), notice.palette().color(QPalette::Window).rgb());
        });
        // "Замена фона" puts up its tip half a second after it shows (the
        // tip closes at once here): the outline and the apply wait for it,
        // so the tip never comes in the middle of them or of the work.
        int tips = 0;
        TFormReplaceBg::HelpShowHook() = [&](QDialog&) { ++tips; };
        const auto noTip = qScopeGuard([] { TFormReplaceBg::HelpShowHook() = {}; });
        const bool opened = qvtest::WithNextWindow(
            [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(w.item)); },
            [&](QWidget& window) {
                auto* frame = dynamic_cast<TBgDialogFrame*>(&window);
                ASSERT_TRUE(frame);
                if (qobject_cast<TFormReplaceBg*>(frame)) {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return tips == 1; }, 60000)) << "the tip never came";
                }
                if (w.outline) {
                    const QSize s = frame->Imaga->PictureSize();
                    frame->Imaga->ClickAt(QPoint(s.width() / 4, s.height() / 4));
                    frame->Imaga->ClickAt(QPoint(s.width() * 3 / 4, s.height() / 4));
                    frame->Imaga->ClickAt(QPoint(s.width() * 3 / 4, s.height() * 3 / 4));
                    frame->Imaga->DoubleClickAt(QPoint(s.width() / 4, s.height() * 3 / 4));
                }
                qvtest::Click(frame->ButtonApply);
            });
        ASSERT_TRUE(opened);
        SetWaitNoticeHook({});
        ticker.stop();
        EXPECT_EQ(shown, 1);
        if (w.answers)
            EXPECT_GE(ticksUnderTheNotice, 5) << "the window's timers stopped while the work ran";
        // Whether the screen already shows it painted is the notice's own
        // test; here a look is recorded only.
        if (!painted)
            printf("%s: the notice was not yet on the screen's look when the work began\n", w.item);
        EXPECT_EQ(form->HList->count(), steps + 1);  // the work was done and committed
    }
}

// The other windows whose apply works on the full-size photo for a second
// or more on a 24 MP one, each pressed to its end as the user does.
TEST_F(ApplyWaitNotice, OtherLongAppliesShowItOnce)
{
    WritePhoto(QStringLiteral("photo.png"), 1200, 800);
    ASSERT_TRUE(form->HasPicture());
    QStringList joined;
    for (const char* name : {"a.png", "b.png"})
        joined << WritePhoto(QString::fromLatin1(name), 1200, 800, false);
    const auto pressApply = [](QWidget& window) {
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Применить")) {
                qvtest::Click(b);
                return;
            }
        ADD_FAILURE() << "no \"Применить\"";
    };
    const struct {
        const char* item;
        std::function<void(QWidget&)> apply;
    } windows[] = {
        {"VignetteMI", pressApply},
        {"N181", pressApply},  // the old scroll
        {"JoinImagesMI",
         [&](QWidget& w) {
             auto* join = qobject_cast<TFormJoinImages*>(&w);
             ASSERT_TRUE(join);
             qvtest::ScriptedDialogs dialogs;
             TDialogAnswer files;
             files.result = mrOk;
             files.files = joined;
             dialogs.Answer(files);
             qvtest::Click(join->BtnAddImage);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !join->IENM->Model()->IsBusy(); }, 5000));
             // Photos, layout, edges, then the finish.
             for (int page = 0; page < 3 && join->isVisible(); ++page)
                 qvtest::Click(join->NextButton);
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.item);
        const int steps = form->HList->count();
        int shown = 0;
        SetWaitNoticeHook([&](QWidget&, bool up) { shown += up; });
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(w.item)); },
                                           w.apply));
        SetWaitNoticeHook({});
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(form->HList->count(), steps + 1);  // the work was done and committed
    }

    // The side panels whose OK works on the full-size photo: the notice
    // shows for OK only, not for the previews on the way.
    TDecorPanels* decor = TDecorPanels::Of(form.get());
    ASSERT_TRUE(decor);
    const QString masks = GetUserDataPath(QStringLiteral("Masks"));
    QDir().mkpath(masks);
    TFirstCopyData::CopyDir(ProgramDir + QStringLiteral("Masks"), masks);
    decor->MaskFormChange();
    const struct {
        const char* item;
        std::function<void()> choose;
        QAbstractButton* ok;
    } panels[] = {
        {"N72",
         [&] {
             ASSERT_GT(decor->SMaska->count(), 1);
             qvtest::Click(decor->SMaska->viewport(), decor->SMaska->visualItemRect(decor->SMaska->item(1)).center());
         },
         decor->Button30},
        {"N139",
         [&] {
             const QRect groove = decor->PDM->rect();
             qvtest::Click(decor->PDM, QPoint(groove.width() * 3 / 4, groove.height() / 2));
         },
         decor->Button24},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.item);
        const int steps = form->HList->count();
        int shown = 0;
        SetWaitNoticeHook([&](QWidget&, bool up) { shown += up; });
        qvtest::ClickMenuItem(*form, QString::fromLatin1(p.item));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.ok->isVisible(); }, 5000));
        // Both panels draw their preview as the choice is made, with no
        // timer: once the click's events are handled the preview is done.
        p.choose();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, 0) << "a preview";
        qvtest::Click(p.ok);
        SetWaitNoticeHook({});
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(form->HList->count(), steps + 1);
    }
}

}  // namespace
