// The print wizard as the user meets it: opened from the main window with
// the photo on its page, its photo sources filled by their timers, its
// settings kept across openings, the margins and gaps dialog, the
// information bar and printing, with the fake printers. Runs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "document/layers/ImageLayer.h"
#include "document/recent/TRecents.h"
#include "online/notices/QovEventsButton.h"
#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/PrinterBackend.h"
#include "output/print/TemplateLayout.h"
#include "output/print/Templates.h"
#include "output/print/wizard/TFieldsOffsetsDlg.h"
#include "output/print/wizard/TPrintDlg.h"
#include "platform/fs/FolderRead.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// The name may lead into a subfolder, but that folder must exist already, since saving creates
// none. The size decides how the orientation filters see the file: 300 x 200 is wide, 200 x 300
// tall, 250 x 250 neither. A failed save is recorded as a test failure, yet the path is still
// returned and the test goes on.
QString Jpeg(const QTemporaryDir& dir, const QString& name, int width, int height, QRgb colour = 0xFF3070B0)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
}

// Reads the model from row 0 down, so a comparison with a list of names checks the order and the
// leading space of each caption, as well as which files are there.
QStringList Captions(const TPrintThumbGrid* view)
{
    QStringList out;
    for (int i = 0; i < view->Model()->rowCount(); ++i)
        out << view->Model()->Item(i).Caption;
    return out;
}

// The wizard stores its settings under this key when it closes. SetUp deletes the key before each
// test, so a test that expects the defaults does not meet the values another one saved.
void ClearProgramKey()
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    reg.DeleteKey(ProgramRegistryKey);
}

// A test changes the fake printers or registry first, then calls Open, works on `w`, and may call
// Close and Open again. The backend is shared between the fixture and the wizard: edits to
// `printers` made before opening are what the wizard sees, and the jobs it prints can be read from
// the same object.
class PrintWizardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<TFakePrinterBackend> printers = std::make_shared<TFakePrinterBackend>();
    // Null until Open and again after Close, so it must not be touched between the two.
    std::unique_ptr<TPrintDlg> w;
    // The day the fixture's photos were written on or before (a run may
    // pass midnight).
    const QDate firstDay = QDate::currentDate();

    // Whether `got` is `days` from today, today being any day since the
    // fixture was made.
    ::testing::AssertionResult DaysFromToday(QDate got, int days) const
    {
        // A run that starts on 31 December and checks on 1 January tries both days: for `days` =
        // -3650 a date counted back from either one passes. It fails only when no day in that span
        // fits.
        for (QDate d = firstDay; d <= QDate::currentDate(); d = d.addDays(1))
            if (got == d.addDays(days))
                return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got.toString(Qt::ISODate).toStdString() << " is not " << days
                                             << " days from a day since " << firstDay.toString(Qt::ISODate).toStdString();
    }

    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        ClearProgramKey();
        // Both orientations get their templates, because the wizard lists the folder that matches
        // the chosen one. QFile::copy does not replace a file that is already there, and its
        // result is not checked here.
        for (bool landscape : {false, true}) {
            const QDir shipped(qvtest::BuiltProgramDir() + QStringLiteral("/Composition/") +
                               (landscape ? QStringLiteral("Horizontal") : QStringLiteral("Vertical")));
            for (const QString& f : shipped.entryList(QDir::Files))
                QFile::copy(shipped.filePath(f), TemplateFolder(landscape) + f);
        }
        // Office has no unprintable margins, so the margin fields can start at 0. Photo cannot
        // print the first 4 mm on the left and 3.2 mm at the top, which the fields, holding whole
        // millimetres, turn into a minimum of 4 for both.
        printers->Printers = {{QStringLiteral("Office"), 300, {}, false},
                              {QStringLiteral("Photo"), 600, {4, 3.2, 0, 0}, false}};
        printers->Default = QStringLiteral("Office");
    }

    void TearDown() override
    {
        // The window goes first, while the hook is still set. The hook is then emptied because
        // tests leave in it lambdas that refer to their own local variables, which no longer exist
        // by now.
        w.reset();
        SetModalShowHook({});
    }

    // With `main` null the page starts without a photo. The window state is reset before the
    // resize, as a maximized window would not take the requested size. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void Open(const TBitmap32* main = nullptr, QSize size = QSize(1200, 800))
    {
        w = std::make_unique<TPrintDlg>(qvtest::BuiltProgramDir(), nullptr, printers, main, QStringLiteral("main.jpg"));
        w->setWindowState(Qt::WindowNoState);
        w->resize(size);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    // Closes as the Cancel button does, writing the settings.
    void Close()
    {
        // The click has to come while the window still exists, since it is what saves the
        // settings; the reset then destroys the window so that the next Open builds a new one from
        // what was stored.
        w->CloseBtn->click();
        w.reset();
    }

    // The list timers are one-shot, started by the change itself: the list
    // is there once they have fired (later on a busy machine).
    void WaitForLists()
    {
        // Looking at the timers alone would end the wait too early: when AllTimer has fired, the
        // folder may still be being read, which AllListPending reports. qWaitFor runs the event
        // loop meanwhile, without which neither timer would fire.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !w->AllTimer.isActive() && !w->RETimer.isActive() && !w->AllListPending(); }, 10000));
    }
};

