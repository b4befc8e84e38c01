// The join wizard: the photo list and its questions, "Далее" with two to four
// photos, the choice page's previews, the edge page's relayout, going back,
// and the settings written only by the finish.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "compositions/join/TFormJoinImages.h"
#include "online/notices/QovEventsButton.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

#include "JoinTestPhotos.h"

namespace {

using jointest::WritePhoto;

// Scripted answer for a file dialog closed with OK. Tests queue it before the click that opens the
// dialog, since the dialog runs inside that click.
TDialogAnswer Files(const QStringList& files)
{
    TDialogAnswer a;
    a.result = mrOk;
    a.files = files;
    return a;
}

// Takes the full value name, form name included, such as FormJoinImagesFieldLeft. False means
// either that the value is absent or that the program's key could not be opened.
bool StoredValueExists(const QString& name)
{
    TRegistry reg;
    return OpenProgramRegistryKey(&reg) && reg.ValueExists(name);
}

// Gives a test six one-colour photos and a registry without the wizard's settings. The sizes
// differ so that layouts have unequal photos to deal with: photo0 is 300 x 200, photo5 is 400 x
// 250.
struct JoinWindow : ::testing::Test {
    QTemporaryDir dir;
    QStringList photos;

    void SetUp() override
    {
        qvtest::PrepareProgramRun();  // the program's data (the soft join's mask)
        const QColor colors[6] = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < 6; ++i)
            photos << WritePhoto(dir, QString("photo%1.jpg").arg(i), 300 + 20 * i, 200 + 10 * i, colors[i]);
        // The finish test leaves real values behind in the registry. Without this cleaning, a
        // later test would open the wizard with those choices and margins instead of its first-use
        // defaults.
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            for (const char* v : {"FirstOpen", "OrientHoriz", "OrientSquareCrop", "FieldTop", "FieldLeft", "W", "H",
                                  "Maximized", "SCol", "FieldOffsetSoftAll", "FieldBottom", "FieldRight",
                                  "FieldOffsetAll"})
                reg.DeleteValue(TFormJoinImages::kFormName + QString::fromLatin1(v));
    }

    // Adds files through "Добавить фотографии" with the answers given.
    static void Add(TFormJoinImages& form, qvtest::ScriptedDialogs& dialogs, const QStringList& files)
    {
        dialogs.Answer(Files(files));
        form.BtnAddImage->click();
    }
};

// Walks through the limit of four photos. Scripted answers are used up in the order queued, so
// each chain below also fixes the order in which the wizard has to ask.
TEST_F(JoinWindow, AddingAsksBeforeReplacingOrDroppingPhotos)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    // 2 listed + 3 picked: "Продолжить?", only the first 2 of the 3 added.
    Add(form, dialogs, photos.mid(0, 2));
    EXPECT_EQ(dialogs.Seen().size(), 1u);  // the file dialog only
    dialogs.Answer(Files(photos.mid(2, 3))).Message(IDYES);
    form.BtnAddImage->click();
    // Seen() keeps growing over the test: one file dialog from the first adding, then a file
    // dialog and a question from the second, which puts the question at index 2.
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[2].text, "Можно добавить не более 4-х фотографий. Продолжить?");
    EXPECT_EQ(dialogs.Seen()[2].caption, "Внимание!");
    EXPECT_EQ(form.Manager().FileNames(), photos.mid(0, 4));

    // 4 listed: "Заменить текущие?" first; Yes, then 6 picked: "Продолжить?", the first 4 kept.
    dialogs.Message(IDYES).Answer(Files(photos.mid(0, 6))).Message(IDYES);
    form.BtnAddImage->click();
    // This round adds three entries: the replace question at index 3, the file dialog at 4 and the
    // limit question at 5.
    EXPECT_EQ(dialogs.Seen()[3].text, "Можно добавить не более 4-х фотографий. Заменить текущие?");
    EXPECT_EQ(dialogs.Seen()[5].text, "Можно добавить не более 4-х фотографий. Продолжить?");
    EXPECT_EQ(form.Manager().FileNames(), photos.mid(0, 4));
    // The list on the page has to follow the manager, with one row per photo kept.
    EXPECT_EQ(form.IENM->Model()->rowCount(), 4);

    // No to "Заменить текущие?" changes nothing and opens no file dialog.
    dialogs.Message(IDNO);
    form.BtnAddImage->click();
    // The queued No was used up, so the question was really asked and the click was not simply
    // ignored.
    EXPECT_EQ(dialogs.Pending(), 0u);
    EXPECT_EQ(form.Manager().LayersCount(), 4);
}

