// "Сохранить" when the helper process that writes a photo's metadata (EXIF,
// XMP, IPTC) fails: missing, the user is asked before the photo is written
// without it; killed under the save, a new helper writes it.
#include <gtest/gtest.h>

#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/MetadataSaveFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class SaveWithoutHelperTest : public qvtest::MetadataSaveFixture {
protected:
    void SetUp() override
    {
        MetadataSaveFixture::SetUp();
        TRawDecoderProcess::EndIdleHelpers();
    }
};

// The helper missing from the program folder (the photo opened without it):
// "Сохранить" asks before it writes the photo without what it carries; "Нет"
// leaves the file as it was, "Да" writes it.
TEST_F(SaveWithoutHelperTest, AMissingHelperAsksBeforeTheSaveDropsThePhotosMetadata)
{
    const QString path = Tagged(QStringLiteral("tagged.jpg"));
    ASSERT_EQ(Carried(path), m_tags);
    const QByteArray before = Bytes(path);
    TRawDecoderProcess::SetProgram(dir.filePath(QStringLiteral("no-such-helper")));
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    Change();
    form->SavaModa = QStringLiteral("1");
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, MSG_SAVE_DROPS_METADATA);
    }
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(ImageModified);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_NE(Bytes(path), before);
    EXPECT_FALSE(ImageModified);
}

// A helper that does not answer as the photo opens (hung, or slow on a busy
// machine, and given up at its time limit): the photo opens without what it
// carries, and "Сохранить" with a working helper asks before it writes the
// photo without it, in each format whose metadata the helper reads; "Нет"
// leaves the file as it was.
TEST_F(SaveWithoutHelperTest, AHelperGivenUpAtTheOpenAsksBeforeTheSaveDropsThePhotosMetadata)
{
    form->SavaModa = QStringLiteral("1");
    for (const QString& format : {QStringLiteral("jpg"), QStringLiteral("tif"), QStringLiteral("png")}) {
        SCOPED_TRACE(format.toStdString());
        const QString path = Tagged(QStringLiteral("unread.%1").arg(format));
        const QByteArray before = Bytes(path);
        TRawDecoderProcess::SetProgram(qvtest::SilentHelper(dir.path()));
        TRawDecoderProcess::SetTimeLimit(300);
        ImageModified = false;
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        UseTheInstalledHelper();
        Change();
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, MSG_SAVE_DROPS_METADATA);
        EXPECT_TRUE(Bytes(path) == before) << "the file changed";
        EXPECT_TRUE(ImageModified);
    }
}

// The helper killed from outside as the save asks it to write the metadata:
// a new one writes it, and nothing is asked.
TEST_F(SaveWithoutHelperTest, AHelperKilledUnderASaveIsReplacedAndTheMetadataKept)
{
    const QString path = Tagged(QStringLiteral("tagged.jpg"));
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    Change();
    TRawDecoderProcess::EndIdleHelpers();
    TRawDecoderProcess::SetProgram(qvtest::HelperEndedOnItsFirstRequests(dir.path(), 1));
    form->SavaModa = QStringLiteral("1");
    qvtest::ScriptedDialogs dialogs;
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_FALSE(ImageModified);
    EXPECT_EQ(Carried(path), m_tags);
}

}  // namespace
