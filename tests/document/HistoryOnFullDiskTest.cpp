// The undo history with the user's data folder on a full disk: every step
// stays (in memory), the user hears at once that the disk is short, and
// "Отменить" goes back step by step to the picture as it was opened, the
// history list and the picture agreeing all the way.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include "document/history/BmpManager.h"
#include "document/history/HistoryFiles.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class HistoryOnFullDiskTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        HistoryDiskFullForTest() = false;
        HistoryNewFileErrorForTest() = 0;
        FileSystemOutOfInodesForTest() = false;
        MainFormFixture::TearDown();
    }

    // The history's limits as the settings window stores them; the memory
    // ones never depend on how busy the test machine is.
    static void SetLimits(int maxInMemoryMb)
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteInteger(QStringLiteral("MaxSizeInMemoryMb"), maxInMemoryMb);
        reg.WriteInteger(QStringLiteral("MinFreePhisicalSizeInMemoryMb"), 0);
        reg.WriteInteger(QStringLiteral("MaxPercentOfSizeInMemory"), 100);
        reg.WriteInteger(QStringLiteral("MinFreeSpaceOnDiskMb"), TBmpManager::kDefaultMinFreeSpaceOnDiskMb);
    }

    QString WritePhoto(int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        return path;
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < form->HList->count(); ++i)
            rows << form->HList->item(i)->text();
        return rows;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(HistoryOnFullDiskTest, EveryStepStaysAndUndoReachesTheOriginal)
{
    enum TShort { Bytes, Inodes };
    const struct {
        const char* name;
        int maxInMemoryMb;
        TShort runsShort;
        // What the one message starts with; none when nothing is said.
        QString told;
    } cases[] = {
        {"the steps fit the memory limit", TBmpManager::kDefaultMaxSizeInMemoryMb, Bytes, MSG_HISTORY_DISK_SHORT},
        // Over the limit the steps would go to backup files: none can be written.
        {"the steps pass the memory limit", 1, Bytes, MSG_HISTORY_DISK_SHORT},
        // Free bytes aplenty but no new file can be made: said once, with
        // its cause, however many edits and undos try again.
        {"out of inodes, the steps pass the memory limit", 1, Inodes,
         QStringLiteral("Не удалось выгрузить шаг истории действий на диск. На диске не осталось места для новых файлов")},
        // Nothing goes to disk: nothing to say.
        {"out of inodes, the steps fit the memory limit", TBmpManager::kDefaultMaxSizeInMemoryMb, Inodes, QString()},
    };
    const QString photo = WritePhoto(640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLimits(c.maxInMemoryMb);
        HistoryDiskFullForTest() = c.runsShort == Bytes;
        HistoryNewFileErrorForTest() = c.runsShort == Inodes ? ENOSPC : 0;
        FileSystemOutOfInodesForTest() = c.runsShort == Inodes;
        form->OpenNewFile(photo);
        ASSERT_TRUE(form->HasPicture());
        std::vector<TBitmap32> shown{form->ImgView->Bitmap()};
        shown.back().MakeUnique();

        qvtest::ScriptedDialogs dialogs;
        const size_t told = c.told.isEmpty() ? 0 : 1;
        if (told)
            dialogs.Message(IDOK);
        for (const char* command : {"N152", "N903", "N98", "N152"}) {
            qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
            qvtest::Settle();
            shown.push_back(form->ImgView->Bitmap());
            shown.back().MakeUnique();
        }
        // Said at once, at the first step, and only once.
        ASSERT_EQ(dialogs.Seen().size(), told);
        if (told)
            EXPECT_TRUE(dialogs.Seen().front().text.startsWith(c.told)) << qPrintable(dialogs.LastText());
        ASSERT_EQ(form->HList->count(), 5) << qPrintable(Rows().join(QLatin1String(" | ")));
        EXPECT_EQ(form->HList->item(0)->text(), CAPTION_SM_SRCIMAGE);
        EXPECT_EQ(form->HList->item(1)->text(), CAPTION_SM_INVERT);
        EXPECT_EQ(form->HList->item(3)->text(), CAPTION_SM_FLIP);
        EXPECT_EQ(form->HList->item(4)->text(), CAPTION_SM_INVERT);

        for (int row = 3; row >= 0; --row) {
            ASSERT_TRUE(form->Command(QStringLiteral("N2_UndoM"))->isEnabled()) << "row " << row;
            qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
            qvtest::Settle();
            EXPECT_EQ(form->HList->currentRow(), row);
            EXPECT_TRUE(form->ImgView->Bitmap() == shown[size_t(row)]) << "row " << row;
        }
        EXPECT_EQ(form->HList->count(), 5);
        EXPECT_FALSE(form->Command(QStringLiteral("N2_UndoM"))->isEnabled());
        EXPECT_EQ(dialogs.Seen().size(), told);
        ImageModified = false;
    }
}

