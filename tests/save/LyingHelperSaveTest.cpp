// "Сохранить" with a helper process that lies in the answers whose bytes go
// into the photo's file (a helper taken over by a hostile file it read): in
// every format that carries metadata, no lie reaches the file; the save asks
// as it does without a helper, "Нет" leaves the file byte for byte, "Да"
// writes the picture and what the editor holds, without the lie. A helper
// that stops answering is called off with "Отмена" on the wait notice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/HelperWaitWatch.h"
#include "support/MetadataSaveFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class LyingHelperSaveTest : public qvtest::MetadataSaveFixture {
protected:
    void SetUp() override
    {
        MetadataSaveFixture::SetUp();
        form->SavaModa = QStringLiteral("1");
    }
    void TearDown() override
    {
        SetWaitNoticeHook({});
        MetadataSaveFixture::TearDown();
    }

    // Opens the photo with the honest helper at its own time limit (not the
    // short one the lies before left), so that the open reads all the photo
    // carries however busy the machine, and changes it.
    void OpenAndChange(const QString& path)
    {
        UseTheInstalledHelper();
        ImageModified = false;
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        Change();
    }

    // The lying helper serves the save's metadata step; a silent one is
    // given up after a short wait.
    void LiesFromNowOn(const QString& lie)
    {
        TRawDecoderProcess::EndIdleHelpers();
        TRawDecoderProcess::SetProgram(qvtest::LyingHelper(dir.path(), lie));
        TRawDecoderProcess::SetTimeLimit(400);
    }
};

TEST_F(LyingHelperSaveTest, NoLieReachesTheFileAndNoLeavesItAsItWas)
{
    for (const QString& format : {QStringLiteral("jpg"), QStringLiteral("tif"), QStringLiteral("png")}) {
        for (const QString& lie : qvtest::HelperLies()) {
            SCOPED_TRACE((format + QLatin1Char(' ') + lie).toStdString());
            const QString path = Tagged(QStringLiteral("%1.%2").arg(lie, format));
            ASSERT_EQ(Carried(path), m_tags);
            const QByteArray before = Bytes(path);
            OpenAndChange(path);
            LiesFromNowOn(lie);
            qvtest::ScriptedDialogs dialogs;
            dialogs.Message(IDNO);
            qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
            EXPECT_EQ(dialogs.LastText(), MSG_SAVE_DROPS_METADATA);
            EXPECT_EQ(dialogs.Seen().size(), 1u);
            EXPECT_TRUE(Bytes(path) == before) << "the file changed";
            EXPECT_TRUE(ImageModified);
        }
    }
}

// "Да": the picture is written with the XMP and IPTC the editor holds; the
// camera data the helper lied about is left out, and no byte of the lie.
TEST_F(LyingHelperSaveTest, YesWritesThePictureWithWhatTheEditorHoldsAndNothingOfTheLie)
{
    for (const QString& format : {QStringLiteral("jpg"), QStringLiteral("tif"), QStringLiteral("png")}) {
        for (const QString& lie : {QStringLiteral("text"), QStringLiteral("other")}) {
            SCOPED_TRACE((format + QLatin1Char(' ') + lie).toStdString());
            const QString path = Tagged(QStringLiteral("yes-%1.%2").arg(lie, format));
            OpenAndChange(path);
            LiesFromNowOn(lie);
            {
                qvtest::ScriptedDialogs dialogs;
                dialogs.Message(IDYES);
                qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
                EXPECT_EQ(dialogs.LastText(), MSG_SAVE_DROPS_METADATA);
            }
            EXPECT_FALSE(ImageModified);
            const QByteArray after = Bytes(path);
            EXPECT_FALSE(after.contains("Hello from the helper"));
            EXPECT_FALSE(after.contains("Othercam"));
            EXPECT_EQ(Carried(path), (QStringList{QString(), m_tags[1], m_tags[2]}));
            UseTheInstalledHelper();
            TIEBitmap back;
            ASSERT_TRUE(LoadImageFile(path, back, nullptr, nullptr));
            EXPECT_EQ(back.Width(), 40);
            EXPECT_EQ(back.Height(), 30);
        }
    }
}

// A helper that stops answering in the save's metadata step, silent or
// after a trickle of its answer: the window keeps answering behind the wait
// notice, and "Отмена" on the notice ends the save at once, long before the
// helper's time limit could, leaving the file and the document as they were
// and no helper running.
TEST_F(LyingHelperSaveTest, OtmenaEndsASaveWhoseHelperStopsAnswering)
{
    constexpr int kLimitMs = 60000;
    for (const QString& lie : {QStringLiteral("silence"), QStringLiteral("trickle")}) {
        SCOPED_TRACE(lie.toStdString());
        const QString path = Tagged(QStringLiteral("stuck-%1.jpg").arg(lie));
        const QByteArray before = Bytes(path);
        OpenAndChange(path);
        const QString opened = form->CurrentFileName;
        LiesFromNowOn(lie);
        TRawDecoderProcess::SetTimeLimit(kLimitMs);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

        qvtest::ScriptedDialogs dialogs;
        const qvtest::THelperWaitSeen seen =
            qvtest::WatchHelperWait([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSave")); }, true);

        EXPECT_EQ(seen.notices, 1);
        EXPECT_GE(seen.noticeAfterMs, kWaitNoticeDelayMs);
        EXPECT_TRUE(seen.cancelShown);
        EXPECT_TRUE(seen.ticked) << "the window's timer stood still while the helper was waited for";
        EXPECT_EQ(seen.waitedFor.size(), 1u);
        // Only "Отмена" could end the save this soon: the helper's limit is a minute.
        ASSERT_GE(seen.endedAfterCancelMs, 0);
        EXPECT_LT(seen.endedAfterCancelMs, kLimitMs / 2) << "the save waited for the helper after Отмена";
        // Stopped without a word, and nothing changed.
        EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
        EXPECT_TRUE(Bytes(path) == before) << "the file changed";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), filesBefore);
        EXPECT_TRUE(ImageModified);
        EXPECT_EQ(form->CurrentFileName, opened);
        EXPECT_FALSE(WaitForm()->isVisible());
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_TRUE(qvtest::HelperChildren().empty());
    }
}

}  // namespace