TEST_F(PrintWizardTest, FirstOpeningShowsTheDefaults)
{
    Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Мастер печати"));
    EXPECT_EQ(w->FilesPageControl->currentIndex(), 0);
    EXPECT_TRUE(w->LandscapeRB->isChecked());
    EXPECT_TRUE(w->Page()->Landscape);
    EXPECT_TRUE(w->PageArea->FitCheckBox->isChecked());
    EXPECT_EQ(w->FormatsBox->currentIndex(), 2);
    // One sum stands for the four margins. It can be zero only with a printer that has no
    // unprintable edge, such as the default Office.
    EXPECT_EQ(w->FieldLeft->value() + w->FieldTop->value() + w->FieldRight->value() + w->FieldBottom->value(), 0);
    EXPECT_EQ(w->FieldOffsetH->value(), 5);
    EXPECT_EQ(w->FieldOffsetV->value(), 5);
    EXPECT_TRUE(DaysFromToday(w->DateFromDateEdit0->date(), -3650));
    EXPECT_TRUE(DaysFromToday(w->DateToDateEdit0->date(), 3650));
    EXPECT_TRUE(w->StampInfoPanel->isVisible());
    // The two format lists differ in length, so an index valid in one tab should not be carried
    // over to the other.
    EXPECT_EQ(w->ExComboBox0->count(), 10);
    EXPECT_EQ(w->ExComboBox->count(), 11);
    EXPECT_EQ(w->PrintersBox->currentText(), QStringLiteral("Office"));
    // The templates of the landscape folder, the empty one first.
    ASSERT_GT(w->CompEnMView->Model()->rowCount(), 1);
    EXPECT_TRUE(w->CompEnMView->Model()->Item(0).FileName.startsWith(TemplateFolder(true)));
    EXPECT_GE(w->PrintImg->width(), 100);
}

TEST_F(PrintWizardTest, PrintFromTheMainWindowOpensTheWizardWithThePhotoFitted)
{
    // The factory is static and outlives the test, and its lambda holds the fixture's `this`. The
    // guard empties it on every way out, including a failed ASSERT.
    TPrintDlg::PrinterBackendFactory() = [this] { return std::shared_ptr<TPrinterBackend>(printers); };
    const auto reset = qScopeGuard([] { TPrintDlg::PrinterBackendFactory() = {}; });
    qvtest::PrepareProgramRun();
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    // The picture is drawn straight into the view instead of being opened from a file, which is
    // why the wizard's photo is expected to be FromMemory. Its 600 x 400 pixels give the ratio 1.5
    // checked later.
    form.ImgView->Bitmap().SetSize(600, 400);
    form.ImgView->Bitmap().Clear(0xFF20A040u);
    form.ImgView->Changed();

    int shown = 0;
    // The hook runs while the menu command is still inside the modal wizard, so it has to close
    // the wizard itself for the command to return. Events are processed first, to let the photo
    // reach the page. `shown` proves that the hook ran at all; otherwise its checks would be
    // skipped unnoticed.
    SetModalShowHook([&](QDialog& d) {
        auto* wizard = dynamic_cast<TPrintDlg*>(&d);
        ASSERT_TRUE(wizard);
        ++shown;
        QApplication::processEvents();
        TPrintPage* page = wizard->Page();
        const std::vector<TImageLayer*> photos = page->PhotoLayers();
        ASSERT_EQ(photos.size(), 1u);
        EXPECT_TRUE(page->Fited(photos[0]));
        EXPECT_TRUE(page->FromMemory(photos[0]));
        EXPECT_EQ(page->Selection(), photos[0]);
        // Fitted into the margins: the whole width or the whole height.
        const TLayerRect m = page->MarginRectangle();
        const TLayerRect r = photos[0]->Location();
        // The fitted photo stays 2 units short of the margins. In margins of 402 x 202 a 3:2 photo
        // becomes 300 x 200: the height matches 202 - 2, the width does not match 402 - 2. Hence
        // either side is enough, and the ratio is checked separately.
        EXPECT_TRUE(std::abs(r.Width() - (m.Width() - 2)) < 1.5 || std::abs(r.Height() - (m.Height() - 2)) < 1.5);
        EXPECT_NEAR(r.Width() / r.Height(), 1.5, 0.02);
        wizard->CloseBtn->click();
    });
    // "Печать" in the File menu, enabled once the menu opens over a picture.
    ASSERT_TRUE(qvtest::WaitShown(&form));
    qvtest::ClickMenuItem(form, QStringLiteral("mnPrint"));
    EXPECT_EQ(shown, 1);
    ImageModified = false;
}

