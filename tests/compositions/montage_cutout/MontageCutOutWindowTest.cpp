// The montage window's crop and mask buttons: a feathered ellipse cut-out
// and a rounded mask on an upper layer, each one undo step, shown on the
// canvas and kept when the montage is rendered at full size.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

#include "compositions/decor/DecorFiles.h"
#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/cutout/TFormCropLayer.h"
#include "compositions/montage/mask/TFormMontageMask.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/montage/window/TMontageView.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/widgets/TZoomBar.h"
#include "shell/userdata/FirstCopyData.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// Each test starts from a green ground as layer 0 and a red picture above it as layer 1, so any
// canvas pixel shows which layer covers it. Clicking a window button opens a modal dialog, and a
// hook set beforehand works that dialog and closes it. The tests then compare the layer's record
// in ImgMass, its bitmap on the canvas and the number of history entries with their state before
// the click. One test also presses Apply and looks for the same shape in the full-size picture.
const QSize kScreen(1920, 1080);
const TColor32 kGreen = Color32(10, 120, 30);
const TColor32 kRed = Color32(220, 10, 10);

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Compares each colour channel on its own and leaves alpha out, so small rounding differences from
// scaling and blending are accepted.
bool Near(TColor32 a, TColor32 b, int tol = 2)
{
    return std::abs(RedComponent(a) - RedComponent(b)) <= tol && std::abs(GreenComponent(a) - GreenComponent(b)) <= tol &&
           std::abs(BlueComponent(a) - BlueComponent(b)) <= tol;
}

// Builds a window with two layers and the upper one selected. The window lives in a temporary
// folder that belongs to the fixture.
class MontageCutOutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        TFirstCopyData copy;
        copy.CheckAndCopy(QStringLiteral("/Masks/"));
        w = std::make_unique<TFormMontage>(nullptr, kScreen, dir.filePath(QStringLiteral("work")));
        // The ground goes in before the upper picture; the tests rely on it being layer 0 and the
        // red one layer 1.
        w->Model().MainPicture = Solid(4000, 3000, kGreen);
        ASSERT_TRUE(w->AddLayer("MainImg", TAddFileLocation::aflMain));
        const QString upper = dir.filePath(QStringLiteral("upper.png"));
        ASSERT_TRUE(SaveBitmap32ToFile(Solid(2400, 1600, kRed), upper));
        ASSERT_TRUE(w->AddLayer(upper, TAddFileLocation::aflExplorer));
        // The placement is fixed by hand so that the tests can compute positions from it; 600 x
        // 400 keeps the 3:2 shape of the 2400 x 1600 file.
        TMontageLayer& l = w->Model().Canvas.Layers.at(1);
        l.PosX = 100;
        l.PosY = 50;
        l.Width = 600;
        l.Height = 400;
        // The fields were written directly, so the model has to be told that the layer's size
        // changed.
        w->Model().LayerResized(1);
        w->resize(1000, 700);
        w->show();
        w->ZoomBar->FitenButton();
        w->SetCurrentLayer(1);
        w->RefreshControls();
    }
    void TearDown() override
    {
        // Also runs when an ASSERT ended a test early, and then removes a hook that refers to that
        // test's local variables.
        SetModalShowHook({});
        w.reset();
    }
    int Steps() { return w->Model().History().GetItemsCount(); }

    // Declared before the window and so destroyed after it, since the window's work folder lies
    // inside.
    QTemporaryDir dir;
    std::unique_ptr<TFormMontage> w;
};

}  // namespace

