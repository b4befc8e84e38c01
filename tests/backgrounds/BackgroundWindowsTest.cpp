// The background catalogue on a main window with an open photo, and the
// clip-art and texture chooser.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabBar>
#include <QTemporaryDir>

#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/MainFormBackgrounds.h"
#include "compositions/backgrounds/TAlbum.h"
#include "compositions/backgrounds/TFormSelectImage.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Red the column, green the row, scaled to 0..255.
QImage RampImage(int w, int h)
{
    // Both sizes must be at least 2, because the scaling divides by w - 1 and h - 1. The last
    // column and row reach exactly 255: with w = 400, column 399 gives 399 * 255 / 399 = 255.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 60));
    return img;
}

// Removes plain files only and leaves subfolders alone. The names are listed before the first
// removal, so deleting does not disturb the loop.
void EmptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// Installs a hook for one scope; it is handed the dialog while Execute is still running, which
// lets a test click buttons in a modal window. The destructor sets an empty hook instead of the
// previous one, so two of these must not be nested. The lambdas capture locals by reference, so
// those locals have to outlive the object.
class ScopedShowHook {
public:
    explicit ScopedShowHook(TModalShowHook hook) { SetModalShowHook(std::move(hook)); }
    ~ScopedShowHook() { SetModalShowHook({}); }
};

class AlbumTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since form is used from here on.
        MainFormFixture::SetUp();
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(320, 180, QImage::Format_RGB32);  // 16:9
        // Black makes painting easy to detect: a green of 0 at (10, 10) means untouched, while the
        // cropped ramp would give about 40 * 255 / 240 = 42 there.
        img.fill(Qt::black);
        ASSERT_TRUE(img.save(photo));
        form->OpenNewFile(photo);
        ASSERT_EQ(form->ImgView->Bitmap().Width(), 320);
        album = Album(form.get());
        ASSERT_NE(album, nullptr);
        // The tab's folder lies outside this test's temporary directory, so it is emptied first;
        // bg.png is then the only row, and the one the window selects.
        nature = TAlbum::TabFolder(0);
        EmptyFolder(nature);
        // Joined without a separator, so TabFolder has to return a path that ends in one.
        background = nature + QStringLiteral("bg.png");  // 4:3
        ASSERT_TRUE(RampImage(400, 300).save(background));
    }
    // Asks the view at each call, so a check made after Execute reads the picture as it stands
    // then.
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    QTemporaryDir dir;
    // Borrowed from Album(form.get()); the fixture does not delete it.
    TAlbum* album = nullptr;
    QString nature, background;
};

}  // namespace

TEST_F(AlbumTest, ChooseInCropModeCutsAFourThreeBackgroundTopAndBottom)
{
    EXPECT_EQ(album, Album(form.get()));  // made once
    EXPECT_TRUE(album->BackName->isHidden());
    int result = -1;
    {
        ScopedShowHook hook([&](QDialog&) {
            EXPECT_EQ(album->BCC->count(), 5);
            EXPECT_EQ(album->BCC->tabText(4), QStringLiteral("Простые"));
            EXPECT_TRUE(album->SetCrop->isVisible());
            // A failed ASSERT here leaves only the lambda, not the test, and so skips the click
            // that ends the dialog.
            ASSERT_EQ(album->Back->Model()->rowCount(), 1);
            // The mode has to be set before the click, because the click takes the choice and ends
            // the dialog.
            album->SetCrop->setChecked(true);
            album->Button1->click();
        });
        result = album->Execute();
    }
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(album->BackName->text(), background);
    // Scaled to 320 x 240, rows 30..209 kept.
    EXPECT_EQ(Picture().Width(), 320);
    EXPECT_EQ(Picture().Height(), 180);
    // Red runs from about 0 to about 255 across the row, so the full width of the background
    // survived and nothing was cut at the sides.
    EXPECT_LE(RedComponent(Picture().Pixel(0, 90)), 2);
    EXPECT_GE(RedComponent(Picture().Pixel(319, 90)), 253);
    // Row 30 of 240 holds about 30.5 / 240 * 255 = 32 of green.
    EXPECT_NEAR(GreenComponent(Picture().Pixel(160, 0)), 32, 3);
    // Rows 30 and 209 mirror each other in a height of 240, so their greens add up to 255 only if
    // equal strips were cut at top and bottom.
    EXPECT_NEAR(GreenComponent(Picture().Pixel(160, 0)) + GreenComponent(Picture().Pixel(160, 179)), 255, 3);
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("320x180"));
}

