// The distortion-correction command: the opening correction, the linked
// controls, Apply with a new size as one step, Cancel, a failing routine.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

#include "corrections/lens/TFormCorrectionDllVardek.h"
#include "effects/geometry/Geometry.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

using D = TFormCorrectionDllVardek;

// Each test starts with a 90 by 60 photo open in the main form and drives the correction dialog by
// a function that Run installs as a hook, so no user is needed. The function gets the dialog,
// moves its controls and returns the code the dialog closes with; the test then compares the
// form's picture and history with what they were before. The hook and the geometry routine are
// shared by all tests, so TearDown puts both back.
class LensDialogTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        OpenPhoto(90, 60);
    }
    // Tests replace the geometry routine and leave their replacement in place, even when an
    // assertion ends them early; without this reset the next test would correct photos with it.
    void TearDown() override
    {
        LensDialogShowHook() = nullptr;
        D::GeometryFunction() = &::geometry;
        qvtest::MainFormFixture::TearDown();
    }
    // The file name holds only the width, so a second photo of the same width in one test
    // overwrites the first. A failed ASSERT here ends this helper, not the test that called it.
    void OpenPhoto(int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 2), uint8_t(y * 3), uint8_t(x + y));
        const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(w));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        // Picture() refers to the form's live bitmap, which Apply changes, so the comparison needs
        // a bitmap of its own.
        original = Picture();
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    // The functions passed in capture locals of the test by reference, so the hook is cleared as
    // soon as the command returns.
    void Run(const std::function<int(D&)>& user)
    {
        LensDialogShowHook() = user;
        form->Command(QStringLiteral("LensCorrectionMI"))->trigger();
        LensDialogShowHook() = nullptr;
    }
    // Keeps the event loop running, which the dialog's timer needs to fire. The count runs from
    // the opening of the dialog and includes the opening correction, so the first change is
    // awaited with 2; failed corrections count too.
    static bool WaitCorrection(D& d, int count)
    {
        return QTest::qWaitFor([&] { return d.Corrections() >= count; }, 3000);
    }

    QTemporaryDir dir;
    TBitmap32 original;
};

