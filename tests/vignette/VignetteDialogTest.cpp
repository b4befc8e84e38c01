// The vignette command: previews, Apply as one step, stored settings, the
// preview folder, saving to a file, recording and replay.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "automation/MacrosManager.h"
#include "corrections/vignette/FitImage.h"
#include "corrections/vignette/TFormVignette.h"
#include "corrections/vignette/VignetteOps.h"
#include "document/history/InstanceList.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/TrackBar.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// Drives the vignette dialog through the main form's own menu command and checks what it leaves
// behind: the picture, the history list, the registry, scratch folders, a saved file and a macro.
// SetUp opens a 120 x 80 photo and keeps a copy in original as the reference for "unchanged". Run
// installs a test's lambda as the show hook and triggers the command; the lambda plays the user
// and its return value stands for the dialog's result. Expected recomputes the effect with
// GenerateVignette. The hook and PreviewScreen outlive a single test, so TearDown resets both.
class VignetteDialogTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        // Larger than the 120 x 80 photo, so the dialog previews from the form's own picture.
        // Tests that want the shrunk preview file set 64 x 48 instead.
        TFormVignette::PreviewScreen = QSize(400, 300);
        TIEBitmap bmp(120, 80);
        // Red runs from 60 to 179, green from 100 to 179 and blue from 200 down to 81, so nothing
        // wraps in a byte and a shifted or mirrored picture compares unequal.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                bmp.SetPixel(x, y, uint8_t(60 + x), uint8_t(100 + y), uint8_t(200 - x));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        // Copied from the form after loading, not from bmp, so later comparisons start from the
        // pixels the form really holds.
        original = Picture();
    }
    void TearDown() override
    {
        // Needed for tests that set the hook without Run: their lambda captures locals by
        // reference, which are gone by now.
        VignetteDialogShowHook() = nullptr;
        TFormVignette::PreviewScreen = QSize();
        qvtest::MainFormFixture::TearDown();
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    // The lambda captures the caller's locals by reference, so the hook is cleared as soon as the
    // command returns.
    void Run(const std::function<int(TFormVignette&)>& user)
    {
        VignetteDialogShowHook() = user;
        form->Command(QStringLiteral("VignetteMI"))->trigger();
        VignetteDialogShowHook() = nullptr;
    }
    // Keeps the event loop running so the preview timer can fire, and gives up after 3 seconds.
    // Callers note PreviewRuns before acting and pass that count plus one.
    static bool WaitRun(TFormVignette& d, int runs)
    {
        return QTest::qWaitFor([&] { return d.PreviewRuns >= runs; }, 3000);
    }
    // Both arguments end up as copies: GenerateVignette changes the bitmap in place, and reading
    // the settings can write clamped numbers back into them.
    TBitmap32 Expected(const TBitmap32& photo, TVignetteSettings s)
    {
        TBitmap32 out = photo;
        GenerateVignette(out, s, LoadVignetteMask(qvtest::BuiltProgramDir(), s.GetMaskFormNum()));
        return out;
    }

    QTemporaryDir dir;
    TBitmap32 original;
};