// Without any printer the print button is off and the window says why.
TEST_F(PrintWizardTest, WithoutPrintersTheWizardSaysWhyPrintingIsOff)
{
    // The default name is cleared along with the list, so that it does not point to a printer that
    // is gone. Both must happen before the menu command builds the wizard.
    printers->Printers.clear();
    printers->Default.clear();
    TPrintDlg::PrinterBackendFactory() = [this] { return std::shared_ptr<TPrinterBackend>(printers); };
    const auto reset = qScopeGuard([] { TPrintDlg::PrinterBackendFactory() = {}; });
    qvtest::PrepareProgramRun();
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    form.OpenNewFile(Jpeg(dir, QStringLiteral("photo.jpg"), 300, 200));
    ASSERT_TRUE(form.HasPicture());
    EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(form, QStringLiteral("mnPrint")); },
                                       [&](QWidget& window) {
                                           auto* wizard = qobject_cast<TPrintDlg*>(&window);
                                           ASSERT_NE(wizard, nullptr);
                                           EXPECT_FALSE(wizard->PrintBtn->isEnabled());
                                           QLabel* why = wizard->PageArea->NoPaperLbl;
                                           EXPECT_TRUE(why->isVisible());
                                           // isVisible stays true for a label that is clipped away
                                           // by its parents; a non-empty visible region shows that
                                           // some of it can really be painted.
                                           EXPECT_FALSE(why->visibleRegion().isEmpty());
                                           EXPECT_EQ(why->text(), MSG_NO_PRINTERS);
                                       }));
    ImageModified = false;
}