TEST_F(JoinWindow, InvalidFilesUseTheirPlaceAndAreNamedOnce)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    const QString text = dir.filePath("notes.txt");
    // The picture is saved under a .png name first because QImage::save, given no format, picks
    // one from the suffix and could not write a .txt file.
    WritePhoto(dir, "notes.png", 10, 10, Qt::white);
    QFile::rename(dir.filePath("notes.png"), text);
    const QString missing = dir.filePath("missing.jpg");
    // Five files against four places: Yes accepts the cut to photo0, notes.txt, missing.jpg and
    // photo1, and OK closes the one message about the two that fail.
    dialogs.Answer(Files({photos[0], text, missing, photos[1], photos[2]})).Message(IDYES).Message(IDOK);
    form.BtnAddImage->click();
    // Four places: two taken by files that add nothing; the fifth file dropped.
    EXPECT_EQ(form.Manager().FileNames(), (QStringList{photos[0], photos[1]}));
    const QString message = dialogs.LastText();
    EXPECT_TRUE(message.startsWith("Невозможно открыть файл."));
    EXPECT_TRUE(message.contains("notes.txt"));
    EXPECT_TRUE(message.contains("missing.jpg"));
    // photo2 fell to the limit and did not fail to open, so the message must not name it.
    EXPECT_FALSE(message.contains("photo2"));
}

TEST_F(JoinWindow, NextNeedsTwoToFourPhotosAndShowsThePreviews)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    EXPECT_FALSE(form.NextButton->isEnabled());
    EXPECT_FALSE(form.BackButton->isEnabled());
    // The form is not shown in this test. isVisibleTo tells whether the panel would appear if the
    // form were, where isVisible would be false throughout.
    EXPECT_TRUE(form.PanelAddOneLayer->isVisibleTo(&form));
    const auto* image1 = form.PanelAddOneLayer->findChild<QLabel*>("Image1");
    ASSERT_NE(image1, nullptr);
    EXPECT_FALSE(image1->pixmap().isNull());  // drawn by the data generator
    Add(form, dialogs, {photos[0]});
    EXPECT_FALSE(form.NextButton->isEnabled());
    // The routine refuses by itself as well, whichever way it is reached.
    form.NextButtonClick();  // a request with one photo does nothing
    EXPECT_EQ(form.AcivePageNum(), 0);
    Add(form, dialogs, {photos[1]});
    EXPECT_TRUE(form.NextButton->isEnabled());
    EXPECT_FALSE(form.PanelAddOneLayer->isVisibleTo(&form));

    form.NextButton->click();
    ASSERT_EQ(form.AcivePageNum(), 1);
    EXPECT_EQ(form.WizardPages->currentIndex(), 1);
    // First use: nothing was checked, the row checks itself.
    EXPECT_TRUE(form.RBPreviewHoriz->isChecked());
    EXPECT_FALSE(form.RBPreviewVert->isChecked());
    EXPECT_TRUE(form.PanelOneLine->isVisibleTo(&form));
    EXPECT_FALSE(form.PanelSquare->isVisibleTo(&form));
    // Holds every label of the form, not just the row's. Image1 is left out of the count because
    // it has its picture from the start, whatever the previews do.
    const auto horiz = form.findChildren<QLabel*>();
    int shown = 0;
    for (QLabel* l : horiz)
        if (!l->pixmap().isNull() && l->objectName() != "Image1")
            ++shown;
    EXPECT_EQ(shown, 2);  // the row and the column previews
    EXPECT_EQ(form.ImgView->Layers().Count(), 2);

    // The column: the canvas becomes taller than wide.
    form.RBPreviewVert->click();
    EXPECT_FALSE(form.RBPreviewHoriz->isChecked());
    EXPECT_EQ(form.Manager().JoinComposition, TJoinComposition::jocoVert);
    // The two photos are 300 x 200 and 320 x 210. Stacked at their own size they would be 410 high
    // against 320 wide, so height above width shows that the column was laid out.
    EXPECT_GT(form.ImgView->Bitmap().Height(), form.ImgView->Bitmap().Width());

    // Back to the list: the layers stay; Delete there removes the selected photo.
    form.BackButton->click();
    EXPECT_EQ(form.AcivePageNum(), 0);
    // The Delete key acts on the selected row, so one is selected first. Taking photo0 away leaves
    // one photo, below the two that the next page needs.
    form.IENM->SelectRow(0);
    QTest::keyClick(form.IENM, Qt::Key_Delete);
    EXPECT_EQ(form.Manager().FileNames(), QStringList{photos[1]});
    EXPECT_FALSE(form.NextButton->isEnabled());
}