// The user's data folder removed while steps lie in backup files there:
// the steps whose files went are said to be gone, and "Отменить" still
// comes back to the picture as it was opened.
TEST_F(HistoryOnFullDiskTest, TheOpenedPictureStaysReachableWhenItsBackupFileGoes)
{
    SetLimits(1);
    form->OpenNewFile(WritePhoto(640, 480));
    ASSERT_TRUE(form->HasPicture());
    TBitmap32 opened = form->ImgView->Bitmap();
    opened.MakeUnique();
    for (const char* command : {"N152", "N903", "N98"}) {
        qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
        qvtest::Settle();
    }
    ASSERT_TRUE(form->BmpManager->WaitForSpills());
    ASSERT_FALSE(form->BmpManager->GetSavedFileName(0).isEmpty()) << "the opened picture is in its backup file";
    ASSERT_TRUE(QDir(UserDataDir).removeRecursively());

    qvtest::ScriptedDialogs dialogs;
    for (int i = 0; i < 4; ++i)
        dialogs.Message(IDOK);
    for (int i = 0; i < 4 && form->Command(QStringLiteral("N2_UndoM"))->isEnabled(); ++i) {
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        qvtest::Settle();
    }
    for (const auto& seen : dialogs.Seen())
        EXPECT_TRUE(seen.text.contains(QStringLiteral("Этот шаг удалён из истории"))) << qPrintable(seen.text);
    ASSERT_GE(form->HList->count(), 1);
    EXPECT_EQ(form->HList->currentRow(), 0);
    EXPECT_EQ(form->HList->item(0)->text(), CAPTION_SM_SRCIMAGE);
    EXPECT_TRUE(form->ImgView->Bitmap() == opened) << "the picture as opened is lost";
    ImageModified = false;
}

// Steps already in backup files when the disk fills: the next move through
// the history gives the disk room by dropping the older ones held in files
// alone, says which went, and the list shows what is left; the picture as
// opened stays reachable.
TEST_F(HistoryOnFullDiskTest, StepsDroppedForRoomLeaveTheListAndThePictureAgreeing)
{
    SetLimits(1);  // every step but the one in use goes to its backup file
    form->OpenNewFile(WritePhoto(640, 480));
    ASSERT_TRUE(form->HasPicture());
    std::vector<TBitmap32> shown{form->ImgView->Bitmap()};
    shown.back().MakeUnique();
    {
        qvtest::ScriptedDialogs none;
        for (const char* command : {"N152", "N903", "N98", "N152"}) {
            qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
            qvtest::Settle();
            shown.push_back(form->ImgView->Bitmap());
            shown.back().MakeUnique();
        }
        ASSERT_TRUE(form->BmpManager->WaitForSpills()) << qPrintable(form->BmpManager->LastError());
        qvtest::Settle();
    }
    ASSERT_FALSE(form->BmpManager->GetSavedFileName(1).isEmpty());

    HistoryDiskFullForTest() = true;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    qvtest::Settle();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const QString message = dialogs.Seen().front().text;
    EXPECT_TRUE(message.contains(MSG_HISTORY_STEPS_DROPPED + QLatin1Char('\n') + CAPTION_SM_INVERT + QLatin1Char('\n')))
        << qPrintable(message);
    EXPECT_EQ(Rows(), QStringList({CAPTION_SM_SRCIMAGE, CAPTION_SM_FLIP, CAPTION_SM_INVERT}));
    EXPECT_EQ(Rows(), form->BmpManager->GetStrings());
    EXPECT_EQ(form->HList->currentRow(), 1);
    EXPECT_EQ(form->BmpManager->ItemIndex(), 1);
    EXPECT_TRUE(form->ImgView->Bitmap() == shown[3]);

    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    qvtest::Settle();
    EXPECT_EQ(form->HList->currentRow(), 0);
    EXPECT_TRUE(form->ImgView->Bitmap() == shown[0]);
    EXPECT_FALSE(form->Command(QStringLiteral("N2_UndoM"))->isEnabled());
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_RedoM"));
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_RedoM"));
    qvtest::Settle();
    EXPECT_EQ(form->HList->currentRow(), 2);
    EXPECT_TRUE(form->ImgView->Bitmap() == shown[4]);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}
