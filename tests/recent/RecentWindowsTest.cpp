/*
 * Runs the recent-files, favourites, batch and texture windows as a user would, mostly through a
 * real main form. Pictures are written to a temporary folder and opened through the form, which
 * records them in the shared RecentFilesList; the start panel, the recent window and the list's
 * file are then checked against that. Modal windows do not block, because ShowModalHook runs the
 * test's code in their place and ScriptedDialogs answers message and file dialogs in the order
 * queued. Answers must therefore be queued before the action that asks for them. Files in the user
 * data folder and static hooks outlive a test, so setup and the ends of tests clear them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

#include "automation/batch/BatchOps.h"
#include "document/recent/ListFiles.h"
#include "document/recent/ListForms.h"
#include "document/recent/RecentCommands.h"
#include "document/recent/TRecents.h"
#include "document/save/SaveFormats.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/project/ProjectFile.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/HeavyWork.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

// The fixed time for the recent list's clock. The day filters and the default end date are checked
// against this day rather than the machine's.
const QDateTime kNow(QDate(2026, 3, 31), QTime(12, 0));

class RecentWindowsTest : public qvtest::MainFormFixture {
protected:
    // The old list file is removed and the list reset to the fixed clock before the base fixture
    // sets up, so the form never meets entries from an earlier test.
    void SetUp() override
    {
        QFile::remove(GetUserDataPath(QStringLiteral("RecientLst.xml")));
        ResetRecentFilesList([] { return kNow; });
        TRecents::ShowModalHook() = {};
        qvtest::MainFormFixture::SetUp();
    }
    // The hook is static and holds references to a finished test's locals, so it must be emptied
    // before anything else can call it.
    void TearDown() override
    {
        TRecents::ShowModalHook() = {};
        qvtest::MainFormFixture::TearDown();
    }

    // Saves a small picture with a colour gradient and returns its path. The casts wrap at 256, so
    // x = 37 gives 259 and is stored as 3, which does no harm here.
    QString WritePicture(const QString& name, int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7), uint8_t(y * 5), 90);
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    // Shows the recent window through the command, runs `body` on it while
    // it is up, and closes it as its buttons would.
    void WithRecentWindow(const std::function<void(TRecents&)>& body)
    {
        // Tells whether the command reached the window at all; without it, a command that stopped
        // early would skip every check in `body` and still pass.
        bool shown = false;
        TRecents::ShowModalHook() = [&](TRecents& w) {
            shown = true;
            w.show();
            body(w);
            // The body may have closed the window itself through a button. Rejecting it again
            // would overwrite the result that button left.
            if (w.isVisible())
                w.reject();
            return int(w.result());
        };
        // The trigger runs the hook before it returns, so the references to `shown` and `body` are
        // still good. The hook stays set afterwards and must not be called again before it is
        // replaced or cleared.
        form->Command(QStringLiteral("NedFiles"))->trigger();
        EXPECT_TRUE(shown);
    }

    // Refills the list directly, so filter changes made just before take effect at once, and
    // returns the bare file names in row order.
    static QStringList Shown(TRecents& w)
    {
        w.FillRecientList();
        QStringList names;
        for (int i = 0; i < w.RecentPhoto->Model()->rowCount(); ++i)
            names << QFileInfo(w.RecentPhoto->Model()->Item(i).FileName).fileName();
        return names;
    }

    QTemporaryDir dir;
};

TEST_F(RecentWindowsTest, OpenedFilesFillTheStartPanelAndTheWindow)
{
    QStringList files;
    for (int i = 0; i < 7; ++i) {
        // Only IMG_3 is taller than wide, which gives the orientation filter exactly one match.
        files << WritePicture(QStringLiteral("IMG_%1.png").arg(i), i == 3 ? 20 : 40, i == 3 ? 40 : 20);
        form->OpenNewFile(files.last());
    }
    ASSERT_EQ(RecentFilesList().Count, 7);
    SetFirstSixPreview(form.get(), false);
    // Thumbnails are made in the background, so the pixmaps can be checked only once none is
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([] { return !StartPanelThumbnailsPending(); }, 10000));
    // Six slots show the newest of seven files: slot 0 is IMG_6, slot 5 is IMG_1, and IMG_0 has no
    // place.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(form->Recent[k]->toolTip(), QStringLiteral("IMG_%1.png").arg(6 - k)) << k;
        EXPECT_FALSE(form->Recent[k]->pixmap().isNull()) << k;
    }

    // A click on the second thumbnail opens the second newest picture.
    form->OpenNewFile(files[0]);
    SetFirstSixPreview(form.get(), false);
    // Reopening IMG_0 has put it in slot 0 and pushed IMG_6, which is files[6], into slot 1.
    QTest::mouseClick(form->Recent[1], Qt::LeftButton);
    EXPECT_EQ(form->CurrentFileName, files[6]);

    WithRecentWindow([&](TRecents& w) {
        EXPECT_EQ(Shown(w).size(), 7);
        EXPECT_FALSE(w.NilLbl->isVisible());
        w.DateFilterPageCtrl->setCurrentIndex(1);  // "Сегодня"
        // All seven were opened at the fixed time, so today's filter keeps every one and
        // yesterday's keeps none.
        EXPECT_EQ(Shown(w).size(), 7);
        w.DateFilterPageCtrl->setCurrentIndex(2);  // "Вчера"
        EXPECT_TRUE(Shown(w).isEmpty());
        EXPECT_TRUE(w.NilLbl->isVisible());
        w.DateFilterPageCtrl->setCurrentIndex(0);
        w.ExComboBox->setCurrentIndex(10);  // RAW
        EXPECT_TRUE(Shown(w).isEmpty());
        // Each filter goes back to its first choice before the next is tried, because they apply
        // together and a leftover one would hide the effect.
        w.ExComboBox->setCurrentIndex(0);
        w.OrientationComboBox->setCurrentIndex(2);
        EXPECT_EQ(Shown(w), QStringList({"IMG_3.png"}));
        w.OrientationComboBox->setCurrentIndex(0);
        w.SearchByNameEdit->setText("IMG_5");
        EXPECT_EQ(Shown(w), QStringList({"IMG_5.png"}));
        // The search respects case: the files are named IMG_, so the lower-case text finds
        // nothing.
        w.SearchByNameEdit->setText("img");
        EXPECT_TRUE(Shown(w).isEmpty());

        // Choosing a thumbnail opens its picture and closes the window.
        w.SearchByNameEdit->setText("IMG_4");
        Shown(w);
        // The search has left IMG_4 as the only row, so row 0 is certain to be it.
        w.RecentPhoto->SelectRow(0);
        EXPECT_TRUE(w.ButtonOpen->isEnabled());
        w.ButtonOpen->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(form->CurrentFileName, files[4]);
    // A photo opened from the window is recorded like any other and moves to the top.
    EXPECT_EQ(RecentFilesList().Newest(0).FileName, files[4]);
}

// The list's file is written once the window has shown the opened photo,
// not during the user's wait for it; a photo opened just before the window
// closes is in the file all the same.
TEST_F(RecentWindowsTest, OpenedPhotosReachTheListsFileEvenWhenTheWindowClosesAtOnce)
{
    // Reads the file through a fresh list each time, so entries held only in the program's memory
    // do not count. Names come oldest first, as ReMass keeps them.
    const auto stored = [] {
        TRecentList reread(RecentFilesList().FileName());
        EXPECT_TRUE(reread.LoadXML());
        QStringList names;
        for (const TRecientElement& e : reread.ReMass)
            names << QFileInfo(e.FileName).fileName();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    // "Файл > Открыть", the file dialog answered with the photo.
    const auto open = [&](const QString& photo) {
        // The script lives only for this one opening. An ASSERT in a lambda leaves just the
        // lambda, so the test itself would go on.
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(photo);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        ASSERT_EQ(form->CurrentFileName, photo);
    };
    open(WritePicture(QStringLiteral("first.png"), 40, 20));
    // The write comes some time after the opening, so the file is polled for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == "first.png"; }, 5000)) << stored();

    open(WritePicture(QStringLiteral("second.png"), 40, 20));
    // With the flag cleared there is no unsaved picture for the closing window to ask about.
    ImageModified = false;
    ASSERT_TRUE(form->close());
    // Nothing waits between opening the second photo and closing, so closing itself has to bring
    // the pending entry into the file.
    EXPECT_EQ(stored(), "first.png second.png");
}

// Two copies of the program each open a photo: the list's file keeps both,
// whichever wrote last. The other copy is a list writer with its own memory
// of the file, read before this window's open.
TEST_F(RecentWindowsTest, AnotherProgramsPhotoStaysInTheListAfterThisOneWrites)
{
    const QString mine = WritePicture(QStringLiteral("mine.png"), 40, 20);
    const QString theirs = WritePicture(QStringLiteral("theirs.png"), 40, 20);
    TRecentList other(RecentFilesList().FileName(), [] { return kNow; });
    ASSERT_TRUE(other.LoadXML());
    // The other copy writes first; this program must then merge that entry in rather than replace
    // the file with its own memory.
    ASSERT_TRUE(other.AddToRecientLst(theirs));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(mine);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        ASSERT_EQ(form->CurrentFileName, mine);
    }
    const auto stored = [] {
        TRecentList reread(RecentFilesList().FileName());
        EXPECT_TRUE(reread.LoadXML());
        QStringList names;
        for (const TRecientElement& e : reread.ReMass)
            names << QFileInfo(e.FileName).fileName();
        // All entries carry the same day and their order is not the point here, so the names are
        // sorted to give one expected text.
        names.sort();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == "mine.png theirs.png"; }, 5000)) << stored();
    // And the other copy, writing after, keeps this one's photo.
    const QString later = WritePicture(QStringLiteral("later.png"), 40, 20);
    ASSERT_TRUE(other.AddToRecientLst(later));
    // The other copy never loaded mine.png explicitly, so finding it here shows that its write
    // took in the file's contents first.
    EXPECT_EQ(stored(), "later.png mine.png theirs.png");
    EXPECT_FALSE(QFileInfo::exists(RecentFilesList().FileName() + QStringLiteral(".lock")));
}

// The list's file cannot be written (something else stands under its
// name): the user hears it once, with the cause, however many photos are
// opened; the photos open all the same.
TEST_F(RecentWindowsTest, AListThatCannotBeWrittenIsSaidOnceWithItsCause)
{
    const QString path = RecentFilesList().FileName();
    QFile::remove(path);
    // A folder under the file's own name makes every write fail, whatever rights the user running
    // the test has.
    ASSERT_TRUE(QDir().mkpath(path));
    // Runs even when an ASSERT leaves early. The folder must go, because the QFile::remove in
    // SetUp cannot delete a folder and later tests would fail to write their list.
    const auto cleanup = qScopeGuard([&] { QDir(path).removeRecursively(); });
    qvtest::ScriptedDialogs dialogs;
    // An answer to the message is queued for the first photo only. The later two queue just the
    // file dialog, and the count at the end shows that no second message came.
    bool first = true;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const QString photo = WritePicture(QString::fromLatin1(name), 40, 20);
        dialogs.File(photo);
        // The message comes once the window has shown the photo.
        if (first)
            dialogs.Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        ASSERT_EQ(form->CurrentFileName, photo);
        if (first)
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.Pending() == 0; }, 5000)) << "nothing said";
        first = false;
        qvtest::Settle();
    }
    std::vector<QString> messages;
    // Seen() also holds the file dialogs, so only requests of the message kind are counted.
    for (const auto& seen : dialogs.Seen())
        if (seen.kind == TDialogRequest::Message)
            messages.push_back(seen.text);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().contains(QDir::toNativeSeparators(path))) << qPrintable(messages.front());
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Это папка, а не файл."))) << messages.front().toStdString();
}

// A picture too large to decode whole for its thumbnail (16000 x 16000) is
// read reduced: the start panel and the window show it. One whose text
// chunk declares 2 GB shows the placeholder, and neither takes much memory.
TEST_F(RecentWindowsTest, HugeAndLyingPicturesInTheListWithinBoundedMemory)
{
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    const QString lying = dir.filePath(QStringLiteral("lying.png"));
    // At four bytes a pixel, 16000 x 16000 is about 1 GB. The limit of 150 * 1024 KB below, 150
    // MB, leaves no room for decoding it whole.
    qvtest::WriteFile(huge, qvtest::BlankPng(16000, 16000));
    qvtest::WriteFile(lying, qvtest::LyingPng("zTXt"));
    // The lying picture goes in first so that the huge one is the newest and takes slot 0 of the
    // start panel.
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(lying));
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(huge));
    EXPECT_LT(qvtest::PeakRssGrowthKb([&] {
                  SetFirstSixPreview(form.get(), false);
                  ASSERT_TRUE(QTest::qWaitFor([] { return !StartPanelThumbnailsPending(); },
                                              20000 * qvtest::kHeavyWorkWaitFactor));
              }),
              150 * 1024);
    EXPECT_EQ(form->Recent[0]->toolTip(), QStringLiteral("huge.png"));
    EXPECT_FALSE(form->Recent[0]->pixmap().isNull());
    WithRecentWindow([&](TRecents& w) {
        const QStringList shown = Shown(w);
        ASSERT_EQ(shown.size(), 2);
        // Rows are looked up by name, so the checks do not depend on how the window orders entries
        // of the same day.
        const int hugeRow = int(shown.indexOf(QStringLiteral("huge.png")));
        const int lyingRow = int(shown.indexOf(QStringLiteral("lying.png")));
        ASSERT_GE(hugeRow, 0);
        ASSERT_GE(lyingRow, 0);
        TThumbnailModel* model = w.RecentPhoto->Model();
        EXPECT_LT(qvtest::PeakRssGrowthKb([&] {
                      // The model finishes a row either as ready or as failed, and neither can be
                      // told until it stops being busy.
                      ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IsBusy(); },
                                                  20000 * qvtest::kHeavyWorkWaitFactor));
                  }),
                  150 * 1024);
        EXPECT_TRUE(model->IsReady(hugeRow));
        EXPECT_TRUE(model->IsFailed(lyingRow));
        // The failed row explains itself in its tooltip instead of just showing a placeholder.
        EXPECT_TRUE(model->data(model->index(lyingRow), Qt::ToolTipRole)
                        .toString()
                        .contains(QStringLiteral("Не удалось прочитать изображение")));
    });
}

TEST_F(RecentWindowsTest, FilterSettingsComeBackAtTheNextShowing)
{
    form->OpenNewFile(WritePicture("a.png", 10, 10));
    WithRecentWindow([](TRecents& w) {
        // Choice 5 is the custom period, which brings up the panel with the two date fields.
        w.DateFilterPageCtrl->setCurrentIndex(5);
        EXPECT_TRUE(w.PeriodPanel->isVisible());
        w.DateFromDateEdit->setDate(QDate(2026, 1, 5));
        w.DateToDateEdit->setDate(QDate(2026, 2, 7));
        // Changing the end date marks it as set by hand, and the flag decides whether that date is
        // used again at the next showing.
        EXPECT_TRUE(w.HandChangeDateTo);
    });
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    // The settings are in the registry once the window has closed. The dates are stored year
    // first, so they do not depend on the user's date format.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RecActSheet")), 5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("RecDateFrom")), QStringLiteral("2026-01-05"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("RecDateTo")), QStringLiteral("2026-02-07"));
    WithRecentWindow([](TRecents& w) {
        EXPECT_EQ(w.DateFilterPageCtrl->currentIndex(), 5);
        EXPECT_EQ(w.DateFromDateEdit->date(), QDate(2026, 1, 5));
        EXPECT_EQ(w.DateToDateEdit->date(), QDate(2026, 2, 7));
        // Unlike the day filter and the period, the search text starts empty each time.
        EXPECT_TRUE(w.SearchByNameEdit->text().isEmpty());
        // The end date is restored only after a change by hand.
        w.HandChangeDateTo = false;
    });
    // The flag was cleared before the last closing, so the saved 7 February is ignored and the end
    // date falls back to the current day of the list's clock.
    WithRecentWindow([](TRecents& w) { EXPECT_EQ(w.DateToDateEdit->date(), kNow.date()); });
}

TEST_F(RecentWindowsTest, ClearEmptiesTheListAfterConfirmation)
{
    form->OpenNewFile(WritePicture("a.png", 10, 10));
    form->OpenNewFile(WritePicture("b.png", 10, 10));
    SetFirstSixPreview(form.get(), false);
    qvtest::ScriptedDialogs dialogs;
    // The answers are used in order: the first click gets No and both entries stay, the second
    // gets Yes and the list empties.
    dialogs.Message(IDNO).Message(IDYES);
    WithRecentWindow([&](TRecents& w) {
        EXPECT_TRUE(w.ButtonClear->isEnabled());
        w.ButtonClear->click();
        EXPECT_EQ(RecentFilesList().Count, 2);
        w.ButtonClear->click();
        EXPECT_EQ(RecentFilesList().Count, 0);
        EXPECT_FALSE(w.ButtonClear->isEnabled());
        EXPECT_TRUE(w.NilLbl->isVisible());
    });
    // Two requests prove that the second click asked again and did not rely on the earlier answer.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, MSG_CLEAR_ALL_LATEST_PHOTOS);
    // The start panel follows the clearing by itself; the test does not refresh it.
    for (QLabel* thumb : form->Recent)
        EXPECT_TRUE(thumb->toolTip().isEmpty());
    TProjectFile pf;
    pf.SetFileName(GetUserDataPath(QStringLiteral("RecientLst.xml")));
    pf.OpenFile(true);
    // The file stays in place with a count of 0. The default of -1 would show if the value, or the
    // whole file, were absent.
    EXPECT_EQ(pf.ReadInteger(nullptr, QStringLiteral("FCount"), -1), 0);
}

TEST_F(RecentWindowsTest, UnsavedPictureIsKeptWhenTheSaveIsCancelled)
{
    const QString a = WritePicture("a.png", 10, 10);
    form->OpenNewFile(a);
    form->SavaModa = QStringLiteral("0");  // Save asks for a name
    ImageModified = true;
    bool shown = false;
    // This hook only notes that the window would have come up, which is enough to see whether the
    // question about the unsaved picture let the command through.
    TRecents::ShowModalHook() = [&](TRecents&) {
        shown = true;
        return int(QDialog::Rejected);
    };
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES).Cancel();  // save? yes; then the save dialog is cancelled
        form->Command(QStringLiteral("NedFiles"))->trigger();
        EXPECT_EQ(dialogs.Seen().front().text, MSG_CURRENT_FILE_NO_SAVE);
    }
    // Yes led to a save that was then cancelled, so the picture is still unsaved and the command
    // must stop, with the flag and the file name untouched.
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(form->CurrentFileName, a);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDCANCEL);
        form->Command(QStringLiteral("NedFiles"))->trigger();
    }
    // Cancel at the question itself stops the command as well; only No, in the last round, lets
    // the window open.
    EXPECT_FALSE(shown);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO);
        form->Command(QStringLiteral("NedFiles"))->trigger();
    }
    EXPECT_TRUE(shown);
}

TEST_F(RecentWindowsTest, OpeningGuardsAgainstReentryAndVanishedFiles)
{
    const QString a = WritePicture("a.png", 10, 10);
    const QString b = WritePicture("b.png", 10, 10);
    form->OpenNewFile(a);
    form->OpenNewFile(b);
    WithRecentWindow([&](TRecents& w) {
        Shown(w);
        ASSERT_TRUE(qvtest::WaitShown(&w));
        w.RecentPhoto->SelectRow(0);  // a, the oldest
        // Stands in for an opening already under way. The click must then do nothing: the window
        // stays and the current picture is still b.
        w.OpenStarted = true;
        qvtest::Click(w.ButtonOpen);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(form->CurrentFileName, b);
        // Must be lowered again, or the click below would be ignored and its message never come.
        w.OpenStarted = false;

        // Removed after the window was filled, so the row is still there to be chosen and the
        // failure shows up only at opening.
        QFile::remove(a);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        qvtest::Click(w.ButtonOpen);
        // What is wrong is said: the photo is gone from its folder.
        EXPECT_EQ(dialogs.LastText(), MSG_FILE_NOT_OPEN + QLatin1Char('\n') + a + QLatin1Char('\n') +
                                          QStringLiteral("Файл «a.png» не найден: он удалён, перемещён или переименован."));
        EXPECT_TRUE(w.isVisible());
        // A failed opening has to lower the guard, or the user could open nothing more from this
        // window.
        EXPECT_FALSE(w.OpenStarted);
    });
    // The failure leaves the picture that was open before in place.
    EXPECT_EQ(form->CurrentFileName, b);
}

TEST_F(RecentWindowsTest, SaveAsAddsToTheListOnlyWhenTheSettingAsks)
{
    const QString original = WritePicture("a.png", 10, 10);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        QStringList settings = form->NSN;
        // Element 10 is the setting under test, so a shorter list is padded to eleven elements
        // before it is written.
        while (settings.size() <= 10)
            settings << QString();
        settings[10] = on ? QStringLiteral("1") : QStringLiteral("0");
        form->NSN = settings;
        // Opening the original puts it on top in both rounds. With the setting off it stays there
        // after the save; with it on the copy takes its place.
        form->OpenNewFile(original);
        const QString copy = dir.filePath(on ? "copy_on.png" : "copy_off.png");
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(copy, sfPng - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        EXPECT_EQ(RecentFilesList().Newest(0).FileName, on ? copy : original);
    }
}

TEST_F(RecentWindowsTest, ListWindowsTakeThePlaceOfTheirPlaceholders)
{
    CreateApplicationForms(form.get());
    // The forms are looked up by class name. The cast gives null when another type stands under
    // that name, so it tells the real window from a placeholder.
    EXPECT_NE(qobject_cast<TRecents*>(ApplicationForm("TRecents")), nullptr);
    EXPECT_NE(qobject_cast<TFavor*>(ApplicationForm("TFavor")), nullptr);
    EXPECT_NE(qobject_cast<TOpenDir*>(ApplicationForm("TOpenDir")), nullptr);
    EXPECT_NE(qobject_cast<TBatList*>(ApplicationForm("TBatList")), nullptr);
    ForgetApplicationForms();
}

// A recent list that cannot be read is named at start-up, as the favourites
// are, and set aside; the start panel goes on with an empty list.
// The lists that name the user's photos and folders are the user's alone,
// as the settings are, under the common umask that leaves files readable by
// all: the recent list an opened photo writes, the favourites a folder added
// in the browser writes, and a saved batch package.
TEST_F(RecentWindowsTest, ListsNamingTheUsersPhotosAreReadableByTheUserAlone)
{
    // With this mask an ordinarily created file, mode 0666, ends up as 0644. The 0600 expected
    // below can therefore only come from the writing code.
    const mode_t oldMask = umask(022);
    // The mask belongs to the whole process, so it is put back even when an assertion ends the
    // test early.
    const auto restore = qScopeGuard([&] { umask(oldMask); });
    // A file left by an earlier test could bring its own permissions along; removing it makes the
    // save below create a new one.
    QFile::remove(FavoritesFileName());
    const QString photo = WritePicture(QStringLiteral("holiday.png"), 40, 30);
    form->OpenNewFile(photo);
    ASSERT_EQ(form->CurrentFileName, photo);
    TFavor favor;
    favor.LoadList();
    ASSERT_TRUE(favor.AddFolder(dir.path()));
    ASSERT_TRUE(SaveBatchList(QStringLiteral("holiday.txt"), {photo}));
    for (const QString& path : {GetUserDataPath(QStringLiteral("RecientLst.xml")), FavoritesFileName(),
                                BatchListPath(QStringLiteral("holiday.txt"))}) {
        SCOPED_TRACE(path.toStdString());
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask 0777 strips the file type bits, leaving just the permissions to compare.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    QFile::remove(FavoritesFileName());
    QFile::remove(BatchListPath(QStringLiteral("holiday.txt")));
}

TEST(RecentListStartTest, ADamagedListIsNamedAtStartUp)
{
    // This test uses no fixture because the damaged file must be in place before the form exists;
    // start-up is when the list is read.
    qvtest::PrepareProgramRun();
    const QString path = GetUserDataPath(QStringLiteral("RecientLst.xml"));
    {
        // The inner scope closes the file, so its bytes are on disk before the program reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a list");
    }
    ResetRecentFilesList();
    qvtest::ScriptedDialogs dialogs;
    // Queued before the form is created, since the message comes during start-up and not in answer
    // to anything the test does.
    dialogs.Message(IDOK);
    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    // Which file, what is wrong with it, and where the damaged one went.
    const QString text = dialogs.LastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось прочитать список последних фотографий из файла\n") + path +
                                QStringLiteral("\nФайл повреждён")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Список начат заново."))) << qPrintable(text);
    EXPECT_TRUE(text.contains(path + QStringLiteral(".damaged"))) << qPrintable(text);
    EXPECT_EQ(dialogs.Seen()[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_EQ(RecentFilesList().Count, 0);
    QFile aside(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The damaged file is moved, not rewritten: its bytes are still exactly those written above.
    EXPECT_EQ(aside.readAll(), QByteArray("not a list"));
    // The form goes before the files, so that nothing of it is still running when the test cleans
    // up.
    form.reset();
    aside.remove();
    QFile::remove(path);
}

TEST(ListWindowsTest, FavouritesRefuseToCloseWithoutASelection)
{
    QFile::remove(FavoritesFileName());
    TFavor favor;
    favor.LoadList();
    favor.show();
    // With no entries there is nothing to choose, so the button closes the window without
    // complaint.
    favor.Button3->click();  // empty list: closes
    EXPECT_FALSE(favor.isVisible());

    favor.AddFolder(QStringLiteral("/tmp/one"));
    favor.AddFolder(QStringLiteral("/tmp/two"));
    // Nothing saves the first window's list explicitly, so the two folders are here only because
    // AddFolder writes at once.
    TFavor again;  // as after a restart
    again.LoadList();
    ASSERT_EQ(again.FVL->count(), 2);
    again.show();
    // Loading selects the first folder, so the selection has to be taken away below to reach the
    // refusal.
    EXPECT_EQ(again.SelectedFolder(), QStringLiteral("/tmp/one"));
    again.FVL->setCurrentRow(-1);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        again.Button3->click();
        EXPECT_EQ(dialogs.LastText(), MSG_CANT_SELECT_IDX);
    }
    EXPECT_TRUE(again.isVisible());
    // The other button asks for no selection and closes the window even now.
    again.Button1->click();
    EXPECT_FALSE(again.isVisible());
    QFile::remove(FavoritesFileName());
}

TEST(ListWindowsTest, DamagedFavouritesAreSetAsideWithAMessage)
{
    QFile f(FavoritesFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given because the literal starts with a zero byte and would otherwise count as
    // empty text.
    f.write(QByteArray("\0\0\0\0", 4));
    f.close();
    TFavor favor;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    // LoadList reports the trouble itself through a message, so the answer had to be queued first.
    favor.LoadList();
    EXPECT_TRUE(dialogs.LastText().startsWith(MSG_FILE_NOT_OPEN));
    EXPECT_EQ(favor.FVL->count(), 0);
    EXPECT_TRUE(QFile::exists(FavoritesFileName() + ".damaged"));
    QFile::remove(FavoritesFileName() + ".damaged");
}

// A list that cannot be written is named in the message, with the cause in
// the program's words: nothing of the system's own (English) text shows.
TEST(ListWindowsTest, AFailedListWriteNamesTheFileInTheProgramsWords)
{
    // The program's messages are in Russian, so a Latin letter outside the path betrays text taken
    // over from the system.
    const auto hasLatinLetter = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; });
    };
    // Each writes one list as the user's action does and gives the message shown.
    const struct {
        const char* what;
        QString path;
        std::function<QString()> write;
    } lists[] = {
        {"favourites", FavoritesFileName(),
         [] {
             TFavor favor;
             qvtest::ScriptedDialogs dialogs;
             dialogs.Message(IDOK);
             EXPECT_FALSE(favor.AddFolder(QStringLiteral("/tmp/holiday")));
             return dialogs.LastText();
         }},
        {"batch list", BatchListPath(QStringLiteral("holiday.txt")),
         [] {
             QString error;
             EXPECT_FALSE(SaveBatchList(QStringLiteral("holiday.txt"), {QStringLiteral("/tmp/holiday/a.jpg")}, &error));
             return error;
         }},
    };
    const struct {
        const char* what;
        bool folderInTheWay;
        const char* cause;
    } failures[] = {
        {"a folder named like the list", true, "Это папка, а не файл."},
        {"no room for the file", false, "На диске недостаточно места для файла такого размера."},
    };
    for (const auto& list : lists) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(list.what) + ", " + failure.what);
            // Each of the four combinations starts without the file but with its parent folder, so
            // the failure can only be the one arranged.
            QFile::remove(list.path);
            QDir().mkpath(QFileInfo(list.path).absolutePath());
            if (failure.folderInTheWay) {
                ASSERT_TRUE(QDir().mkpath(list.path));
            }
            QString text;
            {
                struct rlimit old {};
                getrlimit(RLIMIT_FSIZE, &old);
                // Writing past the size limit raises SIGXFSZ, which ends the process by default.
                // When it is ignored, the write fails with an error the program can report.
                const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                if (!failure.folderInTheWay) {
                    struct rlimit tiny = old;
                    // Only the soft limit drops, to one byte. An unprivileged process may raise
                    // that again up to the hard limit, but could not raise a lowered hard one.
                    tiny.rlim_cur = 1;
                    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
                }
                text = list.write();
                // Limit and signal handler apply to the whole process, so they are put back right
                // after the write, before the checks print anything.
                setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            }
            // Depending on the case the path is a folder, a file or nothing, so both kinds of
            // removal are tried and their results ignored.
            QDir(list.path).removeRecursively();
            QFile::remove(list.path);
            const QString shownPath = QDir::toNativeSeparators(list.path);
            EXPECT_TRUE(text.contains(shownPath)) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(failure.cause))) << text.toStdString();
            // The path is cut out first, because its own Latin letters would make the check fail
            // every time.
            EXPECT_FALSE(hasLatinLetter(QString(text).remove(shownPath))) << text.toStdString();
        }
    }
}

TEST(ListWindowsTest, BatchPackagesNeedASelectionAndReportMissingPictures)
{
    QTemporaryDir dir;
    const QString present = dir.filePath("present.png");
    QImage(4, 4, QImage::Format_RGB32).save(present);
    // A package is plain text with one picture path per line. The first picture exists and the
    // second was never created.
    QFile package(BatchFolder() + "holiday.txt");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly | QIODevice::Truncate));
    package.write((present + "\r\n" + dir.filePath("gone.png") + "\r\n").toUtf8());
    package.close();

    QList<TPackageEntry> received;
    // The handler is static and writes into a local of this test, so it must be emptied before the
    // test returns.
    TBatList::PackageHandler() = [&](const QList<TPackageEntry>& entries) { received = entries; };
    TBatList list;
    list.show();
    // Only a lower bound is checked, since the folder may hold other packages; the one wanted is
    // found by name further down.
    ASSERT_GE(list.FLD->count(), 1);
    list.FLD->setCurrentRow(-1);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        list.SOK->click();
        EXPECT_EQ(dialogs.LastText(), MSG_NO_SELECTED_POCKET);
    }
    // Without a selection the window stays open for another try, and the handler is not expected
    // to have run.
    EXPECT_TRUE(list.isVisible());
    list.FLD->setCurrentItem(list.FLD->findItems("holiday.txt", Qt::MatchExactly).value(0));
    list.SOK->click();
    EXPECT_FALSE(list.isVisible());
    // The absent picture is still passed on, marked as missing, so the receiver can tell the user
    // about it.
    ASSERT_EQ(received.size(), 2);
    EXPECT_FALSE(received[0].Missing);
    EXPECT_TRUE(received[1].Missing);
    TBatList::PackageHandler() = {};
    QFile::remove(BatchFolder() + "holiday.txt");
}

TEST(ListWindowsTest, TexturePickerListsTheUsersTexturesAndKeepsItsSize)
{
    qvtest::PrepareProgramRun();
    const QString folder = GetUserDataPath(QStringLiteral("\\Textures\\"));
    for (const char* name : {"Wood.jpg", "Marble.jpg"}) {
        // QFile::copy refuses to overwrite, so a texture left by an earlier run has to go first.
        QFile::remove(folder + name);
        ASSERT_TRUE(QFile::copy(qvtest::BuiltProgramDir() + "Textures/" + name, folder + name));
    }
    // A file that is not a picture, to show that the picker leaves it out: the row count must
    // still be 2.
    QFile(folder + "notes.txt").open(QIODevice::WriteOnly);
    {
        TTextureForm picker;
        ASSERT_EQ(picker.TextureBrowser->Model()->rowCount(), 2);
        // Wood.jpg was copied first yet is expected in row 1, after Marble.jpg, so the rows follow
        // the names and not the order of copying.
        picker.TextureBrowser->SelectRow(1);
        EXPECT_EQ(QFileInfo(picker.SelectedFile()).fileName(), QStringLiteral("Wood.jpg"));
        // The size is remembered when the picker is destroyed at the end of this scope, which is
        // why the second one is created only after it.
        picker.resize(700, 420);
    }
    TTextureForm again;
    EXPECT_EQ(again.size(), QSize(700, 420));
}

TEST(ListWindowsTest, GeneratedTexturesTileWithoutSeams)
{
    const QDir textures(qvtest::BuiltProgramDir() + "Textures");
    const QStringList tiles = textures.entryList({"*.jpg"}, QDir::Files);
    // Guards the loop below, which would pass without checking anything if the folder were empty
    // or missing.
    EXPECT_GE(tiles.size(), 10);
    for (const QString& name : tiles) {
        const QImage tile(textures.filePath(name));
        ASSERT_FALSE(tile.isNull()) << name.toStdString();
        // The step across the wrap-around edge is no larger than the steps
        // inside the tile.
        auto step = [&](int x0, int x1) {
            // The mean absolute grey difference between two columns, taken over the full height of
            // the tile.
            double sum = 0;
            for (int y = 0; y < tile.height(); ++y)
                sum += std::abs(qGray(tile.pixel(x0, y)) - qGray(tile.pixel(x1, y)));
            return sum / tile.height();
        };
        // Averages the step over all width - 1 pairs of neighbouring columns, as the tile's own
        // measure of roughness.
        double inside = 0;
        for (int x = 1; x < tile.width(); ++x)
            inside += step(x - 1, x);
        inside /= tile.width() - 1;
        // The bound grows with the tile's roughness: an inner step of 6 allows 19 across the edge.
        // The added 4 keeps very smooth tiles, whose inner step is near 0, from failing over tiny
        // differences.
        EXPECT_LE(step(tile.width() - 1, 0), inside * 2.5 + 4) << name.toStdString();
    }
}

}  // namespace