TEST_F(AlbumTest, CloseKeepsBackNameAndClearsTheSelection)
{
    album->BackName->setText(QStringLiteral("/remembered.jpg"));
    int result = -1;
    {
        ScopedShowHook hook([&](QDialog&) {
            // Showing the window selects a row by itself; without this check the -1 after closing
            // would prove nothing.
            EXPECT_GE(album->Back->SelectedRow(), 0);
            album->Button2->click();
        });
        result = album->Execute();
    }
    EXPECT_EQ(result, QDialog::Rejected);
    // Only an accepted choice writes BackName, so the earlier name outlives a closed window.
    EXPECT_EQ(album->BackName->text(), QStringLiteral("/remembered.jpg"));
    EXPECT_EQ(album->Back->SelectedRow(), -1);
    EXPECT_EQ(GreenComponent(Picture().Pixel(10, 10)), 0);  // untouched
}

TEST_F(AlbumTest, CallersPaintTheRememberedBackgroundNotTheSelection)
{
    const QString other = dir.filePath(QStringLiteral("other.png"));
    // One solid colour comes out the same however it is scaled or cropped, which allows an exact
    // comparison below.
    QImage solid(40, 30, QImage::Format_RGB32);
    solid.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(solid.save(other));
    // Shown, the window lists the tab's backgrounds.
    album->show();
    ASSERT_TRUE(qvtest::WaitShown(album));
    // The selection and BackName must name different files here, or the test could not tell which
    // of them gets painted.
    ASSERT_EQ(album->Back->SelectedFile(), background);
    album->BackName->setText(other);
    // The painting the callers (calendar, cards) ask for, not a control.
    ASSERT_TRUE(album->Button1Click());
    EXPECT_EQ(Picture().Pixel(5, 5), Color32(10, 200, 30));
    EXPECT_EQ(album->BackName->text(), other);

    // Through the calendar's background choice: the same painting.
    album->BackName->setText(background);
    TBackgroundChoice choice;
    choice.Kind = TBackgroundKind::Catalogue;
    ASSERT_TRUE(SetBitBack(form.get(), choice));
    // The solid picture left a red of 10 everywhere, so a red of at most 2 at the left edge shows
    // that the ramp replaced it.
    EXPECT_LE(RedComponent(Picture().Pixel(0, 90)), 2);
}

TEST_F(AlbumTest, FileOnlyRequestLastsOneShowing)
{
    // Both flags are set before Execute, which reads them for this showing and puts them back to
    // true afterwards, so the next caller gets the full window without resetting anything.
    album->CanPainToMainForm = false;
    album->CanShowParams = false;
    {
        ScopedShowHook hook([&](QDialog&) {
            EXPECT_FALSE(album->SetCrop->isVisible());
            EXPECT_FALSE(album->Textura->isVisible());
            album->Button1->click();
        });
        EXPECT_EQ(album->Execute(), QDialog::Accepted);
    }
    EXPECT_EQ(album->BackName->text(), background);
    EXPECT_EQ(GreenComponent(Picture().Pixel(10, 10)), 0);  // nothing painted
    EXPECT_TRUE(album->CanPainToMainForm);
    EXPECT_TRUE(album->CanShowParams);
}

TEST_F(AlbumTest, EmptyTabAndUnreadableBackgroundLeaveThePicture)
{
    EmptyFolder(TAlbum::TabFolder(3));
    {
        ScopedShowHook hook([&](QDialog& d) {
            // Changing the tab lists its folder anew, and this one has just been emptied.
            album->BCC->setCurrentIndex(3);
            EXPECT_EQ(album->Back->Model()->rowCount(), 0);
            album->Button1->click();
            EXPECT_TRUE(d.isVisible());  // "Выбрать" does nothing
        });
        EXPECT_EQ(album->Execute(), QDialog::Rejected);
    }
    // The album is one window kept for the form, so its tab has to be set back before the second
    // half uses the first folder.
    album->BCC->setCurrentIndex(0);

    // With the good background gone, bad.jpg is the only row and therefore the one the click
    // takes.
    EmptyFolder(nature);
    QFile bad(nature + QStringLiteral("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture here");
    bad.close();
    qvtest::ScriptedDialogs dialogs;
    // The answer is queued before Execute, since the message appears while the window is still
    // running.
    dialogs.Message(mrOk);
    {
        ScopedShowHook hook([&](QDialog&) { album->Button1->click(); });
        album->Execute();
    }
    EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("bad.jpg")));
    EXPECT_EQ(GreenComponent(Picture().Pixel(10, 10)), 0);
    EXPECT_EQ(Picture().Width(), 320);
}

// ---- clip art and textures ------------------------------------------------------------

class SelectImageTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::PrepareProgramRun(); }
    // Writes the value that LoadClipArtSettingsFromRegistry reads. A failed ASSERT returns from
    // this helper only, and the calling test goes on.
    static void StoreGroup(int value)
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteInteger(QStringLiteral("FormSelectImage_ClipArtCategory"), value);
    }
};

