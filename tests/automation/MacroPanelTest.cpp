/*
 * Drives the macro panel of a real main window through its buttons, lists and dialogs, then checks
 * the macro files, the picture, the history list and the messages shown. The fixture clears the
 * user's Actions folder, replaces the macro dialogs with hooks and finds the panel through the
 * form. A test usually writes macro files, rebuilds the store so that they are read, selects the
 * user category, and installs the hook or scripted answer before clicking, because the dialog is
 * answered inside the click. The hooks and MacrosManager are shared by the whole program, so what
 * a test changes there has to be put back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "automation/MacroOperationTable.h"
#include "corrections/TEditPanel.h"
#include "automation/MacrosManager.h"
#include "automation/MainFormMacros.h"
#include "automation/SearchFunctionManager.h"
#include "automation/panel/TMacrosEditDlg.h"
#include "automation/panel/TMacrosInfoDlg.h"
#include "automation/panel/TMacrosPanel.h"
#include "automation/panel/TMacrosStartRecordDlg.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/text/Encoding.h"
#include "platform/win/TRegistry.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/errors/TErrorForm.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// The mark that ends each stored parameter, so a step with the values 25 and 0 reads
// PARAMS=25/|\0/|\. The backslash is escaped here; the mark is three characters long.
const QString T = QStringLiteral("/|\\");

QString UserFolder()
{
    return GetUserDataPath(QStringLiteral("Actions")) + QLatin1Char('/') + TMacrosManager::UserCategoryName();
}

// A file that cannot be opened gives an empty list, which then fails the caller's comparison.
// Skipping empty parts removes the piece after the last line break, so blank lines inside a file
// go unnoticed as well.
QStringList FileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return DecodeCp1251(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The panel on a real main window; the windows it opens are answered by the
// test, and a window nobody expected fails the test.
class MacroPanelTest : public qvtest::MainFormFixture {
protected:
    // The order matters: the old macro folder goes and the hooks are in place before the base
    // fixture's SetUp, and the panel is looked up after it because that needs the form.
    void SetUp() override
    {
        // Every test starts from the shipped categories and an empty user category.
        qvtest::PrepareProgramRun();
        QDir(GetUserDataPath(QStringLiteral("Actions"))).removeRecursively();
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
        // Messages from earlier tests may still be in the list, so their number is noted here and
        // SaveEvents skips that many.
        messagesBefore = TrackingAPI().Messages().size();
        // These three defaults record a failure and return Rejected, so the code under test
        // carries on instead of waiting for a user. A test that expects one of the windows
        // replaces its hook.
        TMacrosStartRecordDlg::ShowHook() = [](TMacrosStartRecordDlg&) {
            ADD_FAILURE() << "unexpected name window";
            return int(QDialog::Rejected);
        };
        TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg&) {
            ADD_FAILURE() << "unexpected editor";
            return int(QDialog::Rejected);
        };
        TMacrosInfoDlg::ShowHook() = [](TMacrosInfoDlg&) {
            ADD_FAILURE() << "unexpected information window";
            return int(QDialog::Rejected);
        };
        MainFormFixture::SetUp();
        panel = TMacrosPanel::Of(form.get());
        ASSERT_NE(panel, nullptr);
    }
    // The test body has returned by now, so hooks that captured its locals by reference would
    // point at dead objects. They are cleared before the base fixture's TearDown runs.
    void TearDown() override
    {
        TMacrosStartRecordDlg::ShowHook() = nullptr;
        TMacrosEditDlg::ShowHook() = nullptr;
        TMacrosInfoDlg::ShowHook() = nullptr;
        MainFormFixture::TearDown();
    }

    // The shade goes into both the file name and the colours, so two shades give two different
    // photos. The colours change along both axes, which makes a turn visible in a comparison, and
    // they wrap at 256: with shade 90, x = 39 gives 273 + 90 = 363, stored as 107. A failed ASSERT
    // here leaves the helper alone, and the calling test goes on.
    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7 + shade), uint8_t(y * 5 + shade), uint8_t(x * y + 3));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // Commits a brightness step of 25. The position is set from code, so the mouse release handler
    // is called by hand before the button is clicked. In a recording this becomes the line with
    // ID=6 and the parameters 25 and 0.
    void Brighter()
    {
        qvtest::ClickMenuItem(*form, QStringLiteral("N73"));
        TEditPanel::Of(&*form)->EBrid->SetPosition(25);
        TEditPanel::Of(&*form)->EBridMouseUp2();
        qvtest::Click(TEditPanel::Of(&*form)->Button11);
    }
    // Starts a recording, accepting the proposed name (or typing another).
    QString StartRecording(const QString& name = QString())
    {
        // Filled inside the click below, before any other name is typed, so the caller gets the
        // program's own proposal even when it passes a name. An empty argument means that the
        // proposal is accepted.
        QString proposed;
        TMacrosStartRecordDlg::ShowHook() = [&](TMacrosStartRecordDlg& d) {
            proposed = d.MacrosNameEdit->text();
            if (!name.isEmpty())
                d.MacrosNameEdit->setText(name);
            d.SaveBitBtn->click();
            return d.result();
        };
        panel->RecordNewMacrosBitBtn->click();
        return proposed;
    }
    QStringList ListRows() const
    {
        QStringList rows;
        for (int i = 0; i < panel->MacrosListBox->count(); ++i)
            rows << panel->MacrosListBox->item(i)->text();
        return rows;
    }
    // Joins the save events sent since SetUp into one string. An empty result therefore means that
    // none was sent, and a test can search for several values in a row with a single contains.
    QString SaveEvents() const
    {
        QStringList events;
        for (const QString& m : TrackingAPI().Messages().mid(messagesBefore))
            if (m.contains(QStringLiteral("EventName=Сценарий: Сохранение")))
                events << m;
        return events.join(QLatin1Char('\n'));
    }
    // The store read again from the files the test laid out.
    void RecreateStoreForTest()
    {
        // Files written by a test after start-up are not in the store yet, so it is read again
        // first. The category box is filled second, from the new store.
        RecreateMacrosStore(form.get());
        panel->FillMacrosCategoryes();
    }
    int SelectUserCategory()
    {
        // Setting a combo box to the index it already has emits no change signal, so in that case
        // the category is listed by a direct call. Without it, a freshly rebuilt store could leave
        // the old rows on show.
        const int index = panel->MacrosCategoryCB->findText(TMacrosManager::UserCategoryName());
        if (panel->MacrosCategoryCB->currentIndex() == index)
            panel->SelectMacrosCategory(index);
        else
            panel->MacrosCategoryCB->setCurrentIndex(index);
        return index;
    }

    // Looked up through the form and not owned here. A test that replaces the form has to look it
    // up again, as the restart test does.
    TMacrosPanel* panel = nullptr;
    qsizetype messagesBefore = 0;
    // Holds the photos saved by OpenPicture and is removed with the fixture. The macro files live
    // under the user data path instead, which is why SetUp clears that folder itself.
    QTemporaryDir dir;
};

// Record brightness and a turn into a new macro, find it in the user
// category, edit it (untick a step, move one, rename, choose an icon), play
// it on another photo through the progress window, and delete it.
TEST_F(MacroPanelTest, RecordEditPlayAndDeleteAMacro)
{
    OpenPicture(20, 14, 30);
    EXPECT_EQ(StartRecording(), QStringLiteral("Новый сценарий"));
    ASSERT_TRUE(MacrosManager->Recording);
    EXPECT_EQ(panel->MacrosCategoryCB->currentText(), TMacrosManager::UserCategoryName());
    EXPECT_FALSE(panel->MacrosCategoryCB->isEnabled());
    EXPECT_FALSE(panel->MacrosRecordingPanel->isHidden());
    EXPECT_EQ(panel->MacrosRecordingPanel->height(), 47);
    EXPECT_EQ(panel->RecordNewMacrosBitBtn->text(), CAPTION_REC_MACROS_STOP);
    EXPECT_EQ(panel->RecMacrosGOLabel->text(), CAPTION_REC_MACROS_GO);
    // The file exists from the start of the recording, before any step is committed. That is why
    // an empty or cancelled recording has a file to remove.
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + QStringLiteral("/Новый сценарий.txt")));

    // Three steps are recorded in this order: brightness (ID 6), a turn by 90 (ID 20) and a flip
    // (ID 23). The editor below shows them as rows 0, 1 and 2.
    Brighter();
    qvtest::ClickMenuItem(*form, QStringLiteral("N903"));
    qvtest::ClickMenuItem(*form, QStringLiteral("N98"));

    // Stop: the editor opens on the recorded steps.
    QStringList stepsShown;
    // The hook has to be in place before the stop button is clicked, since the editor is answered
    // within that click. When the click returns, stepsShown is already filled.
    TMacrosEditDlg::ShowHook() = [&](TMacrosEditDlg& d) {
        for (int i = 0; i < d.OperationsCheckLB->count(); ++i)
            stepsShown << d.OperationsCheckLB->item(i)->text();
        EXPECT_FALSE(d.UpSB->isEnabled());  // the first row is selected
        // Row 2, the flip, is unticked and then the turn in row 1 moves up. The order 6, 20, 23
        // becomes 20, 6, 23, and the selection follows the moved step to row 0.
        d.OperationsCheckLB->item(2)->setCheckState(Qt::Unchecked);
        d.OperationsCheckLB->setCurrentRow(1);
        d.UpSB->click();
        EXPECT_EQ(d.OperationsCheckLB->currentRow(), 0);
        qvtest::TypeKeys(d.MacrosNameEdit, QStringLiteral("Ярче и поворот"));
        d.SaveBitBtn->click();
        return d.result();
    };
    panel->StopRecordNewMacrosBitBtn->click();
    EXPECT_FALSE(MacrosManager->Recording);
    EXPECT_TRUE(panel->MacrosRecordingPanel->isHidden());
    EXPECT_TRUE(panel->MacrosCategoryCB->isEnabled());
    EXPECT_EQ(panel->RecordNewMacrosBitBtn->text(), CAPTION_REC_MACROS_REC);
    EXPECT_EQ(panel->RecordNewMacrosBitBtn->toolTip(), CAPTION_CREATE_NEW_MACROS);
    ASSERT_EQ(stepsShown.size(), 3);
    EXPECT_EQ(stepsShown[1], MacroOperationName(int(TMacroOperationId::RotateFix)));

    const QString file = UserFolder() + QStringLiteral("/Ярче и поворот.txt");
    // Renaming in the editor moves the macro to a new file and leaves nothing under the name used
    // while recording.
    EXPECT_FALSE(QFileInfo::exists(UserFolder() + QStringLiteral("/Новый сценарий.txt")));
    // The first line holds the icon number and each later line one step. The unticked flip stays
    // in the file with CHECKED=False, so it can be switched on again later.
    EXPECT_EQ(FileLines(file), (QStringList{"0", "ID=20;PARAMS=90" + T + ";CHECKED=True",
                                            "ID=6;PARAMS=25" + T + "0" + T + ";CHECKED=True",
                                            "ID=23;PARAMS=False" + T + ";CHECKED=False"}));
    EXPECT_EQ(ListRows(), QStringList{QStringLiteral("Ярче и поворот")});
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 0);
    // The event carries the name the recording was started with, not the one typed in the editor,
    // and counts three steps although one is unticked.
    EXPECT_TRUE(SaveEvents().contains(QStringLiteral("Value1=Сохранён\r\nValue2=Новый сценарий\r\nValue3=3")));
    // A saved macro has to be found by the program's search at once. Just the end of the name is
    // compared, so the entry may carry text in front of it.
    bool searchable = false;
    for (const auto& f : form->SearchFunctionManager->MassFunctions)
        searchable = searchable || (f->IsMacros && f->Name.endsWith(QStringLiteral("Ярче и поворот")));
    EXPECT_TRUE(searchable);

    // The editor from the panel: a new icon reaches the file's first line.
    TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg& d) {
        d.IconsBitBtn->click();
        EXPECT_FALSE(d.IconsPanel->isHidden());
        EXPECT_EQ(d.ImgMass.size(), size_t(kMacrosIconCount));
        // Icon 10 sits in column 1 of row 1, counted from zero, so a row holds nine icons. They
        // are 21 pixels apart after a margin of 5, which gives (26, 26).
        EXPECT_EQ(d.ImgMass[10]->pos(), QPoint(1 * 21 + 5, 1 * 21 + 5));
        qvtest::Click(d.ImgMass[17]);
        EXPECT_EQ(d.TempIconNum, 17);
        // The selection mark starts one pixel up and left of the chosen icon, so that it frames
        // it.
        EXPECT_EQ(d.PseudoSelectImage->pos(), d.ImgMass[17]->pos() - QPoint(1, 1));
        // The picker closes shortly after the click.
        EXPECT_TRUE(QTest::qWaitFor([&d] { return d.IconsPanel->isHidden(); }, 1000));
        d.SaveBitBtn->click();
        return d.result();
    };
    panel->EditMacrosBitBtn->click();
    // value(0) gives an empty string when the file could not be read, so the check fails cleanly
    // where an index would stop the run.
    EXPECT_EQ(FileLines(file).value(0), QStringLiteral("17"));
    EXPECT_EQ(panel->MacrosListBox->item(0)->data(TMacrosPanel::kIconRole).toInt(), 17);

    // Played on another photo: the checked steps in their new order, one
    // history point.
    OpenPicture(16, 11, 90);
    // The expected picture is made by hand in the edited order: the turn first, then the
    // brightness. The flip is left out because it was unticked.
    qvtest::ClickMenuItem(*form, QStringLiteral("N903"));
    Brighter();
    const TBitmap32 byHand = form->ImgView->Bitmap();
    // Going back to the first history row undoes the steps made by hand, so the macro starts from
    // the same picture they did.
    qvtest::ClickRow(form->HList, 0);
    panel->PlayMacrosBitBtn->click();
    EXPECT_EQ(form->ImgView->Bitmap(), byHand);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Сценарий Ярче и поворот"));

    qvtest::ScriptedDialogs answers;
    // The answer is queued before the click, because the question is asked and answered while the
    // click runs.
    answers.Message(IDYES);
    panel->DeleteMacrosBitBtn->click();
    EXPECT_EQ(answers.LastText(), MSG_DELETE_MACROS);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(ListRows().isEmpty());
    EXPECT_FALSE(panel->PlayMacrosBitBtn->isEnabled());
}

// The user category lists its macros by name, letter case aside, in the
// run that records and renames one just as at the next start.
TEST_F(MacroPanelTest, MacrosAreListedByNameInTheRunAndAtTheNextStart)
{
    ASSERT_TRUE(QDir().mkpath(UserFolder()));
    // The names are written out of order and in mixed case on purpose. A plain comparison of
    // character codes would put "мост" after all the capitalised names; with case ignored it falls
    // between "Вечер" and "Утро".
    for (const char* name : {"Утро", "мост", "Вечер", "Юг"}) {
        QString error;
        ASSERT_TRUE(WriteFileAtomic(UserFolder() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".txt"),
                                    QByteArrayLiteral("0\r\n"), &error))
            << error.toStdString();
    }
    RecreateStoreForTest();
    SelectUserCategory();
    EXPECT_EQ(ListRows(), (QStringList{"Вечер", "мост", "Утро", "Юг"}));

    OpenPicture(20, 14, 30);
    // "Яхта" would be listed last. The editor changes it to "Астра", so the macro has to end up
    // first, by its final name and not by the one it was recorded under.
    StartRecording(QStringLiteral("Яхта"));
    Brighter();
    TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg& d) {
        qvtest::TypeKeys(d.MacrosNameEdit, QStringLiteral("Астра"));
        d.SaveBitBtn->click();
        return d.result();
    };
    panel->StopRecordNewMacrosBitBtn->click();
    const QStringList byName = {"Астра", "Вечер", "мост", "Утро", "Юг"};
    EXPECT_EQ(ListRows(), byName);
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 0);  // the macro just saved

    // Renamed in the editor from the panel: it moves to its new place.
    panel->MacrosListBox->setCurrentRow(3);
    // Row 3 is "Утро" in the order just checked. As "Бор" it belongs in row 1, between "Астра" and
    // "Вечер".
    TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg& d) {
        qvtest::TypeKeys(d.MacrosNameEdit, QStringLiteral("Бор"));
        d.SaveBitBtn->click();
        return d.result();
    };
    panel->EditMacrosBitBtn->click();
    const QStringList renamed = {"Астра", "Бор", "Вечер", "мост", "Юг"};
    EXPECT_EQ(ListRows(), renamed);

    // Reading the store again from disk gives the order of the next start, which must match the
    // one kept up during the run.
    RecreateStoreForTest();
    SelectUserCategory();
    EXPECT_EQ(ListRows(), renamed);
}

// A recording with nothing committed leaves no file and sends no event;
// a recording whose editor is cancelled is deleted and says so.
TEST_F(MacroPanelTest, EmptyOrCancelledRecordingLeavesNoMacro)
{
    OpenPicture(12, 9, 10);
    StartRecording();
    panel->RecordNewMacrosBitBtn->click();  // the record button stops a running recording
    EXPECT_FALSE(MacrosManager->Recording);
    // No step was committed, so the file made when the recording began is removed again. The
    // editor must not open either: its default hook would fail the test.
    EXPECT_FALSE(QFileInfo::exists(UserFolder() + QStringLiteral("/Новый сценарий.txt")));
    EXPECT_TRUE(ListRows().isEmpty());
    EXPECT_TRUE(SaveEvents().isEmpty());

    StartRecording(QStringLiteral("Пробный"));
    qvtest::ClickMenuItem(*form, QStringLiteral("N903"));
    TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg& d) {
        d.ExitBitBtn->click();
        return d.result();
    };
    // Finishing is called directly, without the button, to see its result: false means that no
    // macro was kept.
    EXPECT_FALSE(panel->MacrosRecordFinished());
    EXPECT_FALSE(QFileInfo::exists(UserFolder() + QStringLiteral("/Пробный.txt")));
    EXPECT_TRUE(ListRows().isEmpty());
    // Unlike the empty recording, this one had a step, so an event is sent. Its first value marks
    // the cancelled save and its third counts the one recorded step.
    EXPECT_TRUE(SaveEvents().contains(QStringLiteral("Value1=ОтменаСохранения\r\nValue2=Пробный\r\nValue3=1")));
}

// The name window proposes the first free number, swallows the characters
// no file name may hold, and refuses an empty or taken name.
TEST_F(MacroPanelTest, NameWindowProposesFiltersAndChecks)
{
    OpenPicture(8, 8, 50);
    QDir().mkpath(UserFolder());
    // The base name and number 2 are both taken, so the window has to propose number 3. "Занято"
    // is there for the taken name tried further down.
    for (const char* name : {"Новый сценарий", "Новый сценарий 2", "Занято"})
        ASSERT_TRUE(WriteFileAtomic(UserFolder() + "/" + QString::fromUtf8(name) + ".txt", QByteArray("0\r\n")));
    RecreateStoreForTest();

    qvtest::ScriptedDialogs answers;
    // One answer for each refusal below: the empty name, the taken name and "..". The check that
    // none is pending proves that all three messages were really shown.
    answers.Message(IDOK).Message(IDOK).Message(IDOK);
    QString proposed;
    TMacrosStartRecordDlg::ShowHook() = [&](TMacrosStartRecordDlg& d) {
        proposed = d.MacrosNameEdit->text();
        d.MacrosNameEdit->clear();
        QTest::keyClicks(d.MacrosNameEdit, QStringLiteral("a:b?c"));
        EXPECT_EQ(d.MacrosNameEdit->text(), QStringLiteral("abc"));
        d.MacrosNameEdit->setText(QStringLiteral("a:b?c"));  // pasted
        EXPECT_EQ(d.MacrosNameEdit->text(), QStringLiteral("abc"));
        // Seven of these ten characters are dropped in one go and just the three letters stay, so
        // neighbouring forbidden characters are handled too.
        d.MacrosNameEdit->setText(QStringLiteral("x<y>|z\\\"*/"));
        EXPECT_EQ(d.MacrosNameEdit->text(), QStringLiteral("xyz"));

        d.MacrosNameEdit->clear();
        d.SaveBitBtn->click();
        EXPECT_EQ(answers.LastText(), MSG_NEW_MACROS_NO_NAME);
        // A refused save leaves DlgCanClose false, which keeps the window open for another try.
        EXPECT_FALSE(d.DlgCanClose);
        qvtest::TypeKeys(d.MacrosNameEdit, QStringLiteral("Занято"));
        d.SaveBitBtn->click();
        EXPECT_EQ(answers.LastText(), MSG_NEW_MACROS_EXIST);
        // Dots pass the character filter, so ".." reaches the save button unchanged and has to be
        // stopped by the file name check.
        d.MacrosNameEdit->setText(QStringLiteral(".."));
        d.SaveBitBtn->click();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        d.ExitBitBtn->click();
        return d.result();
    };
    panel->RecordNewMacrosBitBtn->click();
    EXPECT_EQ(proposed, QStringLiteral("Новый сценарий 3"));
    EXPECT_EQ(answers.Pending(), 0u);
    EXPECT_FALSE(MacrosManager->Recording);
    EXPECT_TRUE(panel->MacrosCategoryCB->isEnabled());
    // The three files laid out above are still the only ones, so the refused names left no file
    // behind.
    EXPECT_EQ(QDir(UserFolder()).entryList(QDir::Files).size(), 3);
}