// The photo files are needed again when the wizard leaves the list, so a file that was fine when
// added can still fail there. The failing photo is dropped and the count is checked again
// afterwards.
TEST_F(JoinWindow, APhotoGoneBeforeNextIsNamedAndLeavesTheList)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    const QString extra = WritePhoto(dir, "extra.png", 120, 90, Qt::gray);
    Add(form, dialogs, {photos[0], extra, photos[1]});
    // Removed after it was listed: adding succeeds, and the failure comes from the click on Next.
    QFile::remove(extra);
    dialogs.Message(IDOK);
    form.NextButton->click();
    EXPECT_TRUE(dialogs.LastText().startsWith("Невозможно открыть файл."));
    EXPECT_TRUE(dialogs.LastText().contains("extra.png"));
    ASSERT_EQ(form.AcivePageNum(), 1);  // two photos are still enough
    EXPECT_EQ(form.Manager().FileNames(), (QStringList{photos[0], photos[1]}));
    EXPECT_EQ(form.IENM->Model()->rowCount(), 2);

    // Back on the list, one more gone: the page stays and "Далее" follows the rule.
    form.BackButton->click();
    // Two photos were left and one of them goes, so a single photo remains and the wizard may not
    // move on.
    QFile::remove(photos[1]);
    dialogs.Message(IDOK);
    form.NextButton->click();
    EXPECT_EQ(form.AcivePageNum(), 0);
    EXPECT_FALSE(form.NextButton->isEnabled());
}

// With four photos the choice is between two square layouts instead of row and column, so the
// other panel shows. Fit is the default on first use.
TEST_F(JoinWindow, FourPhotosOfferFillAndFit)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    Add(form, dialogs, photos.mid(0, 4));
    form.NextButton->click();
    ASSERT_EQ(form.AcivePageNum(), 1);
    EXPECT_FALSE(form.PanelOneLine->isVisibleTo(&form));
    EXPECT_TRUE(form.PanelSquare->isVisibleTo(&form));
    EXPECT_TRUE(form.RbPreviewFit->isChecked());
    form.RBPreviewCrop->click();
    EXPECT_EQ(form.Manager().JoinComposition, TJoinComposition::jocoSquareCrop);
    EXPECT_FALSE(form.RbPreviewFit->isChecked());
    // This click must leave both the composition and its radio button as chosen. A fall back to
    // the default, Fit, would show here.
    form.MixButton->click();
    EXPECT_EQ(form.Manager().JoinComposition, TJoinComposition::jocoSquareCrop);
    EXPECT_TRUE(form.RBPreviewCrop->isChecked());
}

