#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "platform/dialogs/ExecDialog.h"
#include "compositions/compos3d/Compos3dPanels.h"
#include "compositions/decor/DecorPanels.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

class Compos3dPanelsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun({"/Data/Pers/", "/Data/Special/", "/Masks/", "/Data/Cards/"});
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        p = TCompos3dPanels::Of(form.get());
        ASSERT_TRUE(p);
    }

    void OpenPhoto(int w = 160, int h = 120, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 2 + seed), uint8_t(30 + y * 2), uint8_t((x * y + seed) % 200));
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    void Trigger(const char* item)
    {
        QAction* a = form->Command(QString::fromLatin1(item));
        ASSERT_TRUE(a) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }

    // The user's folder lasts for the test program: a damaged file is
    // removed at the end, so the next test gets the program's copy again.
    void Damage(const QString& file)
    {
        damaged.push_back(file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    }

    static double MeanLuma(const TBitmap32& b, int y0, int y1)
    {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const TColor32 c = b.Pixel(x, y);
                s += RedComponent(c) + GreenComponent(c) + BlueComponent(c);
            }
        return s / (3.0 * b.Width() * (y1 - y0));
    }

    // A click on the box when it is not as wanted (its rules run as for the user).
    static void Check(QCheckBox* box, bool on)
    {
        if (box->isChecked() != on)
            box->click();
    }

    int Steps() const { return form->HList->count(); }
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    void TearDown() override
    {
        qvtest::MainFormFixture::TearDown();
        for (const QString& file : damaged)
            QFile::remove(file);
    }

    TCompos3dPanels* p = nullptr;
    QTemporaryDir dir;
    std::vector<QString> damaged;
};

}  // namespace

// The start-up fills the eight presets and puts the gradient list on 10;
// the boxes keep the glow apart from the rounded corners and the shadow.
TEST_F(Compos3dPanelsTest, PresetsAndBoxRules)
{
    EXPECT_EQ(p->Compos3D->count(), 8);
    EXPECT_FALSE(p->Compos3D->item(3)->icon().isNull());
    EXPECT_EQ(p->Grad3D->count(), 24);
    EXPECT_EQ(p->Grad3D->currentIndex(), 10);
    EXPECT_EQ(p->Grad3d1->Color(), QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(p->Grad3d2->Color(), QColor(0xFA, 0xFC, 0xE9));
    OpenPhoto();
    Trigger("N3D1");
    ASSERT_TRUE(p->PersPanel->isVisible());
    EXPECT_EQ(form->BlockText, CAPTION_SM_3D);
    EXPECT_TRUE(p->CompSK->isChecked());
    EXPECT_FALSE(p->ChooseBack->isEnabled());
    EXPECT_FALSE(p->Grad3D->isEnabled());
    p->PRound->click();
    EXPECT_FALSE(p->SvechP->isEnabled());
    p->ShadP->click();
    p->PRound->click();
    EXPECT_FALSE(p->SvechP->isEnabled());  // the shadow still holds it
    p->ShadP->click();
    EXPECT_TRUE(p->SvechP->isEnabled());
    p->SvechP->click();
    EXPECT_FALSE(p->PRound->isEnabled());
    EXPECT_FALSE(p->ShadP->isEnabled());
    p->CompGK->click();
    EXPECT_TRUE(p->Grad3D->isEnabled());
    EXPECT_FALSE(p->Comp3DColor->isEnabled());
    p->Button39->click();
    EXPECT_FALSE(form->BlockProcess());

    // an unreadable thumbnail shows its file name in its place
    Damage(GetUserDataPath(QStringLiteral("Data/Pers/6.jpg")));
    p->FillPresets();
    EXPECT_EQ(p->Compos3D->item(6)->text(), QStringLiteral("6.jpg"));
    EXPECT_EQ(p->Compos3D->count(), 8);
}

// Preset 5 with the glow on a gradient: the preview grows the picture by
// 30 % of its width, Cancel puts it back, OK commits one step.
TEST_F(Compos3dPanelsTest, CompositionPreviewsCancelsAndCommitsOneStep)
{
    OpenPhoto(200, 100);
    const TBitmap32 original = Picture();
    const int before = Steps();
    Trigger("N3D1");
    p->Compos3D->setCurrentRow(5);
    p->SvechP->click();
    p->CompGK->click();
    p->Grad3D->setCurrentIndex(3);
    p->Button37->click();
    EXPECT_EQ(Picture().Width(), 260);
    EXPECT_EQ(Picture().Height(), 160);
    p->Button39->click();
    EXPECT_TRUE(Picture() == original);
    EXPECT_EQ(Steps(), before);

    Trigger("N3D1");
    EXPECT_TRUE(p->CompSK->isChecked());  // the opener goes back to the plain colour
    p->CompGK->click();
    p->Button37->click();
    const TBitmap32 previewed = Picture();
    p->Button38->click();
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep(), CAPTION_SM_3D);
    EXPECT_TRUE(Picture() == previewed);
    EXPECT_FALSE(p->PersPanel->isVisible());
    EXPECT_FALSE(form->BlockProcess());
}