TEST_F(LensDialogTest, OpensWithTheUnchangedPhotoAndCancelKeepsIt)
{
    const int steps = form->HList->count();
    Run([&](D& d) {
        EXPECT_EQ(d.Corrections(), 1);  // once on opening, all at zero
        EXPECT_TRUE(d.HasResult());
        EXPECT_TRUE(d.ButtonOK->isEnabled());
        EXPECT_EQ(d.Result(), original);
        EXPECT_EQ(d.SpinEdits[D::kDistortion]->text(), QStringLiteral("0%"));
        EXPECT_EQ(d.SpinEdits[D::kAngle]->text(), QStringLiteral("0°"));
        // "Сбросить все" with nothing to reset starts no correction.
        qvtest::ClickLink(d.LabelClear);
        // Asks the timer instead of waiting, since waiting could only show that nothing had
        // happened yet.
        EXPECT_FALSE(d.TimerCorrect->isActive());
        d.TrackBars[D::kVertical]->SetPosition(40);
        EXPECT_EQ(d.SpinEdits[D::kVertical]->Value(), 40);
        EXPECT_TRUE(WaitCorrection(d, 2));
        EXPECT_NE(d.Result(), original);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(form->HList->count(), steps);
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(LensDialogTest, TypedValuesAreClampedAndTheBarsFollow)
{
    Run([&](D& d) {
        d.SpinEdits[D::kDistortion]->setText(QStringLiteral("150"));
        // The bar follows the typed text at once, already limited to its range: 150 gives 100 here
        // and 10 for the angle.
        EXPECT_EQ(d.TrackBars[D::kDistortion]->Position(), 100);
        d.SpinEdits[D::kAngle]->setText(QStringLiteral("150"));
        EXPECT_EQ(d.TrackBars[D::kAngle]->Position(), 10);
        EXPECT_TRUE(WaitCorrection(d, 2));
        EXPECT_EQ(d.SpinEdits[D::kDistortion]->Value(), 100);
        EXPECT_EQ(d.SpinEdits[D::kAngle]->Value(), 10);
        // Reset puts everything back and corrects once more.
        d.CheckBoxflipH->click();
        qvtest::ClickLink(d.LabelClear);
        EXPECT_FALSE(d.CheckBoxflipH->isChecked());
        EXPECT_EQ(d.TrackBars[D::kDistortion]->Position(), 0);
        // Taken after the reset, so the wait below is met only by a correction that runs later,
        // with the settings back at zero.
        const int before = d.Corrections();
        EXPECT_TRUE(WaitCorrection(d, before + 1));
        EXPECT_EQ(d.Result(), original);
        return int(QDialog::Rejected);
    });
}

TEST_F(LensDialogTest, CaretAndSelectionStayOffTheUnit)
{
    Run([&](D& d) {
        TsVqSpinEdit* e = d.SpinEdits[D::kAngle];
        e->setText(QStringLiteral("-5°"));
        // "-5°" has three characters and the unit is at index 2, so a caret at the very end, 3,
        // must move back to 2.
        e->setCursorPosition(3);
        D::KeepOffSuffix(e);
        EXPECT_EQ(e->cursorPosition(), 2);
        e->selectAll();
        D::KeepOffSuffix(e);
        EXPECT_EQ(e->selectedText(), QStringLiteral("-5"));
        // Starts at index 1 with length 2, covering "5°"; only the end is trimmed and the start
        // stays.
        e->setSelection(1, 2);
        D::KeepOffSuffix(e);
        EXPECT_EQ(e->selectedText(), QStringLiteral("5"));
        return int(QDialog::Rejected);
    });
}

TEST_F(LensDialogTest, ApplyReplacesThePhotoWithTheCroppedResultAsOneStep)
{
    const int steps = form->HList->count();
    TBitmap32 shown;
    Run([&](D& d) {
        // The three changes are made without returning to the event loop, so the timer cannot fire
        // between them. The total is then 2: the opening correction and one for all three.
        d.TrackBars[D::kVertical]->SetPosition(70);
        d.CheckBoxConstrainCrop->click();
        d.CheckBoxflipV->click();
        EXPECT_TRUE(WaitCorrection(d, 2));
        EXPECT_EQ(d.Corrections(), 2);  // the changes were gathered into one correction
        shown = d.Result();
        EXPECT_LT(shown.Width(), original.Width());
        d.ButtonOK->click();
        // Passes on the code the button itself set, so the test fails if the click did not accept
        // the dialog.
        return d.result();
    });
    EXPECT_EQ(Picture(), shown);
    // Stops the test on a mismatch, because the next line reads the new entry at index steps, the
    // old count.
    ASSERT_EQ(form->HList->count(), steps + 1);
    EXPECT_EQ(form->HList->item(steps)->text(), QStringLiteral("Коррекция дисторсии"));
    // The test photo is black only at its pixel (0, 0), so opaque black in the cropped picture
    // marks a spot the photo did not cover.
    for (size_t i = 0; i < Picture().PixelCount(); ++i)
        ASSERT_NE(Picture().ConstBits()[i], 0xFF000000u) << "an empty pixel at " << i;
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(Picture(), original);
}

TEST_F(LensDialogTest, FailedFirstCorrectionLeavesApplyDisabledWithAMessage)
{
    // Every kind of failure is told in Russian.
    struct Failure {
        // Gets only the height pointer, enough to play a routine that returns without a picture by
        // setting it to 0.
        std::function<TGeometryPixels(int*)> run;
        const char* reason;
    };
    const Failure failures[] = {
        {[](int*) -> TGeometryPixels { throw std::bad_alloc(); }, "недостаточно памяти"},
        {[](int* h) -> TGeometryPixels { *h = 0; return {}; }, "коррекция не вернула изображение"},
        {[](int*) -> TGeometryPixels { throw 7; }, "неизвестная ошибка"},
    };
    for (const Failure& f : failures) {
        // A static variable is reached without a capture, so the lambda below can still convert to
        // a plain function pointer. The initialiser runs once; the assignment after it selects the
        // case on each pass.
        static const Failure* current = nullptr;
        current = &f;
        D::GeometryFunction() = [](int, int, const uint32_t*, int*, int* h, int, int, int, int, float, bool, bool,
                                   bool) { return current->run(h); };
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        Run([&](D& d) {
            EXPECT_TRUE(d.ErrorLabel->text().endsWith(QString::fromUtf8(f.reason))) << d.ErrorLabel->text().toStdString();
            return int(QDialog::Rejected);
        });
        // The same reason must end both the label inside the dialog and the message box, which is
        // read once the command has returned.
        EXPECT_TRUE(dialogs.LastText().endsWith(QString::fromUtf8(f.reason))) << dialogs.LastText().toStdString();
    }
    D::GeometryFunction() = [](int, int, const uint32_t*, int*, int*, int, int, int, int, float, bool, bool,
                               bool) -> TGeometryPixels { throw std::bad_alloc(); };
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    const int steps = form->HList->count();
    Run([&](D& d) {
        EXPECT_FALSE(d.HasResult());
        EXPECT_FALSE(d.ButtonOK->isEnabled());
        EXPECT_FALSE(d.ErrorLabel->isHidden());
        d.ButtonOK->click();  // ignored
        // 0 is QDialog::Rejected, the result before anything is accepted, so the click on the
        // disabled button did nothing.
        EXPECT_EQ(d.result(), 0);
        return int(QDialog::Accepted);  // even so nothing is committed
    });
    // One message for the failed opening correction; neither the ignored click nor the Accepted
    // code adds another.
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Не удалось выполнить коррекцию")));
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(form->HList->count(), steps);
}

TEST_F(LensDialogTest, LaterFailureKeepsThePreviousResult)
{
    Run([&](D& d) {
        d.TrackBars[D::kHorizontal]->SetPosition(-30);
        EXPECT_TRUE(WaitCorrection(d, 2));
        // Kept as a separate bitmap to compare with after the next correction fails.
        const TBitmap32 good = d.Result();
        D::GeometryFunction() = [](int, int, const uint32_t*, int*, int* h, int, int, int, int, float, bool, bool,
                                   bool) -> TGeometryPixels {
            *h = 0;  // no picture returned
            return {};
        };
        d.TrackBars[D::kHorizontal]->SetPosition(-60);
        // The failed run raises the count as well, so reaching 3 proves that the replacement was
        // called before the result is compared.
        EXPECT_TRUE(WaitCorrection(d, 3));
        EXPECT_EQ(d.Result(), good);
        EXPECT_TRUE(d.ButtonOK->isEnabled());
        return int(QDialog::Rejected);
    });
}

TEST_F(LensDialogTest, OnePixelPhoto)
{
    // Replaces the photo opened by SetUp and renews original, so the last check compares with the
    // single pixel.
    OpenPhoto(1, 1);
    Run([&](D& d) {
        d.TrackBars[D::kDistortion]->SetPosition(-100);
        d.CheckBoxConstrainCrop->click();
        EXPECT_TRUE(WaitCorrection(d, 2));
        EXPECT_EQ(d.Result().Width(), 1);
        d.ButtonOK->click();
        return d.result();
    });
    EXPECT_EQ(Picture(), original);
}

}  // namespace
