// The browser when the helper process fails: killed while it draws the
// thumbnails of camera files, or missing from the program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "document/open/FileMessages.h"
#include "output/browser/TForm1.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "raw/BayerDng.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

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

    QTemporaryDir dir;
    const QString m_installed = TRawDecoderProcess::Program();
};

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