// The reflection is 1.6 times as tall; a faint and a strong reflection
// differ visibly under the photo.
TEST_F(Compos3dPanelsTest, ReflectionHeightAndOpacity)
{
    auto reflect = [this](int opacity) {
        OpenPhoto(200, 150, 9);
        Trigger("N217");
        EXPECT_TRUE(p->DmReflex->isVisible());
        p->RefOpas->SetPosition(opacity);
        p->Button23->click();
        EXPECT_EQ(LastStep(), CAPTION_SM_REFLECT);
        EXPECT_FALSE(form->BlockProcess());
        return Picture();
    };
    const TBitmap32 faint = reflect(30);
    const TBitmap32 strong = reflect(190);
    EXPECT_EQ(faint.Width(), 200);
    EXPECT_EQ(faint.Height(), 240);
    EXPECT_GT(std::abs(MeanLuma(faint, 150, 200) - MeanLuma(strong, 150, 200)), 10.0);
}

// An unreadable mask is reported and the picture stays as it was.
TEST_F(Compos3dPanelsTest, UnreadableMaskIsReportedAndThePictureKept)
{
    Damage(GetUserDataPath(QStringLiteral("Data/Special/MaskRef01.jpg")));
    OpenPhoto();
    const TBitmap32 original = Picture();
    const int before = Steps();
    Trigger("N217");
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    p->Button23->click();
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("MaskRef01.jpg")));
    EXPECT_EQ(Steps(), before);
    EXPECT_TRUE(Picture() == original);
    EXPECT_FALSE(form->BlockProcess());
    // a replayed step fails with the reason, no question asked
    QString error;
    EXPECT_FALSE(form->RunMacroOperation(5, {QStringLiteral("100")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("MaskRef01.jpg")));
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(Picture() == original);
    EXPECT_FALSE(form->BlockProcess());
}