// Play, edit and delete are refused while recording; recording is refused
// while a replay runs.
TEST_F(MacroPanelTest, CommandsRefusedWhileRecordingOrPlaying)
{
    OpenPicture(8, 8, 70);
    QDir().mkpath(UserFolder());
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Есть.txt"),
                                EncodeCp1251("0\r\nID=20;PARAMS=90" + T + ";CHECKED=True\r\n")));
    RecreateStoreForTest();
    StartRecording();
    // A playable macro stays selected while the recording runs. The refusals below therefore come
    // from the recording and not from an empty selection.
    const int selected = panel->MacrosListBox->currentRow();
    ASSERT_EQ(panel->MacrosListBox->item(selected)->text(), QStringLiteral("Есть"));
    const TBitmap32 before = form->ImgView->Bitmap();

    qvtest::ScriptedDialogs answers;
    answers.Message(IDOK).Message(IDOK).Message(IDOK);
    panel->PlayMacrosBitBtn->click();
    EXPECT_EQ(answers.Seen().at(0).text, MSG_CANT_PLAY_WHILE_REC);
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    panel->EditMacrosBitBtn->click();
    // Edit and delete are refused with the same text, so the delete check below expects this
    // message again.
    EXPECT_EQ(answers.Seen().at(1).text, MSG_CANT_EDIT_WHILE_REC);
    panel->DeleteMacrosBitBtn->click();
    EXPECT_EQ(answers.Seen().at(2).text, MSG_CANT_EDIT_WHILE_REC);
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + QStringLiteral("/Есть.txt")));
    EXPECT_FALSE(panel->RecordNewMacrosPM->isEnabled());
    // Nothing was recorded, so finishing opens no editor and simply brings the record command
    // back.
    panel->MacrosRecordFinished();
    EXPECT_TRUE(panel->RecordNewMacrosPM->isEnabled());

    answers.Message(IDOK);
    // The flag is set by hand to stand in for a running replay. It belongs to the shared manager,
    // so it is put back right after the click, before anything is checked.
    MacrosManager->Processing = true;
    panel->RecordNewMacrosBitBtn->click();
    MacrosManager->Processing = false;
    EXPECT_EQ(answers.LastText(), MSG_CANT_REC_WHILE_PLAY);
    EXPECT_FALSE(MacrosManager->Recording);
}

