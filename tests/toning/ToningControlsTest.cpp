/*
 * Builds a TFormToning directly over a 90 by 60 photo, without a main window, and checks that its
 * controls, Settings, Choice and preview bitmap move together. SetUp drops the stored toning
 * values and runs the first-show work by hand, so each test starts from the defaults. Where the
 * dialog would wait for its toning timer, the tests call the timer's method themselves.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "corrections/toning/TFormToning.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// The dialog's controls on their own, over a small photo.
class ToningControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();  // the stock library of the build's program folder
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        // A choice stored by an earlier run would otherwise decide the starting state.
        for (const QString& name : reg.GetValueNames())
            if (name.startsWith(kToningFormName, Qt::CaseInsensitive))
                reg.DeleteValue(name);
        // Set before the dialog is built; at 64 by 48 it is smaller than the photo.
        TFormToning::PreviewScreen = QSize(64, 48);
        photo.SetSize(90, 60);
        // The largest values are 89 * 2 = 178 and 59 * 4 = 236, so neither channel wraps.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                photo.SetPixel(x, y, Color32(uint8_t(x * 2), uint8_t(y * 4), 90));
        dlg = std::make_unique<TFormToning>(photo);
        // On screen, as the user has it; the first-show work is run at once.
        dlg->show();
        dlg->TimerShowTimer();
        ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    }
    void TearDown() override
    {
        dlg->done(mrCancel);
        dlg.reset();
    }
    // Declared before dlg and so destroyed after it; the dialog is given this bitmap in its
    // constructor.
    TBitmap32 photo;
    std::unique_ptr<TFormToning> dlg;
};

TEST_F(ToningControlsTest, StrengthSpinAndSliders)
{
    // QSpinBox reports only real changes, so 7 goes in first and the following 0 is certain to be
    // one.
    dlg->SpinEditOpaque->setValue(7);
    dlg->SpinEditOpaque->setValue(0);  // typing 0 gives 1
    EXPECT_EQ(dlg->SpinEditOpaque->value(), 1);
    EXPECT_EQ(dlg->TrackBarOpaque->value(), 1);
    dlg->SpinEditOpaque->setValue(12);
    EXPECT_EQ(dlg->TrackBarOpaque->value(), 12);
    EXPECT_EQ(dlg->Settings.Opaque, 12);
    // The first strength change leaves state 0: the settings are the user's own.
    EXPECT_EQ(dlg->Choice.LastIdActivePreset, -1);
    EXPECT_TRUE(dlg->ButtonApply->isEnabled());
    qvtest::Click(dlg->BitBtnOtherSettings);
    EXPECT_EQ(dlg->TrackBarOpaque2->value(), 12);
    dlg->TrackBarOpaque2->setValue(20);
    EXPECT_EQ(dlg->TrackBarOpaque->value(), 20);
    // Automatic contrast follows the strength and locks the contrast controls.
    dlg->CheckBoxContrastAuto->click();
    EXPECT_TRUE(dlg->Settings.ContrastAuto);
    EXPECT_FALSE(dlg->TrackBarContrast->isEnabled());
    // Runs the delayed toning now; 67 is the contrast that goes with the strength of 20 set above.
    dlg->TimerToningTimer();
    EXPECT_EQ(dlg->SpinEditContrast->value(), 67);
}

TEST_F(ToningControlsTest, OtherColourCancelledChangesNothing)
{
    ASSERT_GT(dlg->IENM0->count(), 3);
    dlg->IENM0Choose(2, true);
    const int colour = dlg->Settings.Colorize;
    const TBitmap32 shown = dlg->IEN->Bitmap();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Cancel();
    // The stock colours take rows 0 to kToningColourCount - 1; the row after them opens the colour
    // dialog, which the script cancels.
    qvtest::ChooseItem(dlg->ComboBoxColorize, kToningColourCount);
    EXPECT_EQ(dlg->Settings.Colorize, colour);
    EXPECT_EQ(dlg->IEN->Bitmap(), shown);
    EXPECT_EQ(dialogs.Seen().back().kind, TDialogRequest::Color);

    TDialogAnswer pick;
    pick.result = mrOk;
    pick.color = QColor(10, 20, 30);
    dialogs.Answer(pick);
    qvtest::ChooseItem(dlg->ComboBoxColorize, kToningColourCount);
    // Red sits in the low byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(dlg->Settings.Colorize, 10 | (20 << 8) | (30 << 16));
    EXPECT_EQ(dlg->Choice.LastIdActivePreset, -1);
    EXPECT_NE(dlg->IEN->Bitmap(), shown);
    // Back to the presets after a hand-made change: no thumbnail selected.
    qvtest::Click(dlg->BitBtnPresets);
    EXPECT_TRUE(dlg->IENM0->selectedItems().isEmpty());
}

TEST_F(ToningControlsTest, ActiveThumbnailAgainDoesNothingAndHoldShowsOriginal)
{
    dlg->IENM0Choose(3, true);
    const TBitmap32 toned = dlg->IEN->Bitmap();
    // Written to the field directly, so no control's handler runs and thumbnail 3 stays the active
    // one.
    dlg->Settings.Opaque = 2;  // a change the second click must not undo
    dlg->IENM0Choose(3, true);
    EXPECT_EQ(dlg->Settings.Opaque, 2);
    dlg->ShowPreviewOnly2(false);
    EXPECT_TRUE(dlg->ShowsUntoned());
    EXPECT_NE(dlg->IEN->Bitmap(), toned);
    dlg->EndPreviewHold();
    EXPECT_FALSE(dlg->ShowsUntoned());
}

TEST_F(ToningControlsTest, WheelZoomIsReversedAndLimited)
{
    qvtest::Click(dlg->Scale100Button);
    const double at100 = dlg->IEN->Scale();
    dlg->WheelZoom(true);
    EXPECT_LT(dlg->IEN->Scale(), at100);
    // Back to 100 %, so that the second direction is measured from the same scale as the first.
    qvtest::Click(dlg->Scale100Button);
    dlg->WheelZoom(false);
    EXPECT_GT(dlg->IEN->Scale(), at100);
    for (int i = 0; i < 100; ++i)
        dlg->WheelZoom(true);
    EXPECT_DOUBLE_EQ(dlg->IEN->Scale(), 0.01);
    // The climb starts at 0.01, so these 100 steps together must multiply the scale by 1200, about
    // 7.4 % a step on average.
    for (int i = 0; i < 100; ++i)
        dlg->WheelZoom(false);
    EXPECT_DOUBLE_EQ(dlg->IEN->Scale(), 12.0);
}

}  // namespace