TEST_F(PrintWizardTest, TheFolderTreeAndFiltersFillTheThumbnailsAfterAPause)
{
    // The three shapes serve the orientation filter, and the upper-case extension of tall.JPG
    // checks that the format is recognised whatever its case. The text file and the inner folder
    // are there to be left out.
    Jpeg(dir, QStringLiteral("wide.jpg"), 300, 200);
    Jpeg(dir, QStringLiteral("tall.JPG"), 200, 300);
    Jpeg(dir, QStringLiteral("square.jpg"), 250, 250);
    QImage(40, 30, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("small.png")));
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("inner")));
    Jpeg(dir, QStringLiteral("inner/deep.jpg"), 300, 200);

    Open();
    WaitForLists();
    // The lists of the opening itself were waited for first, so the empty model and the running
    // timer seen next come from this change of folder.
    w->SetTreeFolder(dir.path());
    EXPECT_EQ(w->AllEnMView->Model()->rowCount(), 0);  // cleared at once, filled later
    EXPECT_TRUE(w->AllTimer.isActive());
    WaitForLists();
    // Not recursive; only pictures; captions are " " + the name.
    EXPECT_EQ(Captions(w->AllEnMView), (QStringList{QStringLiteral(" small.png"), QStringLiteral(" square.jpg"),
                                                    QStringLiteral(" tall.JPG"), QStringLiteral(" wide.jpg")}));
    EXPECT_TRUE(w->AddFileBtn->isEnabled());
    EXPECT_FALSE(w->NilLbl0->isVisible());

    w->OrientationComboBox0->setCurrentIndex(poVertical);
    WaitForLists();
    EXPECT_EQ(Captions(w->AllEnMView), QStringList{QStringLiteral(" tall.JPG")});
    // The filters add up. Horizontal alone would let wide.jpg through, and PNG then leaves just
    // the 40 x 30 small.png. Both changes are made before a single wait.
    w->OrientationComboBox0->setCurrentIndex(poHorizontal);
    w->ExComboBox0->setCurrentIndex(5);  // PNG
    WaitForLists();
    EXPECT_EQ(Captions(w->AllEnMView), QStringList{QStringLiteral(" small.png")});

    // Files written today are outside a range that ends yesterday.
    w->DateToDateEdit0->setDate(firstDay.addDays(-1));
    // The range ends the day before `firstDay`, not before the current date, so the files stay
    // outside it even if midnight has passed since they were written.
    WaitForLists();
    EXPECT_EQ(w->AllEnMView->Model()->rowCount(), 0);
    EXPECT_TRUE(w->NilLbl0->isVisible());
    EXPECT_EQ(w->NilLbl0->text(), QStringLiteral("(пусто)"));
    EXPECT_FALSE(w->AddFileBtn->isEnabled());
    EXPECT_TRUE(w->HandChangeDateToRec);

    // The reset start is the fixed date 12 April 1961, not the 3650 days back used at first
    // opening. Format and orientation return to their first entries too, so all four pictures come
    // back.
    w->ResetDatesBtn->click();
    EXPECT_EQ(w->DateFromDateEdit0->date(), QDate(1961, 4, 12));
    EXPECT_TRUE(DaysFromToday(w->DateToDateEdit0->date(), 3650));
    EXPECT_EQ(w->ExComboBox0->currentIndex(), 0);
    EXPECT_EQ(w->OrientationComboBox0->currentIndex(), 0);
    WaitForLists();
    EXPECT_EQ(w->AllEnMView->Model()->rowCount(), 4);

    // The add button puts the selected photos on the page.
    w->AllEnMView->SelectRow(1);
    // Row 1 is square.jpg, as the list is sorted by name and small.png holds row 0.
    w->AddFileBtn->click();
    ASSERT_EQ(w->Page()->PhotoLayers().size(), 1u);
    EXPECT_EQ(w->Page()->PhotoLayers()[0]->FileName(), dir.filePath(QStringLiteral("square.jpg")));
}

// A folder slow to read: the list says "(загружаю)" and the window goes on
// answering until the pictures come; a folder chosen meanwhile wins.
TEST_F(PrintWizardTest, ASlowFolderLeavesTheWindowAnswering)
{
    Jpeg(dir, QStringLiteral("wide.jpg"), 300, 200);
    Jpeg(dir, QStringLiteral("tall.jpg"), 200, 300);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    Jpeg(dir, QStringLiteral("other/only.jpg"), 300, 200);
    Open();
    WaitForLists();
    // The count before the test is kept and compared at the end, so reads made earlier in the
    // process do not matter, only whether this test adds one on the window's thread.
    const int onWindowThread = FolderReadsOnWindowThreadForTest();
    HoldFolderReadsForTest(60000);
    // Releases the reads even when an ASSERT ends the test early; a hold left behind would stall
    // the folders of the tests that follow.
    auto release = qScopeGuard([] { HoldFolderReadsForTest(0); });

    // The first read must have begun before the second folder is chosen, hence the wait for 1 and
    // then 2 held reads. Choosing both at once could replace the first request before it started,
    // and no late result would be left to drop.
    w->SetTreeFolder(dir.filePath(QStringLiteral("other")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() == 1; }, 10000));
    w->SetTreeFolder(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() == 2; }, 10000));
    // With both reads held, a zero timer can run only if the window's event loop is still turning,
    // which is what "answering" means here.
    bool timerRan = false;
    QTimer::singleShot(0, w.get(), [&] { timerRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 10000));
    EXPECT_TRUE(w->AllListPending());
    EXPECT_TRUE(w->NilLbl0->isVisible());
    EXPECT_EQ(w->NilLbl0->text(), QStringLiteral("(загружаю)"));
    EXPECT_FALSE(w->AddFileBtn->isEnabled());

    HoldFolderReadsForTest(0);
    WaitForLists();
    // The earlier folder's pictures, read last or not, are dropped.
    EXPECT_EQ(Captions(w->AllEnMView), (QStringList{QStringLiteral(" tall.jpg"), QStringLiteral(" wide.jpg")}));
    EXPECT_FALSE(w->NilLbl0->isVisible());
    EXPECT_TRUE(w->AddFileBtn->isEnabled());
    EXPECT_EQ(FolderReadsOnWindowThreadForTest(), onWindowThread);
}