// A cancelled replay gives the view back its zoom and the picture; a step
// its player declines is said in a plain message, a player that raised an
// error goes to the error report; both leave the picture as it was.
TEST_F(MacroPanelTest, CancelledReplayKeepsTheZoomAndAFailedOneIsReported)
{
    QDir().mkpath(UserFolder());
    // Step 12 is the invert operation, whose player the test replaces three times below. The same
    // macro can so be cancelled, declined or broken off by an exception.
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Шаг.txt"),
                                QByteArray("0\r\nID=12;PARAMS=;CHECKED=True\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    OpenPicture(30, 20, 60);
    // 200 percent is the value the panel must remember in OldZoom; the view reports the same zoom
    // as a scale of 2.0.
    form->SetImageScale(200);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int points = form->HList->count();

    // This player changes the zoom and one pixel, asks for cancellation and still reports success.
    // What is restored afterwards is therefore due to the cancellation and not to a failed step.
    form->RegisterMacroPlayer(int(TMacroOperationId::Invert), [this](const QStringList&, QString*) {
        form->SetImageScale(50);
        form->ImgView->Bitmap().SetPixel(0, 0, 0xFF123456u);
        MacrosManager->CancelPressed = true;
        return true;
    });
    panel->PlayMacrosBitBtn->click();
    EXPECT_EQ(panel->OldZoom, 200);
    EXPECT_DOUBLE_EQ(form->ImgView->Scale(), 2.0);
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    EXPECT_EQ(form->HList->count(), points);

    // Returning false with a text means that the step was declined. The text is expected at the
    // end of the message, after the macro's name, the step number and the operation's name.
    form->RegisterMacroPlayer(int(TMacroOperationId::Invert), [](const QStringList&, QString* error) {
        *error = QStringLiteral("нет такой панели");
        return false;
    });
    QString report;
    // Collects the text of the error window. It must stay empty for the declined step and be
    // filled by the exception that follows.
    ShowErrorFormHook = [&report](TErrorForm& f) { report = f.ErrMemo->toPlainText(); };
    {
        // The scripted answers live in this block alone, so they are gone before the exception
        // case, which expects the error window and no message.
        qvtest::ScriptedDialogs answers;
        answers.Message(IDOK);
        panel->PlayMacrosBitBtn->click();
        EXPECT_EQ(answers.LastText(), QStringLiteral("Сценарий «Шаг» не выполнен.\nШаг 1 («Негатив»): нет такой панели"));
    }
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    EXPECT_EQ(form->HList->count(), points);

    // The return type is written out because the body just throws; without it the lambda would
    // return void and would not fit a player that returns bool.
    form->RegisterMacroPlayer(int(TMacroOperationId::Invert), [](const QStringList&, QString*) -> bool {
        throw std::runtime_error("сбой панели");
    });
    panel->PlayMacrosBitBtn->click();
    // The hook refers to the local report, so it is cleared as soon as the last replay is over.
    ShowErrorFormHook = {};
    EXPECT_TRUE(report.contains(QStringLiteral("сбой панели"))) << report.toStdString();
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    EXPECT_EQ(form->HList->count(), points);
}

// Steps that cannot be played: an operation the program does not know, a
// damaged chain or effect number. Each is refused with a plain message
// naming the macro and the step: nothing committed, the picture as it was,
// no error report. (A value beyond its control's range is played clamped.)
TEST_F(MacroPanelTest, StepsThatCannotBePlayedAreRefusedWithAPlainMessage)
{
    struct Case {
        const char* name;
        QString line;
        const char* says;
    };
    // The last two texts end after the colon, because the reason that follows is not fixed by this
    // test. The macro names are plain and unique so that the rows can be found by them.
    const std::vector<Case> cases = {
        {"unknownop", QStringLiteral("ID=77;PARAMS=1/|\\;CHECKED=True"), "Шаг 2: неизвестная операция №77."},
        {"unused42", QStringLiteral("ID=42;PARAMS=;CHECKED=True"), "Шаг 2: неизвестная операция №42."},
        {"chain52", QStringLiteral("ID=36;PARAMS=52/|\\;CHECKED=True"), "Шаг 2 («Применение эффекта»): "},
        {"repaintabc", QStringLiteral("ID=35;PARAMS=abc/|\\;CHECKED=True"), "Шаг 2 («Эффект перерисовки»): "},
    };
    QDir().mkpath(UserFolder());
    // Each macro starts with a valid invert step and has the bad one second. That is why the
    // messages name step 2, and why an unchanged picture proves that the first step left no trace.
    for (const Case& c : cases)
        ASSERT_TRUE(WriteFileAtomic(UserFolder() + QLatin1Char('/') + QString::fromUtf8(c.name) + QStringLiteral(".txt"),
                                    EncodeCp1251(QStringLiteral("0\r\nID=12;PARAMS=;CHECKED=True\r\n") + c.line +
                                                 QStringLiteral("\r\n"))));
    RecreateStoreForTest();
    SelectUserCategory();
    OpenPicture(40, 30, 90);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int points = form->HList->count();
    QString report;
    ShowErrorFormHook = [&report](TErrorForm& f) { report = f.ErrMemo->toPlainText(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is looked up by name, since the list is sorted and its order differs from the
        // order of the cases.
        const QList<QListWidgetItem*> rows = panel->MacrosListBox->findItems(QString::fromUtf8(c.name), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        panel->MacrosListBox->setCurrentItem(rows[0]);
        // A new set of answers for each case, so LastText and Pending speak about this macro
        // alone.
        qvtest::ScriptedDialogs answers;
        answers.Message(IDOK);
        panel->PlayMacrosBitBtn->click();
        EXPECT_EQ(answers.Pending(), 0u);
        const QString said = answers.LastText();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Сценарий «%1» не выполнен.\n").arg(QString::fromUtf8(c.name))))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        EXPECT_EQ(form->ImgView->Bitmap(), before);
        EXPECT_EQ(form->HList->count(), points);
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        // The flag has to be down after a refusal too. If it stayed up, the next recording would
        // be refused as if a replay were still running.
        EXPECT_FALSE(MacrosManager->Processing);
    }
    ShowErrorFormHook = {};

    // A resize step whose pixel sizes are not stored keeps the picture's size.
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/sizes.txt"),
                                QByteArray("0\r\nID=18;PARAMS=0/|\\1/|\\0/|\\300/|\\4/|\\3/|\\;CHECKED=True\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    panel->MacrosListBox->setCurrentItem(
        panel->MacrosListBox->findItems(QStringLiteral("sizes"), Qt::MatchExactly).value(0));
    panel->PlayMacrosBitBtn->click();
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 30);
    // The size stays 40 by 30, yet the step counts as played, so the replay adds its one history
    // point.
    EXPECT_EQ(form->HList->count(), points + 1);
}

// The editor keeps the window open for a taken, empty or escaping name, and
// Cancel leaves the stored macro as it was.
TEST_F(MacroPanelTest, EditorRefusesBadNamesAndCancelChangesNothing)
{
    QDir().mkpath(UserFolder());
    const QString first = UserFolder() + QStringLiteral("/Первый.txt");
    // Kept as raw bytes so that the file can be compared byte for byte at the end. The 4 in the
    // first line is the icon number the editor has to show.
    const QByteArray content = EncodeCp1251("4\r\nID=20;PARAMS=90" + T + ";CHECKED=True\r\nID=23;PARAMS=False" + T +
                                            ";CHECKED=True\r\n");
    ASSERT_TRUE(WriteFileAtomic(first, content));
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Второй.txt"), QByteArray("0\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    panel->MacrosListBox->setCurrentRow(ListRows().indexOf(QStringLiteral("Первый")));

    qvtest::ScriptedDialogs answers;
    // The answers belong to the three names tried below, in this order: taken, empty and escaping.
    answers.Message(IDOK).Message(IDOK).Message(IDOK);
    TMacrosEditDlg::ShowHook() = [&](TMacrosEditDlg& d) {
        EXPECT_EQ(d.MacrosNameEdit->text(), QStringLiteral("Первый"));
        EXPECT_EQ(d.TempIconNum, 4);
        // Row 1 is the last one, so moving down is switched off. Clicking a disabled button does
        // nothing, and the flip must still be in that row.
        d.OperationsCheckLB->setCurrentRow(1);
        EXPECT_FALSE(d.DownSB->isEnabled());
        d.DownSB->click();
        EXPECT_EQ(d.OperationsCheckLB->item(1)->text(), MacroOperationName(int(TMacroOperationId::Flip)));
        // Changes a step as well, so that leaving the window has a real edit to throw away.
        d.OperationsCheckLB->item(0)->setCheckState(Qt::Unchecked);
        for (const char* name : {"Второй", "", "../X"}) {
            d.MacrosNameEdit->setText(QString::fromUtf8(name));
            d.SaveBitBtn->click();
            EXPECT_FALSE(d.DlgCanClose) << name;
            EXPECT_EQ(d.result(), int(QDialog::Rejected)) << name;
        }
        d.ExitBitBtn->click();
        return d.result();
    };
    panel->EditMacrosBitBtn->click();
    EXPECT_EQ(answers.Seen().at(0).text, MSG_NEW_MACROS_EXIST);
    EXPECT_EQ(answers.Seen().at(1).text, MSG_NEW_MACROS_NO_NAME);
    // For the escaping name just the caption of the message is compared, not its text.
    EXPECT_EQ(answers.Seen().at(2).caption, CAPTION_ATTENTION);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    // "../X" would have landed one level above the user category, directly in Actions, so that is
    // the place to look for a stray file.
    EXPECT_FALSE(QFileInfo::exists(GetUserDataPath(QStringLiteral("Actions")) + QStringLiteral("/X.txt")));
    EXPECT_EQ(ListRows(), (QStringList{"Второй", "Первый"}));
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 1);  // the same category keeps its row
}

// On the screen: the icon button's click opens the picker and it stays
// open (the name box it took the focus from does not close it); a click on
// an icon chooses it and closes the picker shortly after.
TEST_F(MacroPanelTest, IconPickerStaysOpenUntilAnIconIsClicked)
{
    QDir().mkpath(UserFolder());
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Первый.txt"),
                                EncodeCp1251("4\r\nID=23;PARAMS=False" + T + ";CHECKED=True\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    panel->MacrosListBox->setCurrentRow(0);
    TMacrosEditDlg::ShowHook() = nullptr;  // the real window
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // The first function opens the editor and the second works in the window that appears. It
    // arrives as a plain QWidget, hence the cast before its controls can be used.
    qvtest::WithNextWindow([&] { qvtest::Click(panel->EditMacrosBitBtn); },
                           [](QWidget& w) {
                               auto* d = dynamic_cast<TMacrosEditDlg*>(&w);
                               ASSERT_TRUE(d);
                               // The focus is put into the name box first, so that clicking the
                               // icon button takes it away from there. This is the moment at which
                               // the picker could close too early.
                               d->MacrosNameEdit->setFocus();
                               qvtest::Settle();
                               qvtest::Click(d->IconsBitBtn);
                               EXPECT_TRUE(QTest::qWaitFor([d] { return d->IconsPanel->isVisible(); }, 5000));
                               ASSERT_TRUE(qvtest::WaitShown(d->IconsPanel));
                               ASSERT_EQ(d->ImgMass.size(), size_t(kMacrosIconCount));
                               qvtest::Click(d->ImgMass[17]);
                               // The number changes at once with the click while the picker closes
                               // after a short delay, so the first is checked directly and the
                               // second is waited for.
                               EXPECT_EQ(d->TempIconNum, 17);
                               EXPECT_TRUE(QTest::qWaitFor([d] { return d->IconsPanel->isHidden(); }, 1000));
                               qvtest::Click(d->ExitBitBtn);
                           });
}

// A damaged macro file is listed, marked, cannot be played or edited, and can
// be deleted.
TEST_F(MacroPanelTest, UnreadableMacroIsMarkedAndCannotBePlayed)
{
    QDir().mkpath(UserFolder());
    const QString broken = UserFolder() + QStringLiteral("/Сломанный.txt");
    // The five bytes are the icon line "0" with its line break and two zero bytes. The length is
    // given because the array would otherwise stop before the first zero byte and the file would
    // be a good one.
    ASSERT_TRUE(WriteFileAtomic(broken, QByteArray("0\r\n\0\0", 5)));
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Целый.txt"), QByteArray("99\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    ASSERT_EQ(ListRows().size(), 2);
    EXPECT_EQ(panel->MacrosListBox->item(0)->data(TMacrosPanel::kIconRole).toInt(), 0);  // icon 99 shows icon 0
    // By name this macro would come first, so the order shows that unreadable files follow the
    // readable ones. Just the start of the text is compared, which leaves room for a mark after
    // the name.
    EXPECT_TRUE(ListRows().at(1).startsWith(QStringLiteral("Сломанный")));
    EXPECT_TRUE(panel->MacrosListBox->item(1)->data(TMacrosPanel::kUnreadableRole).toBool());

    OpenPicture(8, 8, 20);
    panel->MacrosListBox->setCurrentRow(1);
    EXPECT_FALSE(panel->PlayMacrosBitBtn->isEnabled());
    EXPECT_FALSE(panel->EditMacrosBitBtn->isEnabled());
    EXPECT_TRUE(panel->DeleteMacrosBitBtn->isEnabled());
    // The row is selected, yet no macro is returned for it, so callers have to expect null even
    // when the list has a current row.
    EXPECT_EQ(panel->GetSelectedMacros(), nullptr);
    const int points = form->HList->count();
    // Its button is off; a double click on its line plays nothing either.
    const QPoint line = panel->MacrosListBox->visualItemRect(panel->MacrosListBox->item(1)).center();
    // An item view receives its mouse events through the viewport, and the row's rectangle is
    // given in viewport coordinates as well.
    QTest::mouseDClick(panel->MacrosListBox->viewport(), Qt::LeftButton, Qt::NoModifier, line);
    EXPECT_EQ(form->HList->count(), points);

    qvtest::ScriptedDialogs answers;
    answers.Message(IDYES);
    panel->DeleteMacrosBitBtn->click();
    EXPECT_FALSE(QFileInfo::exists(broken));
    EXPECT_EQ(ListRows(), QStringList{QStringLiteral("Целый")});
}

// Every row of the macro list is readable on screen, selected or not: the
// darkest or lightest pixel of its name stands out from the row's ground by
// a contrast of at least 4.5 (the unreadable file's grey name included).
TEST_F(MacroPanelTest, EveryRowIsReadableSelectedOrNot)
{
    QDir().mkpath(UserFolder());
    // Exactly two rows are laid out, one unreadable and one readable. The loop below relies on
    // this count when it picks the other row.
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Сломанный.txt"), QByteArray("0\r\n\0\0", 5)));
    ASSERT_TRUE(WriteFileAtomic(UserFolder() + QStringLiteral("/Целый.txt"), QByteArray("99\r\n")));
    RecreateStoreForTest();
    SelectUserCategory();
    TMacrosInfoDlg::ShowHook() = [](TMacrosInfoDlg&) { return int(QDialog::Rejected); };  // the tab's first visit
    OpenPicture(8, 8, 20);  // the side column shows with a photo
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    QTabWidget* tabs = form->NavigationMacrosPC;
    qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center());
    QListWidget* list = panel->MacrosListBox;
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 3000))
        << "tab " << tabs->currentIndex() << " of " << tabs->count() << ", macros at " << tabs->indexOf(form->MacrosTS)
        << ", column shown " << form->TopSidePanel->isVisible() << ", tabs shown " << tabs->isVisible();
    // Gives the brightness the eye sees, from 0 for black to 1 for white. Channel values are not
    // proportional to light, so each is made linear before the weighted sum.
    const auto luminance = [](QRgb c) {
        const auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(list->item(row)->text().toStdString());
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // To see the row unselected, the other one is clicked: 1 - row turns 0 into 1 and 1 into
        // 0. This works for two rows and no more.
        for (bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "not selected");
            const QImage before = qvtest::GrabScreen(list->viewport());
            // Remembered to tell whether the click changes anything. If the row was already
            // current, no repaint follows, and waiting for a different picture would use up the
            // full three seconds.
            const int wasCurrent = list->currentRow();
            if (selected)
                qvtest::Click(list->viewport(), rect.center());
            else
                qvtest::Click(list->viewport(), list->visualRect(list->model()->index(1 - row, 0)).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return (list->currentRow() == row) == selected; }, 3000));
            // A new selection is compared once its repaint reaches the screen.
            if (list->currentRow() != wasCurrent)
                (void)QTest::qWaitFor([&] { return qvtest::GrabScreen(list->viewport()) != before; }, 3000);
            // The picture is taken once the screen has come to rest, so that a half-drawn
            // selection is not measured.
            const QImage shot = qvtest::WaitScreenStill(list->viewport(), 3000);
            // The name: right of the icon; the ground: the row's right end.
            const QRgb ground = shot.pixel(rect.right() - 2, rect.center().y());
            // 1.0 is the contrast of two equal colours, the lowest there is. The lighter value
            // goes on top, so dark text on light and light text on dark are measured alike: black
            // on white gives 1.05 / 0.05 = 21.
            double best = 1.0;
            for (int y = rect.top() + 2; y < rect.bottom() - 1; ++y)
                for (int x = rect.left() + 24; x < rect.left() + 120; ++x) {
                    const double a = luminance(shot.pixel(x, y)), b = luminance(ground);
                    best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
                }
            EXPECT_GE(best, 4.5);
        }
    }
}

