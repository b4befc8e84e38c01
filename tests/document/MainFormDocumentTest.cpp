/*
 * Drives the main window through opening, editing, undoing and restoring pictures, and compares
 * the bitmap on show with copies taken earlier. The fixture tests write a picture into a temporary
 * folder, open it, and make history steps with Brighten, which changes the pixels and then commits
 * them. Message boxes are answered by a ScriptedDialogs object, whose answers are queued before
 * the action that raises them. The start-up test uses no fixture, because its stale folder has to
 * exist before the window is built.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "automation/MacroOperationTable.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class MainFormDocumentTest : public qvtest::MainFormFixture {
protected:
    // The first two channels form a gradient cut to eight bits, so x = 37 gives 259 - 256 = 3,
    // while the third stays at 90. A failed save is reported with its error text, but the path is
    // returned all the same.
    QString WritePicture(const QString& name, int w, int h, bool transparent = false)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7), uint8_t(y * 5), 90);
        // The colour bytes keep their gradient under the zero alpha, so a view that ignored alpha
        // would show colour at (1, 1) instead of white.
        if (transparent)
            std::fill_n(bmp.AlphaChannel(), size_t(w) * size_t(h), uint8_t(0));
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    // A test operation: brightens the picture and commits it.
    void Brighten(const QString& caption)
    {
        // A reference, so the loop edits the view's own bitmap. SaveTemp is handed only a caption
        // and an id, which is why the pixels must be changed before it is called.
        TBitmap32& bmp = form->ImgView->Bitmap();
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) {
                const TColor32 c = bmp.Pixel(x, y);
                // Red stops at 255: 250 becomes 255 and does not wrap round to 4. A step differs
                // from the one before it only while some pixel has red below 255.
                bmp.SetPixel(x, y, Color32(std::min(255, RedComponent(c) + 10), GreenComponent(c), BlueComponent(c)));
            }
        form->SaveTemp(caption, TMacroOperationId::None);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(MainFormDocumentTest, OpenShowsThePictureAndResetsTheDocument)
{
    const QString path = WritePicture("a.png", 40, 30);
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
    EXPECT_FALSE(form->ActionPanel->isVisible());
    EXPECT_EQ(form->StatusPanels[0]->text(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(form->HList->count(), 1);
    EXPECT_EQ(form->HList->item(0)->text(), CAPTION_SM_SRCIMAGE);
    EXPECT_FALSE(ImageModified);
    EXPECT_FALSE(form->Command("N2_UndoM")->isEnabled());
    EXPECT_EQ(form->OpenedBitmap, form->ImgView->Bitmap());
}

TEST_F(MainFormDocumentTest, TransparentPngShowsOnWhite)
{
    form->OpenNewFile(WritePicture("t.png", 4, 4, true));
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 1), clWhite32);
}

TEST_F(MainFormDocumentTest, BadFilesKeepThePictureOnShow)
{
    form->OpenNewFile(WritePicture("good.png", 20, 10));
    // A copy, not a reference, otherwise the last check would compare the bitmap with itself.
    const TBitmap32 before = form->ImgView->Bitmap();
    QFile corrupt(dir.filePath("broken.jpg"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // The first bytes are those of a JPEG and the rest cannot be decoded, so this file reaches the
    // "could not open" message and not the "not an image" one.
    corrupt.write("\xFF\xD8\xFF\xE0 not really a jpeg");
    corrupt.close();
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    qvtest::ScriptedDialogs dialogs;
    // Two answers for three opens: the missing file must raise no message, which the count of two
    // seen dialogs confirms.
    dialogs.Message(IDOK).Message(IDOK);
    form->OpenNewFile(corrupt.fileName());
    EXPECT_TRUE(dialogs.LastText().startsWith(MSG_FILE_NOT_OPEN));
    form->OpenNewFile(text.fileName());
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
    form->OpenNewFile(dir.filePath("missing.png"));  // silently nothing
    EXPECT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    EXPECT_EQ(form->HList->count(), 1);
}

TEST_F(MainFormDocumentTest, OpeningOverUnsavedChangesAsksFirst)
{
    form->OpenNewFile(WritePicture("a.png", 8, 8));
    Brighten("Шаг");
    const TBitmap32 edited = form->ImgView->Bitmap();
    const QString other = WritePicture("b.png", 5, 5);
    {
        // The inner block ends this script before the next one is made, so Cancel belongs to the
        // first drop and IDNO to the second.
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        form->DropFiles(other);
        EXPECT_EQ(dialogs.LastText(), MSG_CURRENT_FILE_NO_SAVE);
        EXPECT_EQ(form->ImgView->Bitmap(), edited);
    }
    qvtest::ScriptedDialogs dialogs;
    // No lets the open go on without saving: the 8 pixel wide edited picture gives way to the 5
    // pixel wide one.
    dialogs.Message(IDNO);
    form->DropFiles(other);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5);
    EXPECT_FALSE(ImageModified);
}

TEST_F(MainFormDocumentTest, CommitsUndoRedoAndHistoryClicksStepThroughTheSteps)
{
    form->OpenNewFile(WritePicture("a.png", 16, 12));
    // states[i] is the picture after i steps and matches row i of the history list, with the
    // opened picture at 0.
    std::vector<TBitmap32> states{form->ImgView->Bitmap()};
    for (int i = 1; i <= 5; ++i) {
        Brighten(QStringLiteral("Шаг %1").arg(i));
        states.push_back(form->ImgView->Bitmap());
    }
    ASSERT_EQ(form->HList->count(), 6);
    EXPECT_EQ(form->HList->item(3)->text(), QStringLiteral("Шаг 3"));
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(form->Command("N2_UndoM")->text(), QStringLiteral("Отменить Шаг 5"));
    EXPECT_FALSE(form->Command("N2_RedoM")->isEnabled());

    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), states[4]);
    EXPECT_EQ(form->Command("N2_UndoM")->text(), QStringLiteral("Отменить Шаг 4"));
    EXPECT_EQ(form->Command("N2_RedoM")->text(), QStringLiteral("Повторить Шаг 5"));
    EXPECT_TRUE(form->Command("N2_RedoM")->isEnabled());
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_RedoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), states[5]);

    // A click jumps over several steps at once, here from step 5 straight to step 1.
    qvtest::ClickRow(form->HList, 1);
    EXPECT_EQ(form->ImgView->Bitmap(), states[1]);
    EXPECT_EQ(form->HList->currentRow(), 1);
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), states[0]);
    // With no step left to name, the caption ends after the verb and its blank.
    EXPECT_EQ(form->Command("N2_UndoM")->text(), QStringLiteral("Отменить "));
    // Already at the first point: nothing to undo, and the menu says so.
    EXPECT_FALSE(form->Command("N2_UndoM")->isEnabled());
    EXPECT_EQ(form->ImgView->Bitmap(), states[0]);
    EXPECT_FALSE(form->BlockProcess());

    // A commit after going back drops the steps after it.
    Brighten(QStringLiteral("Новый"));
    // The opened picture and the new step are left; the five steps made earlier are gone.
    EXPECT_EQ(form->HList->count(), 2);

    // The list reads as the history after every commit, also where the new
    // step has the caption of one it drops, and undo follows it.
    const auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < form->HList->count(); ++i)
            texts << form->HList->item(i)->text();
        return texts;
    };
    // This makes five rows: the source, the new step, and then steps 2, 3 and 4, so row 2 is step
    // 2.
    for (int i = 2; i <= 4; ++i)
        Brighten(QStringLiteral("Шаг %1").arg(i));
    qvtest::ClickRow(form->HList, 2);
    const TBitmap32 atTwo = form->ImgView->Bitmap();
    // Committed from row 2, this drops the old steps 3 and 4 and adds one captioned like the first
    // of them. Matching rows by caption alone could confuse the two.
    Brighten(QStringLiteral("Шаг 3"));
    EXPECT_EQ(rows(), form->BmpManager->GetStrings());
    EXPECT_EQ(rows(), QStringList({CAPTION_SM_SRCIMAGE, QStringLiteral("Новый"), QStringLiteral("Шаг 2"),
                                   QStringLiteral("Шаг 3")}));
    EXPECT_EQ(form->HList->currentRow(), 3);
    EXPECT_FALSE(form->Command("N2_RedoM")->isEnabled());
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), atTwo);
    EXPECT_EQ(form->HList->currentRow(), 2);
}

TEST_F(MainFormDocumentTest, SmallMemoryLimitSpillsAndReadsBackIdentically)
{
    form->OpenNewFile(WritePicture("a.png", 300, 200));
    // At four bytes a pixel a 300 by 200 picture takes 240,000 bytes, so the five states come to
    // 1,200,000, which is over one megabyte.
    form->BmpManager->SetMaxSizeInMemoryMb(1);
    std::vector<TBitmap32> states{form->ImgView->Bitmap()};
    for (int i = 1; i <= 4; ++i) {
        Brighten(QStringLiteral("Шаг %1").arg(i));
        // Applied by hand after each commit, so the checks below do not depend on when else the
        // limit is enforced.
        form->BmpManager->OptimizeSizeInMemory(false);
        states.push_back(form->ImgView->Bitmap());
    }
    // Without points on disk the undo loop would only prove that pictures survive in memory.
    EXPECT_GT(form->BmpManager->GetPointCount(gpcOnDisk), 0);
    EXPECT_FALSE(QDir(form->BmpManager->BackUpFolder()).entryList(QDir::Files).isEmpty());
    for (int i = 3; i >= 0; --i) {
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        EXPECT_EQ(form->ImgView->Bitmap(), states[size_t(i)]) << i;
    }
}

TEST_F(MainFormDocumentTest, ReturnToTheOpenedPicture)
{
    // Made before the first command with no answer queued, so that its empty record can show that
    // nothing was asked.
    qvtest::ScriptedDialogs dialogs;
    form->OpenNewFile(WritePicture("a.png", 8, 8));
    qvtest::ClickMenuItem(*form, QStringLiteral("N71"));  // one line: nothing, no message
    EXPECT_EQ(form->HList->count(), 1);
    EXPECT_TRUE(dialogs.Seen().empty());
    Brighten("Шаг");
    qvtest::ClickMenuItem(*form, QStringLiteral("N71"));
    // Going back to the opened picture is itself a commit: source, step, source again. Nothing is
    // dropped, so the edit can still be reached by undo.
    EXPECT_EQ(form->HList->count(), 3);
    EXPECT_EQ(form->HList->item(2)->text(), CAPTION_SM_SRCIMAGE);
    EXPECT_EQ(form->ImgView->Bitmap(), form->OpenedBitmap);
    // The last row is already the source, so a repeat gives a message.
    dialogs.Message(IDOK);
    qvtest::ClickMenuItem(*form, QStringLiteral("N71"));
    EXPECT_EQ(dialogs.LastText(), MSG_ORIGINAL_IS_LAST_UNDO);
}

// A JPEG cut short (with its end marker put back) is refused as damaged and
// the picture on show stays; a folder or a FIFO is not a picture, a missing
// file stays silent.
TEST_F(MainFormDocumentTest, DamagedFilesAndNonFilesKeepThePictureOnShow)
{
    form->OpenNewFile(WritePicture("good.png", 20, 10));
    const TBitmap32 before = form->ImgView->Bitmap();
    TIEBitmap noisy(200, 200);
    // Noise compresses badly, so the JPEG consists mostly of scan data and half of its length ends
    // inside the scan, past the headers.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.SetPixel(x, y, uint8_t((x * 131) ^ (y * 71)), uint8_t(x * y), uint8_t(x + y));
    const QString whole = dir.filePath("whole.jpg");
    ASSERT_TRUE(SaveImageFile(whole, noisy, TImageIOParams{}, nullptr));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir.filePath("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // FF D9 is the JPEG end marker, so looking for that marker alone would take the cut file for a
    // whole one.
    cut.write(bytes.left(bytes.size() / 2) + QByteArray::fromHex("ffd9"));
    cut.close();
    const QString fifo = dir.filePath("fifo.jpg");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
    // file's type has to be found out before a plain open.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.jpg");

    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK).Message(IDOK).Message(IDOK);
    form->OpenNewFile(cut.fileName());
    EXPECT_TRUE(dialogs.LastText().startsWith(MSG_FILE_NOT_OPEN));
    EXPECT_TRUE(dialogs.LastText().contains(DamagedImageMessage())) << dialogs.LastText().toStdString();
    for (const QString& notAFile : {dir.filePath("folder.jpg"), fifo}) {
        form->OpenNewFile(notAFile);
        EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
    }
    form->OpenNewFile(dir.filePath("missing.jpg"));
    EXPECT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    EXPECT_EQ(form->HList->count(), 1);
}

// A killed copy's backup folder is gone once the main window has started,
// before any picture is opened.
TEST(MainFormStartup, DeadCopiesBackupFoldersAreRemovedAtStartUp)
{
    qvtest::PrepareProgramRun();
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    // On Linux process ids stay below pid_max, so one above it belongs to no running process:
    // 32768 gives a folder named 32769.
    const QString dead = QString::number(pidMax.readAll().trimmed().toLongLong() + 1);
    const QString folder = TBmpManager::BackUpParentFolder(UserDataDir) + QLatin1Char('/') + dead;
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file inside means that the folder cannot be removed as an empty one.
    QFile spill(folder + QStringLiteral("/0.bmp"));
    ASSERT_TRUE(spill.open(QIODevice::WriteOnly));
    spill.close();

    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(form->HasPicture());
    form.reset();
}

namespace {

// A click on a step of a long history leaves the list where it was: the
// clicked row stays under the mouse, so the next click reaches the step
// the user sees there.
TEST_F(MainFormDocumentTest, HistoryClickKeepsTheListScrolledWhereItWas)
{
    form->OpenNewFile(WritePicture(QStringLiteral("h.png"), 20, 10));
    ASSERT_TRUE(form->HasPicture());
    // Thirty steps and the source make 31 rows, enough to need a scroll bar, which is asserted
    // below.
    for (int i = 0; i < 30; ++i)
        Brighten(QStringLiteral("Шаг %1").arg(i));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // The list has to be on the visible tab and laid out before its scroll range and row
    // rectangles can be relied on.
    form->NavigationMacrosPC->setCurrentWidget(form->Imagos);
    qvtest::Settle();
    ASSERT_TRUE(form->HList->isVisible());
    QScrollBar* bar = form->HList->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway leaves room to scroll in both directions, so a jump either way would change the
    // bar's value.
    bar->setValue(bar->maximum() / 2);
    qvtest::Settle();
    const int scrolled = bar->value();
    const QModelIndex middle = form->HList->indexAt(form->HList->viewport()->rect().center());
    ASSERT_TRUE(middle.isValid());
    const QRect before = form->HList->visualRect(middle);
    qvtest::Click(form->HList->viewport(), before.center());
    EXPECT_EQ(form->HList->currentRow(), middle.row());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(form->HList->visualRect(middle), before);
    // The next click on the row below reaches that row.
    const QModelIndex below = form->HList->model()->index(middle.row() + 1, 0);
    // The rectangle is asked for after the first click, so it tells where the row is now.
    qvtest::Click(form->HList->viewport(), form->HList->visualRect(below).center());
    EXPECT_EQ(form->HList->currentRow(), middle.row() + 1);
}

}  // namespace