TEST_F(PrintWizardTest, TheRecentTabFiltersByNameFormatAndDate)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime clock = now;
    // The list takes its time from `clock`, captured by reference, so changing the variable dates
    // the next file added. The guard is declared after `clock` and therefore runs before it is
    // destroyed.
    ResetRecentFilesList([&clock] { return clock; });
    const auto restore = qScopeGuard([] { ResetRecentFilesList(); });
    const QString beach = Jpeg(dir, QStringLiteral("Beach day.jpg"), 300, 200);
    const QString city = Jpeg(dir, QStringLiteral("City.jpg"), 200, 300);
    const QString later = Jpeg(dir, QStringLiteral("Beach later.jpg"), 300, 200);
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(beach));
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(city));
    clock = now.addDays(1);  // opened "tomorrow"
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(later));
    // Set back so that the PDF added further down is dated today. The file dated tomorrow falls
    // outside the range the tab opens with and shows in none of the lists below.
    clock = now;

    Open();
    WaitForLists();
    EXPECT_EQ(Captions(w->RecEnMView), (QStringList{QStringLiteral(" Beach day.jpg"), QStringLiteral(" City.jpg")}));

    w->FilesPageControl->setCurrentIndex(1);
    QTest::keyClicks(w->SearchByNameEdit, QStringLiteral("Beach"));
    EXPECT_TRUE(w->RETimer.isActive());
    WaitForLists();
    EXPECT_EQ(Captions(w->RecEnMView), QStringList{QStringLiteral(" Beach day.jpg")});
    w->SearchByNameEdit->clear();
    QTest::keyClicks(w->SearchByNameEdit, QStringLiteral("beach"));  // case counts
    WaitForLists();
    EXPECT_EQ(w->RecEnMView->Model()->rowCount(), 0);
    EXPECT_FALSE(w->sBitBtn1->isEnabled());

    w->SearchByNameEdit->clear();
    // On the emptied field Backspace changes no text but still delivers a key press. The
    // orientation change that follows then filters without any name.
    QTest::keyClick(w->SearchByNameEdit, Qt::Key_Backspace);
    w->OrientationComboBox->setCurrentIndex(poVertical);
    WaitForLists();
    EXPECT_EQ(Captions(w->RecEnMView), QStringList{QStringLiteral(" City.jpg")});
    w->RecEnMView->SelectRow(0);
    w->sBitBtn1->click();
    ASSERT_EQ(w->Page()->PhotoLayers().size(), 1u);
    EXPECT_EQ(w->Page()->PhotoLayers()[0]->FileName(), city);

    // The PDF entry lists PDFs; adding one says it cannot be opened.
    QFile pdf(dir.filePath(QStringLiteral("Leaflet.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    ASSERT_TRUE(RecentFilesList().AddToRecientLst(pdf.fileName()));
    w->OrientationComboBox->setCurrentIndex(poAny);
    // The orientation was set back to any first, since the vertical filter of the previous step
    // would still apply to the PDF.
    w->ExComboBox->setCurrentIndex(8);
    WaitForLists();
    EXPECT_EQ(Captions(w->RecEnMView), QStringList{QStringLiteral(" Leaflet.pdf")});
    w->RecEnMView->SelectRow(0);
    qvtest::ScriptedDialogs dialogs;
    // The answer has to be queued before the click, because the message is modal and the click
    // does not return until it is closed.
    dialogs.Message(IDOK);
    w->sBitBtn1->click();
    EXPECT_EQ(dialogs.LastText(), MSG_FILE_NOT_OPEN + QLatin1Char('\n') + pdf.fileName());
    EXPECT_EQ(w->Page()->PhotoLayers().size(), 1u);
}

// The values differ from the defaults and the six margins and gaps from each other, so a setting
// that is not saved, or two that are swapped, cannot pass by chance.
TEST_F(PrintWizardTest, SettingsSurviveACloseAndReopen)
{
    Open();
    w->FilesPageControl->setCurrentIndex(2);
    w->PortraitRB->setChecked(true);
    w->FormatsBox->setCurrentIndex(4);
    w->PageArea->FitCheckBox->setChecked(false);
    w->FieldLeft->setValue(7);
    w->FieldTop->setValue(8);
    w->FieldRight->setValue(9);
    w->FieldBottom->setValue(10);
    w->FieldOffsetH->setValue(3);
    w->FieldOffsetV->setValue(4);
    w->SetTreeFolder(dir.path());
    w->DateFromDateEdit0->setDate(QDate(2010, 1, 2));
    w->DateToDateEdit0->setDate(QDate(2031, 3, 4));
    w->resize(1000, 700);
    Close();

    // Open resizes the window itself, so the saved size is passed again to keep its default 1200 x
    // 800 out of the test.
    Open(nullptr, QSize(1000, 700));
    EXPECT_EQ(w->FilesPageControl->currentIndex(), 2);
    EXPECT_TRUE(w->PortraitRB->isChecked());
    EXPECT_FALSE(w->Page()->Landscape);
    EXPECT_TRUE(w->CompEnMView->Model()->Item(0).FileName.startsWith(TemplateFolder(false)));
    EXPECT_EQ(w->FormatsBox->currentIndex(), 4);
    EXPECT_FALSE(w->PageArea->FitCheckBox->isChecked());
    // The page holds the opposite of the check box: fitting switched off makes NotPropChecked
    // true.
    EXPECT_TRUE(w->Page()->NotPropChecked);
    EXPECT_EQ(w->FieldLeft->value(), 7);
    EXPECT_EQ(w->FieldTop->value(), 8);
    EXPECT_EQ(w->FieldRight->value(), 9);
    EXPECT_EQ(w->FieldBottom->value(), 10);
    EXPECT_EQ(w->Page()->FieldBottom, 10);
    EXPECT_EQ(w->FieldOffsetH->value(), 3);
    EXPECT_EQ(w->FieldOffsetV->value(), 4);
    // Compared as QDir objects, so that a different spelling of the same folder, such as a
    // trailing separator, does not count as a change.
    EXPECT_EQ(QDir(w->TreeFolder()), QDir(dir.path()));
    EXPECT_EQ(w->DateFromDateEdit0->date(), QDate(2010, 1, 2));
    EXPECT_EQ(w->DateToDateEdit0->date(), QDate(2031, 3, 4));  // set by hand

    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormPrintW")), 1000);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormPrintH")), 700);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("FormPrintMaximized")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("HandChangeDateToRec")));
}