// A user folder deleted while the program runs is made again by the next
// recording, with the store built anew.
TEST_F(MacroPanelTest, DeletedUserFolderIsRebuiltByRecord)
{
    OpenPicture(8, 8, 40);
    // The folder goes while the store in memory still holds its categories, so the record button
    // has to cope with a store that no longer matches the disk.
    ASSERT_TRUE(QDir(GetUserDataPath(QStringLiteral("Actions"))).removeRecursively());
    StartRecording();
    EXPECT_TRUE(MacrosManager->Recording);
    EXPECT_TRUE(QFileInfo::exists(UserFolder() + QStringLiteral("/Новый сценарий.txt")));
    // A shipped category is back as well, so the whole set of folders was made again and not just
    // the user's. The box and the store must then agree on the number of categories.
    EXPECT_TRUE(QFileInfo(GetUserDataPath(QStringLiteral("Actions")) + QStringLiteral("/Популярные")).isDir());
    EXPECT_EQ(panel->MacrosCategoryCB->count(), MacrosManager->CategoryesCount());
    qvtest::ClickMenuItem(*form, QStringLiteral("N903"));
    // The committed step is in the macro being recorded straight away, before the recording is
    // finished.
    EXPECT_EQ(panel->TempMacros->OperationsCount(), 1);
    TMacrosEditDlg::ShowHook() = [](TMacrosEditDlg& d) {
        d.SaveBitBtn->click();
        return d.result();
    };
    EXPECT_TRUE(panel->MacrosRecordFinished());
}

