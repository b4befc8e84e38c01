// The browser when the helper process fails: killed while it draws the
// thumbnails of camera files, or missing from the program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "document/open/FileMessages.h"
#include "output/browser/TForm1.h"
#include "platform/rawproc/MetafileProcess.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "raw/BayerDng.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class BrowserHelperFailureTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        ForgetHelperMissingTold();
        TRawDecoderProcess::EndIdleHelpers();
    }
    void TearDown() override
    {
        TMetafileProcess::SetTimeBudget(0);
        TRawDecoderProcess::SetTimeLimit(0);
        TRawDecoderProcess::SetProgram(m_installed);
        TRawDecoderProcess::EndIdleHelpers();
        qvtest::MainFormFixture::TearDown();
    }

    // A folder of n camera files (no preview inside: each thumbnail is a
    // development in the helper) and a JPEG.
    QString Folder(int n)
    {
        const QString folder = dir.filePath(QStringLiteral("camera"));
        QDir().mkpath(folder);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(rawtest::WriteBayerDng(QDir(folder).filePath(QStringLiteral("shot%1.dng").arg(i, 2, 10, QLatin1Char('0')))));
        QImage jpeg(40, 30, QImage::Format_RGB32);
        jpeg.fill(Qt::darkCyan);
        EXPECT_TRUE(jpeg.save(QDir(folder).filePath(QStringLiteral("photo.jpg")), "JPG"));
        return folder;
    }

    // Opens the browser through its menu item and runs body in it.
    void InBrowser(const std::function<void(TForm1&)>& body)
    {
        bool ran = false;
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N75")); },
                               [&](QWidget& w) {
                                   auto* browser = qobject_cast<TForm1*>(&w);
                                   ASSERT_NE(browser, nullptr);
                                   body(*browser);
                                   ran = true;
                               });
        ASSERT_TRUE(ran);
    }

    // Waits for the thumbnails; the rows that show a picture.
    static int Decoded(TForm1& browser)
    {
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() > 0 && !model->IsBusy(); }, 60000));
        int ready = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            ready += model->IsReady(r) ? 1 : 0;
        return ready;
    }

    // A folder of a drawing (a placeable WMF of 100 x 100 units, nothing
    // drawn) and a JPEG; and a helper in its own folder, named as the real
    // one, that takes its request and says nothing for a minute.
    QString DrawingFolder()
    {
        const QString folder = dir.filePath(QStringLiteral("drawings"));
        QDir().mkpath(folder);
        QByteArray wmf;
        const auto word = [&](unsigned v) { wmf.append(char(v & 0xFF)).append(char(v >> 8)); };
        word(0xCDD7), word(0x9AC6), word(0);                 // key, handle
        word(0), word(0), word(100), word(100), word(96);    // frame, units an inch
        word(0), word(0);                                    // reserved
        unsigned sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= uchar(wmf[i]) | (uchar(wmf[i + 1]) << 8);
        word(sum);
        word(1), word(9), word(0x0300), word(12), word(0), word(0), word(3), word(0), word(0);
        word(3), word(0), word(0);                           // the end record
        QFile f(QDir(folder).filePath(QStringLiteral("drawing.wmf")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wmf);
        f.close();
        QImage jpeg(40, 30, QImage::Format_RGB32);
        jpeg.fill(Qt::darkCyan);
        EXPECT_TRUE(jpeg.save(QDir(folder).filePath(QStringLiteral("photo.jpg")), "JPG"));
        return folder;
    }
    static int RowOf(TThumbnailModel* model, const QString& suffix)
    {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->Item(r).FileName.endsWith(suffix))
                return r;
        return -1;
    }

    QTemporaryDir dir;
    const QString m_installed = TRawDecoderProcess::Program();
};