TEST_F(PrintWizardTest, TheInformationBarClosesForGoodAndItsLinkNeedsTheSiteAddress)
{
    std::vector<QUrl> opened;
    SetEventLinkOpener([&](const QUrl& u) { opened.push_back(u); });
    const auto restore = qScopeGuard([] { SetEventLinkOpener({}); });
    Open();
    {
        // SetUp removed the key, so no site address is stored yet and the click ends in one
        // message with no link opened.
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        w->InfoLinkBtn->click();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(opened.empty());
    }
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    reg.WriteString(QStringLiteral("WebSiteAddress"), QStringLiteral("https://example.org/site"));
    // The address is stored without a trailing slash, and the expected link has one between it and
    // the page name. The registry is read at the click, so the open window picks up the new value.
    w->InfoLinkBtn->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/site/udobnaya-pechat-foto.php")));

    w->InfoCloseBtn->click();
    EXPECT_FALSE(w->StampInfoPanel->isVisible());
    // Checked before Close: the choice is stored by the click on the close button of the bar and
    // does not wait for the window to be closed.
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("HidePrintInfoPanel")));
    Close();
    Open();
    EXPECT_FALSE(w->StampInfoPanel->isVisible());
}

TEST_F(PrintWizardTest, BelowTheInlineWidthTheMarginsDialogEditsThePageLive)
{
    Open(nullptr, QSize(1300, 800));
    ASSERT_GE(w->OkCancelPnl2->width(), kSettingsInlineWidth);
    EXPECT_TRUE(w->FieldsGroup->isVisible());
    EXPECT_TRUE(w->OffsetsGroup->isVisible());
    EXPECT_FALSE(w->FieldsShowBtn->isVisible());
    w->resize(700, 700);
    // The panel gets its new width only when the layout is processed, so the groups are examined
    // after the wait and not right after the resize.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->OkCancelPnl2->width() < kSettingsInlineWidth; }, 10000));
    EXPECT_FALSE(w->FieldsGroup->isVisible());
    EXPECT_FALSE(w->OffsetsGroup->isVisible());
    EXPECT_TRUE(w->FieldsShowBtn->isVisible());

    // The printer with a 4 mm unprintable left margin.
    w->PrintersBox->setCurrentIndex(1);
    EXPECT_EQ(w->FieldLeft->minimum(), 4);
    // Read after the printer was changed, so the value has already been raised to the new minimum
    // if it was below it.
    const int leftBefore = w->FieldLeft->value();

    // No template: the gaps are disabled in the dialog too; OK keeps the change.
    int seen = 0;
    SetModalShowHook([&](QDialog& d) {
        auto* dlg = dynamic_cast<TFieldsOffsetsDlg*>(&d);
        ASSERT_TRUE(dlg);
        ++seen;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Поля и отступы"));
        EXPECT_EQ(dlg->FieldLeft->minimum(), 4);
        EXPECT_EQ(dlg->FieldTop->minimum(), 4);  // 3.2 mm rounded up
        EXPECT_EQ(dlg->FieldLeft->maximum(), 99999);
        EXPECT_FALSE(dlg->FieldOffsetH->isEnabled());
        EXPECT_FALSE(dlg->FieldOffsetV->isEnabled());
        // The spin box clamps to its range, so 0 becomes 4 without an error.
        dlg->FieldLeft->setValue(0);  // held at the printer's minimum
        EXPECT_EQ(dlg->FieldLeft->value(), 4);
        dlg->FieldRight->setValue(12);
        EXPECT_EQ(w->FieldRight->value(), 12);  // the page follows at once
        EXPECT_EQ(w->Page()->FieldRight, 12);
        dlg->OkBtn->click();
    });
    w->FieldsShowBtn->click();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(w->FieldRight->value(), 12);
    EXPECT_EQ(w->FieldLeft->value(), std::max(leftBefore, 4));

    // With a template: the gaps are enabled; Cancel puts everything back and
    // the template is laid out again.
    TPrintTemplates* templates = w->Templates();
    // The template needs photos to lay out, and their later positions are what shows whether a
    // margin or gap took effect.
    w->Page()->AddDroppedFiles({Jpeg(dir, QStringLiteral("a.jpg"), 400, 300), Jpeg(dir, QStringLiteral("b.jpg"), 300, 400)});
    templates->AddCompositionToPrintImg(TemplateFolder(true) + QStringLiteral("004_grid_2x2.jpg"));
    ASSERT_FALSE(w->Page()->ActiveComposition.isEmpty());
    // Applying the template may leave the timer running. It is stopped so that the position taken
    // below stays put, and so that a running timer inside the dialog can only come from the edits
    // made there.
    templates->OffsetsTimer.stop();
    ASSERT_TRUE(w->FieldOffsetH->isEnabled());
    const TLayerRect before = w->Page()->PhotoLayers().front()->Location();
    const double pageBefore = w->Page()->PageW;
    SetModalShowHook([&](QDialog& d) {
        auto* dlg = dynamic_cast<TFieldsOffsetsDlg*>(&d);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(dlg->FieldOffsetH->isEnabled());
        EXPECT_FALSE(templates->OffsetsTimer.isActive());  // opening changed nothing
        dlg->FieldTop->setValue(30);
        dlg->FieldOffsetV->setValue(20);
        EXPECT_EQ(w->FieldTop->value(), 30);
        EXPECT_EQ(w->FieldOffsetV->value(), 20);
        EXPECT_TRUE(templates->OffsetsTimer.isActive());
        // Called directly so that the new layout exists while the dialog is still open. This does
        // not stop the timer itself.
        templates->OffsetsTimerTimer();  // laid out for the new margin
        EXPECT_NE(w->Page()->PhotoLayers().front()->Location().Top, before.Top);
            dlg->CancelBtn->click();
    });
    w->FieldsShowBtn->click();
    // Cancel returns to the values from before this dialog: 4 is the printer's minimum at the top,
    // 5 the default gap.
    EXPECT_EQ(w->FieldTop->value(), 4);
    EXPECT_EQ(w->FieldOffsetV->value(), 5);
    EXPECT_EQ(w->Page()->FieldTop, 4);
    EXPECT_TRUE(templates->OffsetsTimer.isActive());
    ASSERT_TRUE(QTest::qWaitFor([templates] { return !templates->OffsetsTimer.isActive(); }, 10000));
    // The same layout (the window may have settled its width meanwhile, so
    // compared in page widths).
    const TLayerRect after = w->Page()->PhotoLayers().front()->Location();
    const double pageAfter = w->Page()->PageW;
    // If the page was 500 wide with the photo at 50, and is now 400 wide with it at 40, both give
    // 0.1, so the layout counts as the same.
    EXPECT_NEAR(after.Top / pageAfter, before.Top / pageBefore, 1e-4);
    EXPECT_NEAR(after.Height() / pageAfter, before.Height() / pageBefore, 1e-4);
}