// Both operations recorded on one photo replay on a photo of another size
// to the pixels the same steps give there by hand; the catalogue picture is
// stored by its file name.
TEST_F(Compos3dPanelsTest, RecordedStepsReplayOnAnotherPhoto)
{
    const QString back = TAlbum::TabFolder(0) + QStringLiteral("01.jpg");
    ASSERT_TRUE(QFile::exists(back));
    auto byHand = [&] {
        Trigger("N3D1");
        p->Compos3D->setCurrentRow(2);
        Check(p->SvechP, false);
        Check(p->PRound, true);
        Check(p->ShadP, true);
        p->CompReady->click();
        Album(form.get())->BackName->setText(back);
        p->Button38->click();
        Trigger("N217");
        p->RefOpas->SetPosition(90);
        p->RefColor->SetColor(QColor(20, 40, 60));
        p->Button23->click();
    };
    OpenPhoto(160, 120, 1);
    form->StartMacroRecording();
    byHand();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(0)->ID, 39);
    EXPECT_EQ(macros->Operation(1)->ID, 5);
    EXPECT_TRUE(p->CommittedComposition.contains(QStringLiteral("01.jpg")));
    EXPECT_FALSE(p->CommittedComposition.contains(TAlbum::TabFolder(0)));

    OpenPhoto(90, 130, 2);
    byHand();
    const TBitmap32 expected = Picture();

    p->Compos3D->setCurrentRow(0);
    Check(p->ShadP, false);
    p->RefOpas->SetPosition(150);
    OpenPhoto(90, 130, 2);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_TRUE(Picture() == expected);
    EXPECT_FALSE(p->PersPanel->isVisible());
    EXPECT_FALSE(p->DmReflex->isVisible());
}

// A step with too few pieces takes the table's defaults: preset 0, rounded
// corners, white.
TEST_F(Compos3dPanelsTest, ShortStepTakesTheDefaults)
{
    OpenPhoto(120, 90, 4);
    QString error;
    ASSERT_TRUE(form->RunMacroOperation(39, {QStringLiteral("x")}, &error)) << error.toStdString();
    EXPECT_EQ(LastStep(), CAPTION_SM_3D);
    EXPECT_EQ(p->Compos3D->currentRow(), 0);
    EXPECT_TRUE(p->PRound->isChecked());
    EXPECT_EQ(Picture().Pixel(0, 0), clWhite32);
    ASSERT_TRUE(form->RunMacroOperation(5, {}, &error)) << error.toStdString();
    EXPECT_EQ(p->RefOpas->Position(), 150);
    EXPECT_EQ(Picture().Height(), 144);
}

// A picture too large for the reflection is shrunk in 0.99 steps before the
// preview, and OK commits that smaller picture.
TEST_F(Compos3dPanelsTest, LargePictureIsShrunkFirst)
{
    OpenPhoto(4000, 4000, 5);
    Trigger("N217");
    p->Button23->click();
    EXPECT_EQ(LastStep(), CAPTION_SM_REFLECT);
    const int w = Picture().Width();
    EXPECT_LT(w, 4000);
    EXPECT_GE(w, 3900);
    EXPECT_LE(double(w) * (Picture().Height() / 1.6), 25000000.0 / 1.6 + 20000);
    EXPECT_EQ(Picture().Height(), int(std::nearbyint(w * 1.6)));
}

// "Выбрать готовый фон" only records the catalogue's choice: the picture is
// not painted, and the composition then stands on that background.
TEST_F(Compos3dPanelsTest, CatalogueChoiceOnlyRecordsTheFile)
{
    OpenPhoto(160, 120, 6);
    const TBitmap32 original = Picture();
    Trigger("N3D1");
    EXPECT_TRUE(Album(form.get())->BackName->text().isEmpty());
    p->CompReady->click();
    ASSERT_TRUE(p->ChooseBack->isEnabled());
    SetModalShowHook([](QDialog& d) {
        auto* album = qobject_cast<TAlbum*>(&d);
        ASSERT_TRUE(album);
        EXPECT_FALSE(album->CanPainToMainForm);
        album->ChooseClick();
    });
    p->ChooseBack->click();
    SetModalShowHook(nullptr);
    const QString chosen = Album(form.get())->BackName->text();
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_TRUE(Picture() == original);
    p->Button37->click();
    TBitmap32 back;
    QString error;
    ASSERT_TRUE(LoadBackgroundPicture(chosen, back, &error));
    TBitmap32 page(160, 120);
    FitBackground(back, page, TBackgroundPlacement{});
    EXPECT_EQ(Picture().Pixel(159, 119), page.Pixel(159, 119));  // a corner the warped photo leaves
    p->Button39->click();
    EXPECT_TRUE(Picture() == original);
}
