/*
 * Drives the correction panel the way a user would, then checks the picture, zoom, history and
 * recorded macro that result. The fixture paints a pattern, saves it as a PNG in a temporary
 * folder and opens it in the main form. Tests open a page from the menu, move sliders, let the
 * preview appear through its timer or by calling the slider's mouse-up handler, and finish with OK
 * or Cancel. Expected pixels mostly come from a copy taken before the edit and run through the
 * functions in corrections/ops, so that copy has to be taken first.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <QToolButton>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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
#include "support/WindowDriver.h"
#include "corrections/TEditPanel.h"

namespace {
template <class Form>
TEditPanel* Panel(const Form& form)
{
    // The fixture holds the form in a smart pointer; &*form gives the plain pointer that Of takes.
    return TEditPanel::Of(&*form);
}
}  // namespace

namespace {

class EditPanelTest : public qvtest::MainFormFixture {
protected:
    // The shade sets both the colours and the file name (60 gives p60.png), so a second picture
    // with the same shade would overwrite the first one's file. A failed ASSERT returns from this
    // helper alone, and the test body runs on.
    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        // Channels wrap past 255: with shade 60, x = 22 gives 22 * 9 + 60 = 258, stored as 2.
        // Neighbours in a row still differ, so a shifted or mirrored picture does not compare
        // equal.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9 + shade), shade, uint8_t(y * 3 + x));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // Hands out the view's own bitmap, not a copy. Tests that need the pixels later store them in
    // a TBitmap32, because the reference follows every preview, commit and undo.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    // The user's ways in: the main menu's item, the panel's OK and Cancel,
    // a line of the history list.
    void Menu(const char* item) { qvtest::ClickMenuItem(*form, QString::fromLatin1(item)); }
    void Ok() { qvtest::Click(Panel(form)->Button11); }
    void Cancel() { qvtest::Click(Panel(form)->Button12); }
    void HistoryLine(int row)
    {
        // visualItemRect answers in viewport coordinates, so the click goes to the viewport and
        // not to the list widget. The row must exist, since item() returns null outside the range.
        QListWidget* list = form->HList;
        qvtest::Click(list->viewport(), list->visualItemRect(list->item(row)).center());
    }
    // Needs a history with at least one line: with an empty list the index would be -1 and item()
    // would return null.
    QString LastLine() const { return form->HList->item(form->HList->count() - 1)->text(); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(EditPanelTest, BrightnessPreviewsAfterItsTimerAndCommitsOneUndoStep)
{
    OpenPicture(30, 20, 60);
    const TBitmap32 original = Picture();
    Menu("N73");
    ASSERT_TRUE(form->EditPanel->isVisible());
    EXPECT_EQ(form->BlockText, CAPTION_SM_CONTRAST);
    // Both sliders move without the event loop running in between, so the timer cannot fire here
    // and the picture must still be the original.
    Panel(form)->EBrid->SetPosition(40);
    Panel(form)->EContrast->SetPosition(-30);
    EXPECT_EQ(Picture(), original);  // nothing before the timer fires
    TBitmap32 expected = original;
    ApplyBrightnessContrast(expected, {40, -30});
    // qWaitFor runs the event loop, which lets the preview timer fire; it gives up after 2000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Picture() == expected; }, 2000));

    Ok();
    EXPECT_FALSE(form->EditPanel->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    // Committing also puts the slider back to 0, ready for the next edit.
    EXPECT_EQ(Panel(form)->EBrid->Position(), 0);
    EXPECT_EQ(LastLine(), QStringLiteral("Яркость и контрастность"));
    // A single undo has to take back both slider changes, which shows that OK stored them as one
    // history step.
    Menu("N2_UndoM");
    EXPECT_EQ(Picture(), original);
    Menu("N2_RedoM");
    EXPECT_EQ(Picture(), expected);
}

// Отмена after a slider moved and its preview showed leaves nothing of it:
// the photo's pixels and size, the zoom it was fitted at (a rotation preview
// is larger and fitted smaller), the zoom shown, the history and the slider.
TEST_F(EditPanelTest, CancelRestoresTheBaseCopyBitForBit)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    OpenPicture(25, 15, 120);  // the view takes its place once it shows a photo
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->ImgView->contentsRect().width() > 300; }, qvtest::kWindowWaitMs));
    const QSize area = form->ImgView->contentsRect().size();
    // One and a half times the view's area forces a fitted zoom below 1: an area 600 wide gets a
    // picture 900 wide, shown at roughly 0.67. The area can be measured only after the first photo
    // has been laid out, hence the two openings.
    OpenPicture(area.width() * 3 / 2, area.height() * 3 / 2, 121);
    const TBitmap32 original = Picture();
    const double zoom = form->ImgView->Scale();
    const QString zoomShown = form->ScaleLabel->text();
    ASSERT_LT(zoom, 1.0);
    const int lines = form->HList->count();
    struct Page {
        const char* open;
        // A pointer to member lets one loop body work on a different slider for each menu page.
        TSlimTrackBar* TEditPanel::*slider;
        int value;
    };
    TEditPanel* panel = Panel(form);
    for (const Page& p : {Page{"N73", &TEditPanel::EBrid, 50}, Page{"N85", &TEditPanel::ERed, 33},
                          Page{"N86", &TEditPanel::ESat, -90}, Page{"N96", &TEditPanel::ALV, 17}}) {
        SCOPED_TRACE(p.open);
        Menu(p.open);
        qvtest::SlideTo(panel->*p.slider, p.value);
        // Checks just that the slider left 0, because the drag goes through the mouse and the
        // exact value does not matter here.
        ASSERT_NE((panel->*p.slider)->Position(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(Picture() == original); }, qvtest::kWindowWaitMs))
            << "the preview never showed";
        Cancel();
        // The size is compared apart from the pixels, so that a rotation preview left behind is
        // reported as a wrong size.
        EXPECT_EQ(QSize(Picture().Width(), Picture().Height()), QSize(original.Width(), original.Height()));
        EXPECT_TRUE(Picture() == original);
        EXPECT_DOUBLE_EQ(form->ImgView->Scale(), zoom);
        EXPECT_EQ(form->ScaleLabel->text(), zoomShown);
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_EQ((panel->*p.slider)->Position(), 0);
    }
    // Four cancelled edits must neither add a history line nor drop one.
    EXPECT_EQ(form->HList->count(), lines);
}

TEST_F(EditPanelTest, AnotherPanelAsksTheHolderQuestionFirst)
{
    OpenPicture(20, 20, 30);
    const TBitmap32 original = Picture();
    Menu("N73");
    Panel(form)->EBrid->SetPosition(80);
    // The mouse-up handler shows the preview at once, without waiting for the timer, so the
    // picture can be copied on the next line.
    Panel(form)->EBridMouseUp2();
    const TBitmap32 preview = Picture();

    qvtest::ScriptedDialogs dialogs;
    // Answers are used up in order, one for each of the three menu clicks below. The check of
    // Pending() at the end proves that each question was really asked.
    dialogs.Message(IDCANCEL).Message(IDNO).Message(IDYES);
    Menu("N85");  // Cancel: both stay as they were
    EXPECT_EQ(dialogs.LastText(), MSG_EDIT_NOT_OVER);
    EXPECT_EQ(form->BlockText, CAPTION_SM_CONTRAST);
    EXPECT_EQ(Panel(form)->EBrid->Position(), 80);
    EXPECT_EQ(Picture(), preview);

    Menu("N85");  // No: the brightness edit is dropped, balance opens
    EXPECT_EQ(Picture(), original);
    EXPECT_TRUE(form->BlockProcess());
    EXPECT_EQ(form->BlockText, CAPTION_SM_BALANCE);
    Panel(form)->ERed->SetPosition(-40);
    Panel(form)->ERedMouseUp2();

    Menu("N86");  // Yes: the balance is committed under its caption
    EXPECT_EQ(LastLine(), QStringLiteral("Цветовой баланc"));
    EXPECT_EQ(form->BlockText, CAPTION_SM_HUE);
    // The hue page is still open after the balance commit; cancelling ends that edit before the
    // test finishes.
    Cancel();
    EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(EditPanelTest, FreeRotationWithAutomaticCropGivesTheInnerRectangle)
{
    OpenPicture(400, 300, 90);
    Menu("N96");
    Panel(form)->CheckBoxAuroCropRotate->setChecked(true);
    // Typed past the slider's range, the angle is limited to it on leaving the box.
    qvtest::TypeKeys(Panel(form)->Angle, QStringLiteral("250"));
    qvtest::PressKey(Panel(form)->Angle, Qt::Key_Tab);
    EXPECT_EQ(Panel(form)->Angle->text(), QStringLiteral("180"));
    EXPECT_EQ(Panel(form)->ALV->Position(), 180);
    qvtest::TypeKeys(Panel(form)->Angle, QStringLiteral("10"));
    // 306 x 251 is the inner rectangle of a 400 x 300 picture turned by 10 degrees, the same
    // numbers that GeometryOpsTest.cpp checks. The wait is for the timer, since typing the angle
    // calls no mouse-up handler here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Picture().Width() == 306; }, 3000));
    EXPECT_EQ(Picture().Height(), 251);
    Ok();
    EXPECT_EQ(LastLine(), QStringLiteral("Поворот"));
    Panel(form)->CheckBoxAuroCropRotate->setChecked(false);
}

TEST_F(EditPanelTest, LargePictureTurnsOnAScreenSizedCopyAndOkTurnsTheWholePicture)
{
    const QSize screen = form->screen()->geometry().size();
    // More than twice the screen each way: on a 1920 x 1080 screen this is 3850 x 2170, so a
    // full-size preview would fail the width check below.
    OpenPicture(screen.width() * 2 + 10, screen.height() * 2 + 10, 70);
    const TBitmap32 original = Picture();
    const double scaleBefore = form->ImgView->Scale();
    Menu("N96");
    Panel(form)->CheckBoxAuroCropRotate->setChecked(true);
    Panel(form)->ALV->SetPosition(10);
    Panel(form)->ALVMouseUp2();
    EXPECT_LE(Picture().Width(), screen.width());  // the preview is screen-sized

    Ok();
    TBitmap32 expected = original;
    // AutoCrop wants the size from before the turn, so it is saved before RotateByAngle changes
    // the bitmap. The crop takes the angle with the opposite sign, -10 for a turn of 10.
    const QSize size(expected.Width(), expected.Height());
    RotateByAngle(expected, 10, form->GetImageInterpolateCheck());
    AutoCrop(expected, size, -10);
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(LastLine(), QStringLiteral("Поворот"));
    // The zoom is compared only while fitting is off; with it on, the cropped picture may be
    // fitted at another scale.
    if (!form->FitButton->isChecked()) {
        EXPECT_DOUBLE_EQ(form->ImgView->Scale(), scaleBefore);
    }
    Panel(form)->CheckBoxAuroCropRotate->setChecked(false);
}

TEST_F(EditPanelTest, LargePictureTonesPreviewSmallAndCommitAtFullSize)
{
    const QSize screen = form->screen()->geometry().size();
    OpenPicture(screen.width() * 2 + 10, screen.height() * 2 + 10, 50);
    const TBitmap32 original = Picture();
    Menu("N73");
    Panel(form)->EBrid->SetPosition(40);
    Panel(form)->EContrast->SetPosition(-20);
    Panel(form)->EBridMouseUp2();
    EXPECT_LE(Picture().Width(), screen.width());
    Ok();
    // The expected result is computed from the full-size original. Enlarging the small preview
    // would not give these pixels.
    TBitmap32 expected = original;
    ApplyBrightnessContrast(expected, TBrightnessContrastParams{40, -20});
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(LastLine(), QStringLiteral("Яркость и контрастность"));
}

TEST_F(EditPanelTest, FixedTurnsAndMirrorsAreExactSteps)
{
    OpenPicture(11, 6, 50);
    const TBitmap32 original = Picture();
    // Four quarter turns come back to the start, so any resampling or off-by-one shift would show
    // in the comparison.
    for (int i = 0; i < 4; ++i)
        Menu("N903");
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(LastLine(), QStringLiteral("Заданный поворот"));
    Menu("N904");
    EXPECT_EQ(Picture().Width(), 6);
    // The top right pixel of the 11 x 6 picture, (10, 0), ends up top left, which makes this a
    // counterclockwise turn.
    EXPECT_EQ(Picture().Pixel(0, 0), original.Pixel(10, 0));
    Menu("N2_UndoM");
    Menu("N98");
    EXPECT_EQ(Picture().Pixel(0, 2), original.Pixel(10, 2));
    Menu("N99");
    // This mirror works on the already mirrored picture, so the two together bring the opposite
    // corner (10, 5) to (0, 0).
    EXPECT_EQ(Picture().Pixel(0, 0), original.Pixel(10, 5));
    EXPECT_EQ(LastLine(), QStringLiteral("Отражение"));
}

TEST_F(EditPanelTest, OkCommitsThePreviewOnShowAndRecordsItsValues)
{
    OpenPicture(16, 12, 70);
    form->StartMacroRecording();
    Menu("N73");
    Panel(form)->EBrid->SetPosition(50);
    Panel(form)->EBridMouseUp2();
    const TBitmap32 seen = Picture();
    // A change still waiting in the preview timer when OK comes: the timer
    // is held back so that it cannot fire first on a slow machine.
    Panel(form)->TimerBrightness->setInterval(60 * 60 * 1000);
    Panel(form)->EBrid->SetPosition(-90);
    // Proves that the -90 is still waiting. Without this, the test could pass with no change
    // pending at all.
    ASSERT_TRUE(Panel(form)->TimerBrightness->isActive());
    Ok();
    EXPECT_EQ(Picture(), seen);
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 6);
    EXPECT_EQ(macros->Operation(0)->Parametrs, QStringLiteral("50/|\\0/|\\"));
}

TEST_F(EditPanelTest, RecordedCorrectionsReplayOnAnotherPhotoAsByHand)
{
    // Records eight steps: four panel pages, then four direct menu commands. Each page calls its
    // mouse-up handler before Ok(), because OK commits the preview on show and not the slider
    // positions.
    auto doAll = [this] {
        Menu("N73");
        Panel(form)->EBrid->SetPosition(25);
        Panel(form)->EContrast->SetPosition(60);
        Panel(form)->EBridMouseUp2();
        Ok();
        Menu("N85");
        Panel(form)->ERed->SetPosition(20);
        Panel(form)->EGreen->SetPosition(-10);
        Panel(form)->EBlue->SetPosition(5);
        Panel(form)->ERedMouseUp2();
        Ok();
        Menu("N86");
        Panel(form)->EHue->SetPosition(30);
        Panel(form)->ESat->SetPosition(-70);
        Panel(form)->ELum->SetPosition(12);
        Panel(form)->EHueMouseUp2();
        Ok();
        Menu("N96");
        Panel(form)->ALV->SetPosition(-23);
        Panel(form)->ALVMouseUp2();
        Ok();
        Menu("N904");
        Menu("N1802");
        Menu("N98");
        Menu("N99");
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

    // Another size and shade than the recorded photo, so the replay must compute from the picture
    // at hand. Recording has stopped, so this second run adds nothing to the macro.
    OpenPicture(19, 27, 200);
    const TBitmap32 before = Picture();
    doAll();
    TBitmap32 byHand = Picture();
    // The added step stores 4,5 with a decimal comma and replays as a turn by -4.5, so the manual
    // result needs the opposite sign.
    RotateAndCrop(byHand, -4.5);
    // Goes back to the opened photo, so that the macro starts from the same pixels as the manual
    // run.
    HistoryLine(0);
    ASSERT_EQ(Picture(), before);

    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_EQ(LastLine(), QStringLiteral("Сценарий Правка"));
    EXPECT_FALSE(form->BlockProcess());
}