// Listing the same category again keeps the row; another category starts
// at its first row; the choice survives a restart.
TEST_F(MacroPanelTest, CategorySelectionAndItsPersistence)
{
    QDir().mkpath(UserFolder());
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(WriteFileAtomic(UserFolder() + "/" + name + ".txt", QByteArray("0\r\n")));
    RecreateStoreForTest();
    const int user = SelectUserCategory();
    // Index 0 serves as the other category below, so the user category has to be a different one.
    ASSERT_GT(user, 0);
    panel->MacrosListBox->setCurrentRow(2);
    // Listing the same category keeps row 2. After a visit to category 0 the user category starts
    // at row 0 again, so rows are not remembered for each category.
    panel->SelectMacrosCategory(user);
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 2);
    panel->MacrosCategoryCB->setCurrentIndex(0);
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 0);
    EXPECT_EQ(panel->LastSelectedMacrosCategory, 0);
    panel->MacrosCategoryCB->setCurrentIndex(user);
    EXPECT_EQ(panel->MacrosListBox->currentRow(), 0);

    ASSERT_TRUE(form->close());
    form.reset();
    // The flag is still true from the first window. Lowering it before the new form is made lets
    // the wait below see the start of the new one.
    StartupFinished = false;
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    // The old panel went with the old form, so the pointer is looked up again before it is used.
    panel = TMacrosPanel::Of(form.get());
    EXPECT_EQ(panel->MacrosCategoryCB->currentIndex(), user);
    EXPECT_EQ(ListRows(), (QStringList{"a", "b", "c"}));
}