// Crops, masks and applies in one run, because each step builds on the last: the mask dialog must
// receive the cut-out, and the full-size render must repeat both.
TEST_F(MontageCutOutWindow, FeatheredEllipseAndRoundedMaskShowAndSurviveApply)
{
    ASSERT_TRUE(w->BtnCrop->isEnabled());
    ASSERT_TRUE(w->BtnMask->isEnabled());
    const int steps = Steps();

    // The cut-out: an ellipse over the whole work copy, border blur 6.
    int workW = 0, workH = 0;
    // Captures by reference, so the work copy's size, known only inside the dialog, is still at
    // hand after the click.
    SetModalShowHook([&](QDialog& dlg) {
        auto* d = qobject_cast<TFormCropLayer*>(&dlg);
        ASSERT_NE(d, nullptr);
        workW = d->Source.Width();
        workH = d->Source.Height();
        d->BtnCircle->click();
        d->BorderBlurBar->setValue(6);
        TMontageSelection s;
        // The ellipse touches all four sides, so the corners end up clear and the feathering shows
        // at the ends of the axes.
        s.AddPolygon(EllipsePolygon(QRect(0, 0, workW, workH)));
        d->SetSelection(s);
        d->ButtonApply->click();
    });
    w->BtnCrop->click();
    SetModalShowHook({});
    ASSERT_GT(workW, 0);
    // The whole dialog session counts as a single undo step, however many controls were used in
    // it.
    EXPECT_EQ(Steps(), steps + 1);
    // Kept as a reference, so the checks after the mask step read the same record.
    TTagBitmap& record = *w->Model().ImgMass.at(1);
    EXPECT_FALSE(record.SelectionStream.isEmpty());
    EXPECT_EQ(record.BorderBlurBarPosition, 6);
    {
        const TBitmap32& b = w->Model().Canvas.Layers[1].Bitmap;
        EXPECT_EQ(AlphaComponent(b.Pixel(0, 0)), 0);
        EXPECT_EQ(AlphaComponent(b.Pixel(b.Width() / 2, b.Height() / 2)), 255);
        // The feathered edge at the end of the long axis.
        const int a = AlphaComponent(b.Pixel(1, b.Height() / 2));
        EXPECT_GT(a, 0);
        EXPECT_LT(a, 255);
    }

    // The mask: the first picture of "Закруглённая".
    const int rounded = int(MaskFiles(0).size());
    SetModalShowHook([&](QDialog& dlg) {
        auto* d = qobject_cast<TFormMontageMask*>(&dlg);
        ASSERT_NE(d, nullptr);
        // The dialog works on the cut-out, neither masked nor turned.
        EXPECT_EQ(AlphaComponent(d->Tempos.Pixel(0, 0)), 0);
        d->SMaska->setCurrentRow(rounded);
        d->ButtonApply->click();
    });
    w->BtnMask->click();
    SetModalShowHook({});
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_TRUE(record.MaskEnabled);
    // The file comes from the group's own list, while the index below counts through both groups.
    EXPECT_EQ(record.MaskFileName, MaskFiles(1).first());
    EXPECT_EQ(record.MaskIdx, rounded);

    // Shown on the canvas: red in the middle, the ground where the mask
    // clears the layer (96 % out along the long axis) and at its corners.
    const TMontageLayer& l = w->Model().Canvas.Layers[1];
    // The middle of the layer in canvas coordinates: 100 + 600 / 2 = 400 and 50 + 400 / 2 = 250.
    const int cx = int(l.PosX + l.Width / 2), cy = int(l.PosY + l.Height / 2);
    const TBitmap32& shown = w->IEN->Composed();
    EXPECT_TRUE(Near(shown.Pixel(cx, cy), kRed));
    // 2 % of 600 is 12 pixels in from the left edge, or 288 of the 300 pixels from the middle to
    // that edge.
    EXPECT_TRUE(Near(shown.Pixel(int(l.PosX + l.Width * 0.02), cy), kGreen));
    EXPECT_TRUE(Near(shown.Pixel(int(l.PosX + 2), int(l.PosY + 2)), kGreen));
    const double workRatioX = (cx - l.PosX) / double(l.Width);
    ASSERT_NEAR(workRatioX, 0.5, 0.01);

    // Apply at full size: the same shape, grown with the background.
    const int bgWork = w->Model().Canvas.Layers[0].Bitmap.Width();
    TBitmap32 out;
    // The window writes its picture through this pointer, so it is set before the button is
    // clicked.
    w->Result = &out;
    qvtest::Click(w->ButtonApply);
    ASSERT_EQ(out.Width(), 4000);
    ASSERT_EQ(out.Height(), 3000);
    // Scales the placement from work pixels to the 4000 wide output. A work copy 1000 wide would
    // give k = 4 and a layer from x = 400 to x = 2800.
    const double k = 4000.0 / bgWork;
    const double left = 100 * k, top = 50 * k, width = 600 * k, height = 400 * k;
    const int fy = int(top + height / 2);
    EXPECT_TRUE(Near(out.Pixel(int(left + width / 2), fy), kRed));
    // At 30 % of the width the point is 40 % of the way from the middle to the edge, still in the
    // solid part.
    EXPECT_TRUE(Near(out.Pixel(int(left + width * 0.3), fy), kRed));
    EXPECT_TRUE(Near(out.Pixel(int(left + width * 0.02), fy), kGreen));
    EXPECT_TRUE(Near(out.Pixel(int(left + 4), int(top + 4)), kGreen));
    // Somewhere between the middle and the cleared edge the mask's soft
    // border blends the two.
    bool blended = false;
    // Scans the middle row from the cleared rim to the solid part. The wider tolerance of 8 keeps
    // slightly rounded pure colours from counting as a blend.
    for (int x = int(left + width * 0.02); x < int(left + width * 0.3); ++x)
        blended |= !Near(out.Pixel(x, fy), kRed, 8) && !Near(out.Pixel(x, fy), kGreen, 8);
    EXPECT_TRUE(blended);
}