TEST_F(SelectImageTest, StoredGroupIsRestoredAndClamped)
{
    // With 14 groups the valid indexes are 0..13: 20 is pulled down to 13, -1 up to 0, and 6
    // stays.
    const struct {
        int stored;
        int group;
    } cases[] = {{20, 13}, {-1, 0}, {6, 6}};
    for (const auto& c : cases) {
        StoreGroup(c.stored);
        // A new window for each case, so no group carries over from the one before.
        TFormSelectImage dlg;
        dlg.LoadClipArtSettingsFromRegistry();
        EXPECT_EQ(dlg.ClipartGroupsBox->currentIndex(), c.group) << c.stored;
        EXPECT_EQ(dlg.ClipartGroupsBox->count(), 14);
    }
    TFormSelectImage dlg;
    dlg.ClipartGroupsBox->setCurrentIndex(13);
    EXPECT_EQ(dlg.ClipartGroupsBox->currentText(), QStringLiteral("Разное"));
}

TEST_F(SelectImageTest, AllListsEveryGroupAnimalsFirst)
{
    TFormSelectImage dlg;
    dlg.ClipartGroupsBox->setCurrentIndex(1);
    const int animals = dlg.ClipartList->Model()->rowCount();
    ASSERT_GT(animals, 0);
    dlg.ClipartGroupsBox->setCurrentIndex(0);
    const int all = dlg.ClipartList->Model()->rowCount();
    int sum = 0;
    // Starts at 1 because group 0 is the union of the others; the sum of the groups must equal its
    // row count.
    for (int g = 1; g < TFormSelectImage::kGroupCount; ++g) {
        const QStringList files = TFormSelectImage::GroupPictures(g);
        EXPECT_FALSE(files.isEmpty()) << g;
        sum += int(files.size());
    }
    EXPECT_EQ(all, sum);
    EXPECT_TRUE(dlg.ClipartList->Model()->Item(0).FileName.contains(QStringLiteral("/Images/Clipart/Animals/")));
    EXPECT_EQ(dlg.ClipartList->SelectedRow(), 0);
}

TEST_F(SelectImageTest, AddWithoutSelectionGivesAnEmptyNameAndDoubleClickPicks)
{
    TFormSelectImage dlg;
    dlg.ClipartGroupsBox->setCurrentIndex(7);
    ASSERT_GT(dlg.ClipartList->Model()->rowCount(), 0);
    {
        ScopedShowHook hook([&](QDialog&) {
            // Filling the list selects its first row, so the selection has to be cleared by hand
            // to reach this case. The window still returns Accepted, so a caller must check
            // FileName for empty as well.
            dlg.ClipartList->clearSelection();
            dlg.ButtonApply->click();
        });
        EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
    }
    EXPECT_TRUE(dlg.FileName.isEmpty());

    const QString first = dlg.ClipartList->Model()->Item(0).FileName;
    {
        ScopedShowHook hook([&](QDialog&) { Q_EMIT dlg.ClipartList->FileActivated(first); });
        EXPECT_EQ(dlg.Execute(), QDialog::Accepted);
    }
    EXPECT_EQ(dlg.FileName, first);
    EXPECT_TRUE(QFileInfo(first).isFile());
}

TEST_F(SelectImageTest, TexturesShowNoGroupsAndListTheTextureFolder)
{
    TFormSelectImage dlg;
    dlg.ChangeOpenDlgType(odtTexture);
    // Listed as the stored group's reading lists it, before the window shows.
    dlg.ClipartGroupsBoxChange();
    dlg.show();
    // A child of a hidden window is never visible, so these two checks mean something only after
    // show().
    EXPECT_FALSE(dlg.ClipartGroupsBox->isVisible());
    EXPECT_FALSE(dlg.LBLCategory->isVisible());
    ASSERT_GT(dlg.ClipartList->Model()->rowCount(), 0);
    bool paper = false;
    for (int i = 0; i < dlg.ClipartList->Model()->rowCount(); ++i)
        paper |= dlg.ClipartList->Model()->Item(i).FileName.endsWith(QStringLiteral("/Textures/01.jpg"));
    EXPECT_TRUE(paper);
    dlg.hide();
}

TEST_F(SelectImageTest, HintIsTheCaptionUnderTheMouse)
{
    TFormSelectImage dlg;
    dlg.ClipartGroupsBox->setCurrentIndex(1);
    ASSERT_GT(dlg.ClipartList->Model()->rowCount(), 0);
    Q_EMIT dlg.ClipartList->entered(dlg.ClipartList->Model()->index(0));
    EXPECT_EQ(dlg.ClipartList->toolTip(), dlg.ClipartList->Model()->Item(0).Caption);
    // Makes sure there was a hint to clear; otherwise the last check would pass on an empty
    // caption.
    EXPECT_FALSE(dlg.ClipartList->toolTip().isEmpty());
    Q_EMIT dlg.ClipartList->viewportEntered();
    EXPECT_TRUE(dlg.ClipartList->toolTip().isEmpty());
}