TEST_F(JoinWindow, EdgePageRelaysAfterAMarginChangeAndCancelKeepsTheSettings)
{
    {
        // The window lives in an inner block, so it is destroyed before the registry is read. A
        // write made while closing would be caught too.
        TFormJoinImages form;
        qvtest::ScriptedDialogs dialogs;
        Add(form, dialogs, photos.mid(0, 2));
        // The first click leads from the list to the choice page, the second to the edge page.
        form.NextButton->click();
        form.NextButton->click();
        ASSERT_EQ(form.AcivePageNum(), 2);
        EXPECT_EQ(form.NextButton->text(), "Завершить");
        EXPECT_TRUE(form.NextButton->font().bold());
        EXPECT_FALSE(form.FieldOffsetSoftAll->isEnabled());
        EXPECT_TRUE(form.FieldOffsetAll->isEnabled());
        // The canvas width without margins, the base for the widths expected below.
        const int w0 = form.ImgView->Bitmap().Width();
        // The margin is a percentage of the page's mean side, hence page / 2 / 100 below, and is
        // then divided by 3 for the canvas shown. With a mean side of 600, a margin of 9 gives 54
        // / 3 = 18: the canvas grows by 18 and the first layer starts at 18.
        const double page = form.Manager().Page.PageWidth + form.Manager().Page.PageHeight;

        form.FieldLeft->setValue(6);
        form.FieldLeft->setValue(9);  // a burst: only the last value is laid out
        EXPECT_TRUE(form.TimerAddFieldsAndOffsets->isActive());
        // The timer fires from the event loop, which has not run since the values were set, so the
        // old layout is still there. The wait on the next line runs the loop.
        EXPECT_EQ(form.ImgView->Bitmap().Width(), w0);
        QTRY_VERIFY_WITH_TIMEOUT(!form.TimerAddFieldsAndOffsets->isActive(), 2000);
        EXPECT_EQ(form.ImgView->Bitmap().Width(), JoinRound(w0 + 9 * (page / 2 / 100) / 3));
        // The layer's edge keeps its fraction, while the canvas width above is rounded to whole
        // pixels.
        EXPECT_NEAR(form.Manager().LayerRects()[0].Left, 9 * (page / 2 / 100) / 3, 1e-9);

        // The soft join excludes the spacing.
        form.OffsetSoftUse->click();
        EXPECT_TRUE(form.FieldOffsetSoftAll->isEnabled());
        EXPECT_FALSE(form.FieldOffsetAll->isEnabled());

        // Back unchecks the soft join and lays the choice page out again.
        form.BackButton->click();
        EXPECT_EQ(form.AcivePageNum(), 1);
        EXPECT_FALSE(form.OffsetSoftUse->isChecked());
        // The left margin of 9 is gone from the canvas too: the choice page is laid out without
        // margins.
        EXPECT_EQ(form.ImgView->Bitmap().Width(), w0);
        form.NextButton->click();
        form.CancelButton->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // SetUp deleted both values, so their absence means that cancelling wrote nothing, although
    // the left margin had been changed to 9.
    EXPECT_FALSE(StoredValueExists("FormJoinImagesFirstOpen"));
    EXPECT_FALSE(StoredValueExists("FormJoinImagesFieldLeft"));
}

TEST_F(JoinWindow, FinishStoresTheSettingsAndTheNextWindowReadsThem)
{
    {
        TFormJoinImages form;
        qvtest::ScriptedDialogs dialogs;
        Add(form, dialogs, photos.mid(0, 3));
        form.NextButton->click();
        form.RBPreviewVert->click();
        form.NextButton->click();
        form.FieldTop->setValue(4);
        // The value read back by the second window is 50, so the box's limit is what gets stored,
        // not the 70 asked for.
        form.FieldOffsetSoftAll->setValue(70);  // clamped by the box
        bool finished = false;
        // Notes the call and returns true in one expression. The window then ends as accepted.
        form.OnFinish = [&](TFormJoinImages&) { return finished = true; };
        form.NextButton->click();
        EXPECT_TRUE(finished);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(StoredValueExists("FormJoinImagesFirstOpen"));
    // A second window built while the values are stored. It has no photos, so what it shows comes
    // from the registry.
    TFormJoinImages again;
    EXPECT_TRUE(again.RBPreviewVert->isChecked());
    EXPECT_FALSE(again.RBPreviewHoriz->isChecked());
    // Stored as the opposite of "Уместить", which three photos leave unchecked.
    EXPECT_TRUE(again.RBPreviewCrop->isChecked());
    EXPECT_FALSE(again.RbPreviewFit->isChecked());
    EXPECT_EQ(again.FieldTop->value(), 4);
    EXPECT_EQ(again.FieldOffsetSoftAll->value(), 50);
    EXPECT_FALSE(again.OffsetSoftUse->isChecked());
    // Filling the boxes from stored values changes them just as a user would, but must not leave a
    // relayout pending in a window without photos.
    EXPECT_FALSE(again.TimerAddFieldsAndOffsets->isActive());
}

TEST_F(JoinWindow, BackgroundColourFillsTheCanvas)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    Add(form, dialogs, photos.mid(0, 2));
    form.NextButton->click();
    form.NextButton->click();
    // A top margin puts pixel (1, 1) on the background. Without it that pixel would belong to the
    // first photo.
    form.FieldTop->setValue(10);
    // Runs the delayed relayout directly instead of waiting for the timer.
    form.TimerAddFieldsAndOffsetsTimer();
    TDialogAnswer colour;
    colour.result = mrOk;
    colour.color = QColor(10, 20, 30);
    dialogs.Answer(colour);
    QTest::mouseClick(form.SCol, Qt::LeftButton);
    EXPECT_EQ(form.BackgroundColor(), QColor(10, 20, 30));
    // Compared exactly, without the tolerance of Near: the background is filled in and does not
    // pass through a JPEG file as the photos do.
    EXPECT_EQ(jointest::ColorAt(form.ImgView->Bitmap(), 1, 1), QColor(10, 20, 30));
}

}  // namespace

namespace {

TEST_F(JoinWindow, LessonOpensTheSitePageOrSaysThereIsNoSite)
{
    TFormJoinImages form;
    qvtest::ScriptedDialogs dialogs;
    QList<QUrl> opened;
    // Links are collected here instead of being opened. The function refers to a local list, so it
    // has to be replaced before the test returns.
    SetEventLinkOpener([&](const QUrl& u) { opened << u; });
    dialogs.Message(IDOK);
    form.VideoLessonBnt->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialogs.Seen().size(), 1u);

    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        // Stored without a slash at the end, so the link expected below also checks that one is
        // put before the page's name. The same window is clicked again, which shows that the
        // address is read at the click and not when the window is made.
        reg.WriteString("WebSiteAddress", "https://example.org/site");
    }
    form.VideoLessonBnt->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://example.org/site/kak-soedinit-dva-foto-v-odno.php");
    SetEventLinkOpener({});
    TRegistry reg;
    // SetUp does not clear this value, so the test removes it itself. Left behind, it would make
    // the first half of this test fail on the next run.
    if (OpenProgramRegistryKey(&reg))
        reg.DeleteValue("WebSiteAddress");
}

}  // namespace