TEST_F(VignetteDialogTest, PreviewsEveryMaskAndApplyCommitsOneStep)
{
    // Rows count from 0, so the old count is also the row of the step that Apply adds.
    const int steps = form->HList->count();
    TVignetteSettings chosen;
    Run([&](TFormVignette& d) {
        EXPECT_EQ(d.PreviewImgFileName, QStringLiteral("MainForm"));
        EXPECT_EQ(d.PreviewRuns, 1);  // the first preview on opening
        TBitmap32 last = d.Img->Bitmap();
        EXPECT_NE(last, original);
        // Each click picks another mask than the one before, so each preview must differ from the
        // last. The loop ends on mask 5, which the registry check and the second opening below
        // rely on.
        for (int i = 1; i < 6; ++i) {
            const int runs = d.PreviewRuns;
            d.ButtonVignette[size_t(i)]->click();
            EXPECT_TRUE(d.TimerVignette->isActive());
            EXPECT_EQ(d.PreviewRuns, runs);  // not before the delay
            EXPECT_TRUE(WaitRun(d, runs + 1)) << i;
            EXPECT_EQ(d.Settings.FMaskFormNum, i);
            EXPECT_NE(d.Img->Bitmap(), last) << i;
            last = d.Img->Bitmap();
        }
        // The toggle shows the photo without the effect, then brings it back.
        EXPECT_EQ(d.GetClearMode(), TClearMode::clmodeClear);
        d.DeselectBtn->click();
        EXPECT_EQ(d.Img->Bitmap(), original);
        EXPECT_EQ(d.DeselectBtn->text(), QStringLiteral("Посмотреть эффект"));
        const int runs = d.PreviewRuns;
        d.DeselectBtn->click();
        EXPECT_TRUE(WaitRun(d, runs + 1));
        EXPECT_EQ(d.Img->Bitmap(), last);
        // The bars' positions are not the settings' numbers: 70 must give Transp 30 and 10 must
        // give Depth 110. The settings change at once, without a wait for the preview timer.
        d.TrackBarTransp->SetPosition(70);  // Transp 30
        d.TrackBarDepth->SetPosition(10);   // Depth 110
        EXPECT_EQ(d.Settings.FTransp, 30);
        EXPECT_EQ(d.Settings.FDepth, 110);
        EXPECT_EQ(Picture(), original);  // previews never touch the photo
        // Copied for use after the dialog has closed. OK is clicked without waiting for a new
        // preview, so Apply has to work from the settings and not from the last preview shown.
        chosen = d.Settings;
        d.ButtonOK->click();
        return d.result();
    });
    EXPECT_EQ(Picture(), Expected(original, chosen));
    ASSERT_EQ(form->HList->count(), steps + 1);
    EXPECT_EQ(form->HList->item(steps)->text(), QStringLiteral("Виньетирование"));
    EXPECT_FALSE(form->BlockProcess());

    // The settings are stored and come back at the next opening.
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormVignetteTransp")), 30);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormVignetteMaskFormNum")), 5);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("FormVignetteFirstOpen")));
    Run([&](TFormVignette& d) {
        EXPECT_EQ(d.Settings.FTransp, 30);
        EXPECT_EQ(d.Settings.FDepth, 110);
        EXPECT_EQ(d.TrackBarTransp->Position(), 70);
        EXPECT_TRUE(d.ButtonVignette[5]->isChecked());
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(form->HList->count(), steps + 1);
}

TEST_F(VignetteDialogTest, StoredValuesOutOfRangeClampWhenRead)
{
    {
        // Scoped so that this registry object is gone before the command reads the values.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteBool(QStringLiteral("FormVignetteFirstOpen"), true);
        reg.WriteInteger(QStringLiteral("FormVignetteMaskFormNum"), 9);
        reg.WriteInteger(QStringLiteral("FormVignetteTransp"), 400);
        reg.WriteInteger(QStringLiteral("FormVignetteDepth"), -2);
    }
    Run([&](TFormVignette& d) {
        // The two disagree on purpose: button 0 stays checked because 9 matches none, while the
        // first preview run reads the number and clamps it to 5. In the same way 400 becomes 100
        // and -2 becomes 5.
        EXPECT_TRUE(d.ButtonVignette[0]->isChecked());  // no radio button for 9
        EXPECT_EQ(d.Settings.FMaskFormNum, 5);           // read by the first run
        EXPECT_EQ(d.Settings.FTransp, 100);
        EXPECT_EQ(d.Settings.FDepth, 5);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Picture(), original);
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    // The settings are stored after a cancel too, so the clamped 5 has replaced the 9.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormVignetteMaskFormNum")), 5);
}

TEST_F(VignetteDialogTest, LargePhotoPreviewsFromAShrunkFileInItsOwnFolder)
{
    TFormVignette::PreviewScreen = QSize(64, 48);
    QString folder;
    Run([&](TFormVignette& d) {
        folder = d.GetVignetteFolder();
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/Temp/Images/") + QString::number(CurrentInstanceId()) + "/"));
        EXPECT_EQ(d.PreviewImgFileName, folder + QStringLiteral("0.bmp"));
        EXPECT_TRUE(QFileInfo::exists(d.PreviewImgFileName));
        // The preview file took number 0, so the next free name is 1.
        EXPECT_EQ(d.GetNewFileName(), folder + QStringLiteral("1.bmp"));
        EXPECT_LE(d.Img->Bitmap().Width(), 64);
        return int(QDialog::Rejected);
    });
    // The scratch folder goes when the dialog closes, even after a cancel.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(VignetteDialogTest, FailedOpeningSaysSoAndReleasesThePicture)
{
    // The preview file cannot be written: a plain file where the folder goes.
    TFormVignette::PreviewScreen = QSize(64, 48);
    const QString images = GetUserDataPath(QStringLiteral("\\Temp\\Images\\"));
    QFile blocker(images + QString::number(CurrentInstanceId()));
    // An earlier run may have left a real folder under this name, and then the blocking file could
    // not be created.
    QDir(blocker.fileName()).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    int shown = 0;
    // Only counts: the hook must not be reached when the opening fails.
    Run([&](TFormVignette&) { return ++shown, int(QDialog::Accepted); });
    // The blocker lies outside the fixture's temporary folder, so nothing else removes it, and it
    // would stop later dialogs from making their folder.
    blocker.remove();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dialogs.LastText(),
              QStringLiteral("Не удалось запустить виньетирование. Возможно фотография фотография слишком большая."));
    EXPECT_EQ(Picture(), original);
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(VignetteDialogTest, DeadCopiesScratchFoldersGoBeforeTheirEntry)
{
    const QString images = GetUserDataPath(QStringLiteral("\\Temp\\Images\\"));
    const QString backups = GetUserDataPath(QStringLiteral("\\Temp\\BackUpFiles\\"));
    const int dead = 2147480000;  // no process has this id
    ASSERT_FALSE(IsInstanceAlive(dead));
    // Reached only through the links made below. A cleanup that followed them would delete
    // keep.txt.
    QTemporaryDir outside;
    QFile keep(outside.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    for (const QString& parent : {images, backups}) {
        ASSERT_TRUE(QDir().mkpath(parent + QString::number(dead) + "/sub"));
        ASSERT_TRUE(QFile::link(outside.path(), parent + QString::number(dead) + "/sub/link"));
    }
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(InstanceListKey(), true));
        reg.WriteInteger(QStringLiteral("Handle77"), dead);
    }
    // Opening the dialog is enough to trigger the cleanup; the user cancels and applies nothing.
    Run([&](TFormVignette&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(QFileInfo::exists(images + QString::number(dead)));
    EXPECT_FALSE(QFileInfo::exists(backups + QString::number(dead)));
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));  // links are never followed
    EXPECT_NE(FindDeadInstanceHandle(true), dead);
}

TEST_F(VignetteDialogTest, SaveWritesTheFullSizeEffectAndLeavesThePhoto)
{
    // Given without an extension; the file is expected as out.png. PNG is lossless, so the saved
    // pixels can be compared exactly.
    const QString target = dir.filePath(QStringLiteral("out"));
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(target);
    TVignetteSettings used;
    Run([&](TFormVignette& d) {
        const TBitmap32 preview = d.Img->Bitmap();
        d.ButtonSave->click();
        EXPECT_EQ(d.Img->Bitmap(), preview);
        used = d.Settings;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Picture(), original);
    TBitmap32 saved;
    QString error;
    LoadPictureToBitmap32(&saved, target + QStringLiteral(".png"), 0, 0, false, false, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(saved, Expected(original, used));
}

TEST_F(VignetteDialogTest, RecordedStepReplaysToTheSamePixelsWithoutTheDialog)
{
    form->StartMacroRecording();
    Run([&](TFormVignette& d) {
        d.ButtonVignette[2]->click();
        d.CheckBoxBlurUse->click();
        d.TrackBarBlur->SetPosition(60);
        d.TrackBarTransp->SetPosition(80);
        d.ButtonOK->click();
        return d.result();
    });
    // A copy is needed because Picture() returns a reference, and the picture changes again below.
    const TBitmap32 committed = Picture();
    EXPECT_NE(committed, original);
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 46);
    macros->Name = QStringLiteral("Виньетка");

    // Row 0 is the state before the vignette, so the replay starts from the same pixels as the
    // recorded step.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(Picture(), original);
    int shown = 0;
    // Set directly because the replay does not go through the menu command. The counter must stay
    // at 0.
    VignetteDialogShowHook() = [&](TFormVignette&) { return ++shown, int(QDialog::Rejected); };
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), committed);
    EXPECT_EQ(shown, 0);
}

// The smallest possible photo must pass through opening, preview and Apply without changing size.
TEST_F(VignetteDialogTest, OnePixelPhoto)
{
    TIEBitmap bmp(1, 1);
    bmp.SetPixel(0, 0, 10, 200, 30);
    const QString path = dir.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    Run([&](TFormVignette& d) {
        d.ButtonOK->click();
        return d.result();
    });
    EXPECT_EQ(Picture().Width(), 1);
    EXPECT_EQ(Picture().Height(), 1);
}

}  // namespace
