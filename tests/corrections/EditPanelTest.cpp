#include <gtest/gtest.h>

#include <QScreen>
#include <QToolButton>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "automation/MacrosManager.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

class EditPanelTest : public qvtest::MainFormFixture {
protected:
    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9 + shade), shade, uint8_t(y * 3 + x));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    QString LastLine() const { return form->HList->item(form->HList->count() - 1)->text(); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(EditPanelTest, BrightnessPreviewsAfterItsTimerAndCommitsOneUndoStep)
{
    OpenPicture(30, 20, 60);
    const TBitmap32 original = Picture();
    form->N73Click();
    ASSERT_TRUE(form->EditPanel->isVisible());
    EXPECT_EQ(form->BlockText, CAPTION_SM_CONTRAST);
    form->EBrid->SetPosition(40);
    form->EContrast->SetPosition(-30);
    EXPECT_EQ(Picture(), original);  // nothing before the timer fires
    TBitmap32 expected = original;
    ApplyBrightnessContrast(expected, {40, -30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Picture() == expected; }, 2000));

    form->Button11Click();
    EXPECT_FALSE(form->EditPanel->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_EQ(form->EBrid->Position(), 0);
    EXPECT_EQ(LastLine(), QStringLiteral("Яркость и контрастность"));
    form->N2_UndoMClick();
    EXPECT_EQ(Picture(), original);
    form->N2_RedoMClick();
    EXPECT_EQ(Picture(), expected);
}

TEST_F(EditPanelTest, CancelRestoresTheBaseCopyBitForBit)
{
    OpenPicture(25, 15, 120);
    const TBitmap32 original = Picture();
    const int lines = form->HList->count();
    struct Page {
        void (TMainForm::*open)();
        TSlimTrackBar* TMainForm::*slider;
        int value;
        void (TMainForm::*preview)();
    };
    for (const Page& p : {Page{&TMainForm::N85Click, &TMainForm::ERed, 33, &TMainForm::ERedMouseUp2},
                          Page{&TMainForm::N86Click, &TMainForm::ESat, -90, &TMainForm::EHueMouseUp2},
                          Page{&TMainForm::N96Click, &TMainForm::ALV, 17, &TMainForm::ALVMouseUp2}}) {
        (form.get()->*p.open)();
        (form.get()->*p.slider)->SetPosition(p.value);
        (form.get()->*p.preview)();
        ASSERT_NE(Picture(), original);
        form->Button12Click();
        EXPECT_EQ(Picture(), original);
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_EQ((form.get()->*p.slider)->Position(), 0);
    }
    EXPECT_EQ(form->HList->count(), lines);
}

TEST_F(EditPanelTest, AnotherPanelAsksTheHolderQuestionFirst)
{
    OpenPicture(20, 20, 30);
    const TBitmap32 original = Picture();
    form->N73Click();
    form->EBrid->SetPosition(80);
    form->EBridMouseUp2();
    const TBitmap32 preview = Picture();

    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDCANCEL).Message(IDNO).Message(IDYES);
    form->N85Click();  // Cancel: both stay as they were
    EXPECT_EQ(dialogs.LastText(), MSG_EDIT_NOT_OVER);
    EXPECT_EQ(form->BlockText, CAPTION_SM_CONTRAST);
    EXPECT_EQ(form->EBrid->Position(), 80);
    EXPECT_EQ(Picture(), preview);

    form->N85Click();  // No: the brightness edit is dropped, balance opens
    EXPECT_EQ(Picture(), original);
    EXPECT_TRUE(form->BlockProcess());
    EXPECT_EQ(form->BlockText, CAPTION_SM_BALANCE);
    form->ERed->SetPosition(-40);
    form->ERedMouseUp2();

    form->N86Click();  // Yes: the balance is committed under its caption
    EXPECT_EQ(LastLine(), QStringLiteral("Цветовой баланc"));
    EXPECT_EQ(form->BlockText, CAPTION_SM_HUE);
    form->Button12Click();
    EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(EditPanelTest, FreeRotationWithAutomaticCropGivesTheInnerRectangle)
{
    OpenPicture(400, 300, 90);
    form->N96Click();
    form->CheckBoxAuroCropRotate->setChecked(true);
    form->Angle->setText(QStringLiteral("250"));  // limited to the slider's range
    EXPECT_EQ(form->Angle->text(), QStringLiteral("180"));
    EXPECT_EQ(form->ALV->Position(), 180);
    form->Angle->setText(QStringLiteral("10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Picture().Width() == 306; }, 3000));
    EXPECT_EQ(Picture().Height(), 251);
    form->Button11Click();
    EXPECT_EQ(LastLine(), QStringLiteral("Поворот"));
    form->CheckBoxAuroCropRotate->setChecked(false);
}

TEST_F(EditPanelTest, LargePictureTurnsOnAScreenSizedCopyAndOkTurnsTheWholePicture)
{
    const QSize screen = form->screen()->geometry().size();
    OpenPicture(screen.width() * 2 + 10, screen.height() * 2 + 10, 70);
    const TBitmap32 original = Picture();
    const double scaleBefore = form->ImgView->Scale();
    form->N96Click();
    form->CheckBoxAuroCropRotate->setChecked(true);
    form->ALV->SetPosition(10);
    form->ALVMouseUp2();
    EXPECT_LE(Picture().Width(), screen.width());  // the preview is screen-sized

    form->Button11Click();
    TBitmap32 expected = original;
    const QSize size(expected.Width(), expected.Height());
    RotateByAngle(expected, 10, form->GetImageInterpolateCheck());
    AutoCrop(expected, size, -10);
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(LastLine(), QStringLiteral("Поворот"));
    if (!form->FitButton->isChecked()) {
        EXPECT_DOUBLE_EQ(form->ImgView->Scale(), scaleBefore);
    }
    form->CheckBoxAuroCropRotate->setChecked(false);
}

TEST_F(EditPanelTest, LargePictureTonesPreviewSmallAndCommitAtFullSize)
{
    const QSize screen = form->screen()->geometry().size();
    OpenPicture(screen.width() * 2 + 10, screen.height() * 2 + 10, 50);
    const TBitmap32 original = Picture();
    form->N73Click();
    form->EBrid->SetPosition(40);
    form->EContrast->SetPosition(-20);
    form->EBridMouseUp2();
    EXPECT_LE(Picture().Width(), screen.width());
    form->Button11Click();
    TBitmap32 expected = original;
    ApplyBrightnessContrast(expected, TBrightnessContrastParams{40, -20});
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(LastLine(), QStringLiteral("Яркость и контрастность"));
}

TEST_F(EditPanelTest, FixedTurnsAndMirrorsAreExactSteps)
{
    OpenPicture(11, 6, 50);
    const TBitmap32 original = Picture();
    for (int i = 0; i < 4; ++i)
        form->N903Click();
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(LastLine(), QStringLiteral("Заданный поворот"));
    form->N904Click();
    EXPECT_EQ(Picture().Width(), 6);
    EXPECT_EQ(Picture().Pixel(0, 0), original.Pixel(10, 0));
    form->N2_UndoMClick();
    form->N98Click();
    EXPECT_EQ(Picture().Pixel(0, 2), original.Pixel(10, 2));
    form->N99Click();
    EXPECT_EQ(Picture().Pixel(0, 0), original.Pixel(10, 5));
    EXPECT_EQ(LastLine(), QStringLiteral("Отражение"));
}

TEST_F(EditPanelTest, OkCommitsThePreviewOnShowAndRecordsItsValues)
{
    OpenPicture(16, 12, 70);
    form->StartMacroRecording();
    form->N73Click();
    form->EBrid->SetPosition(50);
    form->EBridMouseUp2();
    const TBitmap32 seen = Picture();
    form->EBrid->SetPosition(-90);  // still waiting in the timer when OK comes
    form->Button11Click();
    EXPECT_EQ(Picture(), seen);
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 6);
    EXPECT_EQ(macros->Operation(0)->Parametrs, QStringLiteral("50/|\\0/|\\"));
}

TEST_F(EditPanelTest, RecordedCorrectionsReplayOnAnotherPhotoAsByHand)
{
    auto doAll = [this] {
        form->N73Click();
        form->EBrid->SetPosition(25);
        form->EContrast->SetPosition(60);
        form->EBridMouseUp2();
        form->Button11Click();
        form->N85Click();
        form->ERed->SetPosition(20);
        form->EGreen->SetPosition(-10);
        form->EBlue->SetPosition(5);
        form->ERedMouseUp2();
        form->Button11Click();
        form->N86Click();
        form->EHue->SetPosition(30);
        form->ESat->SetPosition(-70);
        form->ELum->SetPosition(12);
        form->EHueMouseUp2();
        form->Button11Click();
        form->N96Click();
        form->ALV->SetPosition(-23);
        form->ALVMouseUp2();
        form->Button11Click();
        form->N904Click();
        form->N1802Click();
        form->N98Click();
        form->N99Click();
    };
    OpenPicture(24, 18, 40);
    form->StartMacroRecording();
    doAll();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 8);
    macros->Name = QStringLiteral("Правка");
    // Straightening comes from the dialog; a stored step replays by its angle.
    macros->AddOperation(22, QStringLiteral("4,5/|\\"), true);

    OpenPicture(19, 27, 200);
    const TBitmap32 before = Picture();
    doAll();
    TBitmap32 byHand = Picture();
    RotateAndCrop(byHand, -4.5);
    form->HListClick(0);
    ASSERT_EQ(Picture(), before);

    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_EQ(LastLine(), QStringLiteral("Сценарий Правка"));
    EXPECT_FALSE(form->BlockProcess());
}
