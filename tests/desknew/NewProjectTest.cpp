/*
 * Checks how a new blank picture gets its size and how it replaces the current one. The first
 * tests cover the arithmetic between millimetres, resolution and pixels, the miniature's rectangle
 * and the size limit. The next drive the TTemplates dialog, where the edits hold values in the
 * chosen unit and the project size in pixels is computed from them, for typed values only once a
 * timer fires. The last start the command on the main window and operate the dialog through a
 * global hook that is called when a modal dialog is shown.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "document/newproject/MainFormNewProject.h"
#include "document/newproject/ProjectSize.h"
#include "document/newproject/TTemplates.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/mainform/PictureHold.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

using namespace newproject;

namespace {

// ---- the pure rules ---------------------------------------------------------

TEST(ProjectSize, StandardFormatsTakeTheLongSideAsWidth)
{
    struct Case {
        int index, dpi, w, h;
    };
    // Pixels are millimetres times dpi divided by 25.4, rounded. For A4 at 300 dpi, 297 gives
    // 3507.87, so 3508, and 210 gives 2480.3, so 2480.
    const Case cases[] = {
        {1, 300, 3508, 2480},  // A4
        {2, 300, 2953, 2079},  // B5
        {3, 300, 1535, 1063},  // 9 x 13
        {4, 100, 591, 394},    // 10 x 15
        {5, 300, 2480, 1772},  // 15 x 21
        {6, 300, 3543, 2362},  // 20 x 30
        {1, 150, 1754, 1240},  // the resolution halved halves the pixels
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPixels(c.index, c.dpi), QSize(c.w, c.h)) << c.index << " at " << c.dpi;
    // Valid formats run from 1 to 6. Index 0, which the dialog starts with, and index 7 give an
    // empty size.
    EXPECT_TRUE(FormatPixels(0, 300).isEmpty());
    EXPECT_TRUE(FormatPixels(7, 300).isEmpty());
    // The way back has to round as well: 2480 pixels at 300 dpi are 209.97 mm, and cutting off the
    // fraction would show 209 instead of 210.
    EXPECT_EQ(EditValues(TSizeUnit::Millimetres, QSize(3508, 2480), 300), QSize(297, 210));
    EXPECT_EQ(EditValues(TSizeUnit::Millimetres, QSize(1754, 1240), 150), QSize(297, 210));
    EXPECT_EQ(ProjectPixels(TSizeUnit::Millimetres, 297, 210, 300), QSize(3508, 2480));
    // In pixel mode the resolution plays no part, so even 7 dpi leaves the size as it is.
    EXPECT_EQ(ProjectPixels(TSizeUnit::Pixels, 1600, 1200, 7), QSize(1600, 1200));
}

TEST(ProjectSize, KiloBytesAndMiniature)
{
    // Four bytes per pixel: 1600 x 1200 x 4 / 1024 = 7500.
    EXPECT_EQ(KiloBytes(QSize(1600, 1200)), 7500);
    EXPECT_EQ(KiloBytes(QSize(3508, 2480)), 33984);  // 33983.75 rounded
    // Wider than 0.95: 257 wide at 360, centred in 305 rows below 8.
    EXPECT_EQ(ViewPageRect(1600, 1200), QRect(360, 64, 257, 193));
    // A ratio of 1 is still above 0.95, so the width is the full 257. The top is 8 + (305 - 257) /
    // 2 = 32.
    EXPECT_EQ(ViewPageRect(1000, 1000), QRect(360, 32, 257, 257));
    // Narrower: 270 high at 27, centred in 289 columns right of 344.
    EXPECT_EQ(ViewPageRect(210, 297), QRect(393, 27, 191, 270));
    // The width, 270 x 20 / 32000, rounds to 0 and is left at 0. The left edge is then 344 + 289 /
    // 2 = 488 in whole numbers.
    EXPECT_EQ(ViewPageRect(20, 32000), QRect(488, 27, 0, 270));
}

TEST(ProjectSize, SizesBeyondThePictureLimitAreRefused)
{
    QString error;
    EXPECT_TRUE(CheckProjectSize(QSize(3508, 2480), &error)) << error.toStdString();
    // A 30001x20 picture has few pixels, so its long side alone is enough for refusal. The
    // 25000x25000 one has shorter sides but 625 million pixels.
    for (QSize s : {QSize(32000, 32000), QSize(30001, 20), QSize(20, 30001), QSize(25000, 25000)}) {
        error.clear();
        EXPECT_FALSE(CheckProjectSize(s, &error)) << s.width() << "x" << s.height();
        EXPECT_TRUE(error.contains(QStringLiteral("слишком велик"))) << error.toStdString();
    }
    EXPECT_FALSE(CheckProjectSize(QSize(0, 10), &error));
}

// ---- the dialog ---------------------------------------------------------------

class TemplatesDialog : public ::testing::Test {
protected:
    TTemplates dlg;
    // Project is the computed size in pixels and Edits is what the boxes show in the current unit.
    // They differ in millimetre mode: A4 shows 297x210 while the project is 3508x2480.
    QSize Project() const { return {dlg.ProjectWidth, dlg.ProjectHeight}; }
    QSize Edits() const { return {dlg.WI->value(), dlg.HE->value()}; }
    // Chosen in the box's list on screen, as a user does.
    void Choose(QComboBox* box, int index)
    {
        // The dialog has to be on screen before the box's list can be opened and clicked.
        dlg.show();
        qvtest::ChooseItem(box, index);
    }
    void ChooseFormat(int index) { Choose(dlg.Shabl, index); }
};

TEST_F(TemplatesDialog, StartsAtTheDefaults)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Новый проект"));
    EXPECT_EQ(Edits(), QSize(1600, 1200));
    EXPECT_EQ(dlg.Resol->value(), 300);
    EXPECT_EQ(dlg.CEP->currentIndex(), 0);
    EXPECT_EQ(dlg.Shabl->currentIndex(), 0);
    EXPECT_EQ(Project(), QSize(1600, 1200));
    EXPECT_EQ(dlg.Label7->text(), QStringLiteral("7500"));
    EXPECT_TRUE(dlg.Alba->isChecked());
    EXPECT_EQ(dlg.SP->geometry(), QRect(360, 64, 257, 193));
    EXPECT_EQ(dlg.ResultSize(), QSize(1600, 1200));
}

TEST_F(TemplatesDialog, A4ShowsMillimetresAndTurnsWithTheRadios)
{
    ChooseFormat(1);
    EXPECT_EQ(dlg.CEP->currentIndex(), 1);
    EXPECT_EQ(dlg.Label3->text(), QStringLiteral("Миллиметров"));
    EXPECT_EQ(Edits(), QSize(297, 210));
    EXPECT_EQ(Project(), QSize(3508, 2480));
    // The format has already set the project size. Running the timer's handler by hand recomputes
    // it from the edits and has to arrive at the same numbers.
    dlg.Timer1Timer();
    EXPECT_TRUE(dlg.Alba->isChecked());
    EXPECT_EQ(Project(), QSize(3508, 2480));
    EXPECT_EQ(dlg.ResultSize(), QSize(3508, 2480));

    dlg.Book->click();
    EXPECT_EQ(Edits(), QSize(210, 297));
    // The radio button swaps the edits at once; the pixel size is checked after the timer's
    // handler has run: 210 mm gives 2480 and 297 mm gives 3508.
    dlg.Timer1Timer();
    EXPECT_TRUE(dlg.Book->isChecked());
    EXPECT_EQ(Project(), QSize(2480, 3508));
    dlg.Book->click();  // already upright: nothing to swap
    EXPECT_EQ(Edits(), QSize(210, 297));
    dlg.Alba->click();
    EXPECT_EQ(Edits(), QSize(297, 210));
}

TEST_F(TemplatesDialog, ResolutionScalesPixelsInMillimetreMode)
{
    ChooseFormat(1);
    dlg.Timer1Timer();
    // The new resolution takes effect without waiting for the timer: 297 mm at 150 dpi is 1754
    // pixels. The millimetres in the edits stay as they were.
    dlg.Resol->setValue(150);
    EXPECT_EQ(Project(), QSize(1754, 1240));
    EXPECT_EQ(Edits(), QSize(297, 210));
    EXPECT_EQ(dlg.Label7->text(), QString::number(KiloBytes(QSize(1754, 1240))));
    // Back in pixels the edits show the computed size.
    Choose(dlg.CEP, 0);
    EXPECT_EQ(dlg.Label3->text(), QStringLiteral("Точек"));
    EXPECT_EQ(Edits(), QSize(1754, 1240));
}

TEST_F(TemplatesDialog, TypedSizesStayInRangeAndAreComputedAfterTheTimer)
{
    auto* edit1 = dlg.WI->findChild<QLineEdit*>();
    ASSERT_NE(edit1, nullptr);
    edit1->selectAll();
    QTest::keyClicks(edit1, QStringLiteral("99999"));
    // Makes the box take over the typed text as its value without leaving the field.
    dlg.WI->interpretText();
    EXPECT_EQ(dlg.WI->value(), 9999);  // the digit that would pass 32000 is refused
    // Below the minimum of 20, so the box raises it to 20.
    dlg.HE->setValue(5);
    EXPECT_EQ(dlg.HE->value(), 20);
    EXPECT_TRUE(dlg.Timer1.isActive());
    // The wait keeps the event loop running, without which the timer could not fire. The size is
    // then 9999 x 20 x 4 / 1024 = 781.17, shown as 781.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Project() == QSize(9999, 20); }, 2000));
    EXPECT_EQ(dlg.Label7->text(), QStringLiteral("781"));
    EXPECT_TRUE(dlg.Alba->isChecked());
}

TEST_F(TemplatesDialog, OkRefusesAPictureBeyondTheLimitAndStays)
{
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    int result = -1;
    SetModalShowHook([&](QDialog& d) {
        auto& t = static_cast<TTemplates&>(d);
        qvtest::ChooseItem(t.CEP, 1);
        // 32000 mm at 300 dpi come to about 378,000 pixels. The box accepts the number, so the
        // refusal has to come from the OK button.
        t.WI->setValue(32000);  // millimetres at 300 dpi: far beyond the limit
        t.Button1->click();
        result = t.result();
        EXPECT_TRUE(t.isVisible());
    });
    EXPECT_EQ(ExecDialog(dlg), QDialog::Rejected);
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    SetModalShowHook({});
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("слишком велик")));
    EXPECT_NE(result, QDialog::Accepted);
}

// ---- the command ----------------------------------------------------------------

class NewProjectCommand : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // The hook is global. Clearing it here also covers a test that leaves early through a
        // failed ASSERT.
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }
    void LoadPicture(int w, int h)
    {
        TBitmap32 b(w, h);
        b.Clear(Color32(10, 20, 30));
        StartNewDocument(form.get(), std::move(b));
        // Marks the picture as saved, so that the command does not first ask about unsaved
        // changes.
        ImageModified = false;
    }
    // Meant as a hook for the command. The cast holds only while the dialog shown is TTemplates,
    // and the OK click comes last because it ends the dialog.
    static void ChooseA4Landscape(QDialog& d)
    {
        auto& t = static_cast<TTemplates&>(d);
        qvtest::ChooseItem(t.Shabl, 1);
        t.Alba->click();
        t.Button1->click();
    }
};

TEST_F(NewProjectCommand, A4LandscapeGivesAWhitePictureWithOneHistoryPoint)
{
    LoadPicture(50, 40);
    // Gives the old document a file name, so that the empty name expected below shows that it was
    // cleared.
    form->CurrentFileName = QStringLiteral("/tmp/photo.jpg");
    SetModalShowHook(ChooseA4Landscape);
    form->Command(QStringLiteral("mnFileNew"))->trigger();
    const TBitmap32& pic = form->ImgView->Bitmap();
    ASSERT_EQ(pic.Width(), 3508);
    ASSERT_EQ(pic.Height(), 2480);
    for (QPoint p : {QPoint(0, 0), QPoint(3507, 2479), QPoint(1754, 1240)})
        EXPECT_EQ(pic.Pixel(p.x(), p.y()), 0xFFFFFFFFu);
    EXPECT_EQ(form->HList->count(), 1);
    EXPECT_FALSE(ImageModified);
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Новый проект"));

    // "Открыть" goes straight to the file chooser: the blank page has nothing
    // to save.
    qvtest::ScriptedDialogs dialogs;
    dialogs.Cancel();
    qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].kind, TDialogRequest::OpenFile);
}

TEST_F(NewProjectCommand, CancelOrARefusedQuestionKeepsThePicture)
{
    LoadPicture(50, 40);
    SetModalShowHook([](QDialog& d) { static_cast<TTemplates&>(d).Button2->click(); });
    form->Command(QStringLiteral("mnFileNew"))->trigger();
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 50);

    // Unsaved changes: Cancel at the question keeps them; No drops them.
    ImageModified = true;
    // The same hook serves both runs. After Cancel at the question the width stays 50; after No
    // the dialog is carried through and the width becomes 3508.
    SetModalShowHook(ChooseA4Landscape);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        form->Command(QStringLiteral("mnFileNew"))->trigger();
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 50);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrNo);
        form->Command(QStringLiteral("mnFileNew"))->trigger();
    }
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3508);
}

TEST_F(NewProjectCommand, PixelModeTakesTheEdits)
{
    SetModalShowHook([](QDialog& d) {
        auto& t = static_cast<TTemplates&>(d);
        qvtest::ChooseItem(t.CEP, 0);
        // The last computed size is still the default 1600x1200 at this point, so a result of
        // 640x480 shows that OK reads the edits themselves.
        t.WI->setValue(640);
        t.HE->setValue(480);
        t.Button1->click();  // before the timer: the edits count
    });
    form->Command(QStringLiteral("mnFileNew"))->trigger();
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 640);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 480);
    EXPECT_EQ(form->HList->count(), 1);
}

}  // namespace