// A drawing's thumbnail whose helper says nothing ends at the read's budget
// as a photo that cannot be read ("Нет фото", its tooltip saying so); the
// photo beside it shows.
TEST_F(BrowserHelperFailureTest, ASilentHelperLeavesADrawingWithoutAPictureAtTheBudget)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const QString folder = DrawingFolder();
    TRawDecoderProcess::SetProgram(qvtest::SilentDecoder(dir.path()));
    TMetafileProcess::SetTimeBudget(1000);
    // The photo's data is asked of the helper too.
    TRawDecoderProcess::SetTimeLimit(1000);
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        TThumbnailModel* model = browser.ImageEnMView1->Model();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2 && !model->IsBusy(); }, 30000))
            << "a thumbnail is still waited for";
        const int drawing = RowOf(model, QStringLiteral(".wmf"));
        ASSERT_GE(drawing, 0);
        EXPECT_TRUE(model->IsFailed(drawing));
        EXPECT_TRUE(model->index(drawing).data(Qt::ToolTipRole).toString().contains(
            QStringLiteral("Не удалось прочитать изображение")));
        EXPECT_TRUE(model->IsReady(RowOf(model, QStringLiteral(".jpg"))));
    });
    EXPECT_TRUE(QTest::qWaitFor([] { return qvtest::HelperChildren().empty(); }, 30000));
}

// "Файл > Выход" while a drawing's thumbnail waits for a helper that says
// nothing (its budget far away): the program's end, its windows torn down,
// waits for no helper, and the helper is ended with it.
TEST_F(BrowserHelperFailureTest, TheEndOfTheProgramWaitsForNoSilentHelper)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const QString folder = DrawingFolder();
    TRawDecoderProcess::SetProgram(qvtest::SilentDecoder(dir.path()));
    TMetafileProcess::SetTimeBudget(10 * 60 * 1000);
    TRawDecoderProcess::SetTimeLimit(10 * 60 * 1000);
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !qvtest::HelperChildren().empty(); }, 30000));
        EXPECT_TRUE(browser.ImageEnMView1->Model()->IsBusy());
    });
    ASSERT_FALSE(qvtest::HelperChildren().empty());
    qvtest::ClickMenuItem(*form, QStringLiteral("N16"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    // Ended with the window, long before any budget.
    EXPECT_TRUE(QTest::qWaitFor([] { return qvtest::HelperChildren().empty(); }, 10000));
    // What the program does once its window is closed: its windows go. A
    // bound only so that a fault fails the test instead of hanging it.
    std::atomic<bool> ended{false};
    std::thread watch([&ended] {
        for (int i = 0; i < 600 && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!ended) {
            std::fprintf(stderr, "The program's end still waits for a silent helper after a minute\n");
            std::_Exit(1);
        }
    });
    form.reset();
    ended = true;
    watch.join();
    EXPECT_TRUE(qvtest::HelperChildren().empty());
}

// Helpers killed from outside while the browser draws camera thumbnails:
// every thumbnail appears in the end (asked again of a new helper, and
// again when the browser is opened anew), and no photo is called unreadable
// for it.
TEST_F(BrowserHelperFailureTest, HelpersKilledWhileThumbnailsAreDrawnCostNoThumbnail)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const QString folder = Folder(12);
    QDir().mkpath(dir.filePath(QStringLiteral("helper")));
    TRawDecoderProcess::SetProgram(qvtest::HelperEndedOnItsFirstRequests(dir.filePath(QStringLiteral("helper")), 4));
    int first = 0;
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        first = Decoded(browser);
    });
    int reopened = 0;
    InBrowser([&](TForm1& browser) { reopened = Decoded(browser); });
    EXPECT_EQ(reopened, 13) << "first showing: " << first;
    // The four killed helpers were reaped: none is left a zombie.
    EXPECT_EQ(qvtest::ChildProcesses(), 0);
}

// The helper missing from the program folder: the browser says why the
// camera files show no picture, once in the run, and once the helper is
// back a browser opened anew draws them.
TEST_F(BrowserHelperFailureTest, AMissingHelperIsSaidOnceAndItsThumbnailsAreAskedAgain)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const QString folder = Folder(3);
    TRawDecoderProcess::SetProgram(dir.filePath(QStringLiteral("no-such-helper")));
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    int missing = 0;
    InBrowser([&](TForm1& browser) {
        browser.OpenFolder(folder);
        missing = Decoded(browser);
        QTest::qWait(100);
    });
    EXPECT_EQ(missing, 1);  // the JPEG
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, MSG_HELPER_MISSING);
    // Said once in the run.
    InBrowser([&](TForm1& browser) { Decoded(browser); });
    EXPECT_EQ(dialogs.Seen().size(), 1u);

    TRawDecoderProcess::SetProgram(m_installed);
    int back = 0;
    InBrowser([&](TForm1& browser) { back = Decoded(browser); });
    EXPECT_EQ(back, 4);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}

}  // namespace