TEST_F(PrintWizardTest, FilesDroppedOnTheWindowGoOntoThePage)
{
    Open();
    const QString photo = Jpeg(dir, QStringLiteral("dropped.jpg"), 300, 200);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(photo), QUrl(QStringLiteral("https://example.org/x.jpg"))});
    const QPoint p(20, 20);
    // The events keep a pointer to `mime`, which must outlive both. They are sent, not posted, as
    // they live on the stack. The enter event comes first, as in a real drag, and of the two links
    // only the local file becomes a photo.
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    ASSERT_EQ(w->Page()->PhotoLayers().size(), 1u);
    EXPECT_EQ(w->Page()->PhotoLayers()[0]->FileName(), photo);
}

TEST_F(PrintWizardTest, PrintingGivesThePageOfThePreview)
{
    TBitmap32 main(600, 400);
    main.Clear(0xFFE00000u);
    Open(&main);
    // The main picture reaches the page through pending events, so the photo count holds only
    // after they are processed.
    QApplication::processEvents();
    ASSERT_EQ(w->Page()->PhotoLayers().size(), 1u);
    w->FormatsBox->setCurrentIndex(4);  // A4
    w->Templates()->OffsetsTimer.stop();
    w->FieldLeft->setValue(10);
    w->FieldTop->setValue(10);
    w->FieldRight->setValue(10);
    w->FieldBottom->setValue(10);
    // Changing the margins can start the timer again. It is stopped before the photo is fitted, so
    // that no delayed layout moves the photo before printing; the fit itself comes last because it
    // depends on the margins.
    w->Templates()->OffsetsTimer.stop();
    w->Page()->FitLayer(w->Page()->PhotoLayers()[0], true);
    qvtest::ScriptedDialogs dialogs;
    w->PrintBtn->click();
    ASSERT_EQ(printers->Jobs.size(), 1u);
    const TPrintJobPage& job = printers->Jobs[0];
    EXPECT_TRUE(job.Landscape);
    // A4 lying on its side is 297 x 210 mm; 10 mm off each edge leaves 277 x 190, placed at 10,
    // 10.
    EXPECT_EQ(job.TargetMm, QRectF(10, 10, 277, 190));
    // The photo, 3:2 fitted into 277 x 190 mm, fills the height: red at the
    // centre, white at the far left and right.
    const QImage& img = job.Image;
    // The photo's red is 0xE0, that is 224, with no green. The limits 200 and 40 leave room for
    // small changes from scaling.
    EXPECT_GT(img.pixelColor(img.width() / 2, img.height() / 2).red(), 200);
    EXPECT_LT(img.pixelColor(img.width() / 2, img.height() / 2).green(), 40);
    EXPECT_EQ(img.pixelColor(2, img.height() / 2), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(img.width() - 3, img.height() / 2), QColor(Qt::white));
    EXPECT_TRUE(dialogs.Seen().empty());
}

}  // namespace