// One hook serves both clicks. The cast succeeds only for the crop dialog, which is edited first
// so that Cancel has changes to throw away; both dialogs are then rejected.
TEST_F(MontageCutOutWindow, CancelledDialogsChangeNothing)
{
    const int steps = Steps();
    // A copy, not a reference, so it keeps the pixels from before the dialogs.
    const TBitmap32 before = w->Model().Canvas.Layers[1].Bitmap;
    SetModalShowHook([](QDialog& dlg) {
        if (auto* d = qobject_cast<TFormCropLayer*>(&dlg)) {
            d->BorderBlurBar->setValue(1);
            TMontageSelection s;
            s.AddPolygon(RectanglePolygon(QRect(10, 10, 50, 50)));
            d->SetSelection(s);
        }
        dlg.reject();
    });
    w->BtnCrop->click();
    w->BtnMask->click();
    SetModalShowHook({});
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(w->Model().Canvas.Layers[1].Bitmap, before);
    EXPECT_TRUE(w->Model().ImgMass.at(1)->SelectionStream.isEmpty());
    EXPECT_FALSE(w->Model().ImgMass.at(1)->MaskEnabled);
}

// Masks a layer already turned by 30 degrees, then opens the dialog again, picks another mask and
// cancels.
TEST_F(MontageCutOutWindow, MaskOnATurnedLayerAndCancelKeepsTheOldMask)
{
    QString error;
    ASSERT_TRUE(w->Model().SetLayerAngle(30, &error)) << error.toStdString();
    TTagBitmap& record = *w->Model().ImgMass.at(1);
    // The size of the unturned cut-out, which the mask dialog is expected to work on although the
    // canvas shows the turned layer.
    const int cutW = record.CropW, cutH = record.CropH;
    // Counted after the turn, so only the steps of the mask dialog show up in the differences.
    const int steps = Steps();
    const int rounded = int(MaskFiles(0).size());
    SetModalShowHook([&](QDialog& dlg) {
        auto* d = qobject_cast<TFormMontageMask*>(&dlg);
        ASSERT_NE(d, nullptr);
        // The unturned cut-out.
        EXPECT_EQ(d->Tempos.Width(), cutW);
        EXPECT_EQ(d->Tempos.Height(), cutH);
        d->SMaska->setCurrentRow(rounded);
        d->ButtonApply->click();
    });
    w->BtnMask->click();
    EXPECT_EQ(Steps(), steps + 1);  // turned again without a second point
    const TBitmap32 masked = w->Model().Canvas.Layers[1].Bitmap;
    // The bounding box of a turned picture is w x cos 30 + h x sin 30 wide: a 600 x 400 cut-out
    // would need about 720 pixels.
    EXPECT_GT(masked.Width(), cutW);  // turned by 30 degrees
    ASSERT_TRUE(record.MaskEnabled);

    // Cancel puts the old mask back.
    SetModalShowHook([&](QDialog& dlg) {
        auto* d = qobject_cast<TFormMontageMask*>(&dlg);
        ASSERT_NE(d, nullptr);
        // The dialog opens on the stored mask, so the pick below is a real change that Cancel has
        // to take back.
        EXPECT_EQ(d->SelectedIndex(), rounded);
        d->SMaska->setCurrentRow(2);
        dlg.reject();
    });
    w->BtnMask->click();
    SetModalShowHook({});
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(record.MaskEnabled);
    EXPECT_EQ(record.MaskIdx, rounded);
    // Compared as a whole bitmap: the old mask and the turn must both come back exactly.
    EXPECT_EQ(w->Model().Canvas.Layers[1].Bitmap, masked);

    // Undo takes the mask off again.
    qvtest::Click(w->SBUndo);
    // The record is looked up again, so the check does not depend on the earlier reference still
    // naming the live one after Undo.
    EXPECT_FALSE(w->Model().ImgMass.at(1)->MaskEnabled);
}