// The information window shows on the first visit of the tab only; its links
// open the program's own help pages; the tab sets the panel's height.
TEST_F(MacroPanelTest, InformationWindowOnFirstVisitOnly)
{
    {
        // The stored flag is removed so that the next visit to the tab counts as the first one,
        // whatever an earlier run left behind.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.DeleteValue(QStringLiteral("FirstMacrosPageON"));
    }
    QStringList opened;
    // Collects the targets instead of opening them, so that each page can be checked as an
    // existing file afterwards.
    TMacrosInfoDlg::OpenPageHook() = [&opened](const QString& target) { opened << target; };
    int shown = 0;
    // Counts the calls, because the tab is visited twice and the window may appear just once. Both
    // links are clicked before it closes, which gives the two pages expected below.
    TMacrosInfoDlg::ShowHook() = [&shown](TMacrosInfoDlg& d) {
        ++shown;
        d.sSpeedButton1->click();
        d.sSpeedButton2->click();
        d.CloseBtn->click();
        return d.result();
    };
    form->NavigationMacrosPC->setCurrentWidget(form->MacrosTS);
    // The height follows the chosen tab: 267 with the macros, and 187 again on the other tab, so
    // it has to be set on leaving as well as on entering.
    EXPECT_EQ(form->TopSidePanel->height(), 267);
    form->NavigationMacrosPC->setCurrentWidget(form->Imagos);
    EXPECT_EQ(form->TopSidePanel->height(), 187);
    form->NavigationMacrosPC->setCurrentWidget(form->MacrosTS);
    TMacrosInfoDlg::OpenPageHook() = nullptr;
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(opened.size(), 2);
    for (const QString& page : opened)
        EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    // The visit writes the flag back as false, which is what keeps the window away from then on.
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("FirstMacrosPageON")));
}

}  // namespace
