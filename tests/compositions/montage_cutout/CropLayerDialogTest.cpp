// "Обрезка слоя": drawing, the preview, Reset, OK and Cancel, and the run
// without a window, worked through the dialog's controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

#include "compositions/montage/cutout/TFormCropLayer.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/TZoomBar.h"
#include "support/WindowDriver.h"

namespace {

// Most tests here call RunShown, which starts a modal run and has a hook work the dialog's own
// controls, then compare the returned cut-out with numbers taken from the source. The source is
// split into two flat colours at w / 2, so the wand has a clear seam to stop at and a pixel tells
// which half it came from. At and Drag turn picture points into viewport events, so the view has
// to be laid out and fitted before they are used. Two tests fill and drive a dialog directly
// instead.
TBitmap32 TwoColour(int w, int h)
{
    TBitmap32 b(w, h);
    b.Clear(Color32(30, 90, 200));
    b.FillRect(w / 2, 0, w, h, Color32(220, 200, 40));
    return b;
}

// Viewport position of a picture point of the dialog's view.
QPoint At(TFormCropLayer& d, double x, double y)
{
    // Rounded to whole viewport pixels, so a point mapped back to the picture can be slightly off;
    // sizes drawn with the mouse are therefore mostly checked with a tolerance.
    return d.Imaga->BitmapToViewport(QPointF(x, y)).toPoint();
}

// Presses, moves once and releases. Both points are in picture coordinates and are mapped at the
// current zoom, so the zoom must not change during the drag.
void Drag(TFormCropLayer& d, QPointF from, QPointF to)
{
    QWidget* vp = d.Imaga->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, At(d, from.x(), from.y()));
    // A move has no button of its own, hence NoButton first; LeftButton in the held buttons is
    // what tells a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(At(d, to.x(), to.y())), vp->mapToGlobal(QPointF(At(d, to.x(), to.y()))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the view has handled the move before the release follows.
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, At(d, to.x(), to.y()));
}

// Runs the shown cut-out with hook working the dialog.
bool RunShown(const TTagBitmap& record, const TBitmap32& source, TCutOutResult& result,
              const std::function<void(TFormCropLayer&)>& work)
{
    // Set before Run, since the dialog is worked from inside its modal run. An ASSERT in the hook
    // leaves only the lambda, not the calling test.
    SetModalShowHook([&](QDialog& dlg) {
        auto* d = qobject_cast<TFormCropLayer*>(&dlg);
        ASSERT_NE(d, nullptr);
        // The resize and the pending layout events come before the fit, so that the zoom is worked
        // out from the final viewport and At gives stable positions.
        d->resize(1000, 700);
        QApplication::processEvents();
        d->ZoomBar->FitenButton();
        work(*d);
    });
    TCropLayerCutOut cut;
    const bool ok = cut.Run(record, source, true, result);
    // The hook holds references to this call's arguments, so it is taken off before they go out of
    // scope.
    SetModalShowHook(nullptr);
    return ok;
}

}  // namespace

// Draws a 200 x 200 ellipse with the mouse and follows it through selection, preview, cut-out
// picture and stored stream.
TEST(CropLayerDialog, EllipseDrawnWithTheMouseIsCutOut)
{
    const TBitmap32 src = TwoColour(400, 300);
    TTagBitmap record;
    TCutOutResult result;
    ASSERT_TRUE(RunShown(record, src, result, [](TFormCropLayer& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Обрезка слоя"));
        EXPECT_TRUE(d.BtnRect->isChecked());
        EXPECT_EQ(d.BorderBlurBar->value(), 2);
        EXPECT_EQ(d.Imaga->CursorId(), 1785);
        d.BtnCircle->click();
        // Position 1 means no feathering, so the size of the result comes from the outline alone.
        d.BorderBlurBar->setValue(1);
        Drag(d, {100, 50}, {300, 250});
        ASSERT_FALSE(d.Selection().Empty());
        // The preview: the picture faded outside the ellipse.
        EXPECT_LT(AlphaComponent(d.Imaga->Bitmap().Pixel(5, 5)), 255);
        // The middle of the ellipse: (100 + 300) / 2 = 200 and (50 + 250) / 2 = 150.
        EXPECT_EQ(AlphaComponent(d.Imaga->Bitmap().Pixel(200, 150)), 255);
        d.ButtonApply->click();
    }));
    // 300 - 100 = 200 pixels across; the 3 allow for mouse positions rounded to the screen.
    EXPECT_NEAR(result.Picture.Width(), 200, 3);
    EXPECT_NEAR(result.Picture.Height(), 200, 3);
    EXPECT_EQ(AlphaComponent(result.Picture.Pixel(0, 0)), 0);
    EXPECT_EQ(result.BorderBlurBarPosition, 1);
    TMontageSelection stored;
    // The stream is read back to show that the outline itself was stored, not only its picture.
    ASSERT_TRUE(ReadSelectionStream(result.SelectionStream, stored));
    EXPECT_TRUE(stored.HasPolygons());
}

// Opens with a stored 50 x 50 selection, so Reset has something to remove and OK would otherwise
// return a small piece.
TEST(CropLayerDialog, ResetThenOkKeepsTheWholePicture)
{
    const TBitmap32 src = TwoColour(200, 100);
    TTagBitmap record;
    TMontageSelection s;
    s.AddPolygon(RectanglePolygon(QRect(10, 10, 50, 50)));
    record.SelectionStream = WriteSelectionStream(s);
    record.BorderBlurBarPosition = 3;
    TCutOutResult result;
    ASSERT_TRUE(RunShown(record, src, result, [](TFormCropLayer& d) {
        EXPECT_EQ(d.BorderBlurBar->value(), 3);
        EXPECT_FALSE(d.Selection().Empty());
        d.ButtonClear->click();
        EXPECT_EQ(d.Imaga->Bitmap(), d.Source);
        d.ButtonApply->click();
    }));
    EXPECT_EQ(result.Picture, src);
    // No selection is stored as an empty stream, the same form WriteSelectionStream gives for an
    // empty selection.
    EXPECT_TRUE(result.SelectionStream.isEmpty());
}

// Shows the dialog twice on one record: first OK with nothing touched, then Cancel after a drag.
TEST(CropLayerDialog, OkWithoutDrawingKeepsTheStoredSelectionAndCancelGivesNothing)
{
    const TBitmap32 src = TwoColour(200, 100);
    TTagBitmap record;
    TMontageSelection s;
    s.AddPolygon(RectanglePolygon(QRect(10, 20, 60, 40)));
    record.SelectionStream = WriteSelectionStream(s);
    record.BorderBlurBarPosition = 1;
    TCutOutResult result;
    ASSERT_TRUE(RunShown(record, src, result, [](TFormCropLayer& d) { d.ButtonApply->click(); }));
    // With the slider at 1 the stored 60 x 40 rectangle is cut exactly, without a feathered rim.
    EXPECT_EQ(result.Picture.Width(), 60);
    EXPECT_EQ(result.Picture.Height(), 40);
    EXPECT_EQ(result.SelectionStream, record.SelectionStream);

    // A fresh result, so a picture left over from the first run cannot hide what Cancel does.
    TCutOutResult cancelled;
    EXPECT_FALSE(RunShown(record, src, cancelled, [](TFormCropLayer& d) {
        Drag(d, {0, 0}, {150, 90});
        d.ButtonCancel->click();
    }));
    EXPECT_TRUE(cancelled.Picture.Empty());
}

// Draws an outline by single clicks ended with a double click, then in a second run selects a
// colour region with one click.
TEST(CropLayerDialog, PolygonByClicksAndMagicWandByOneClick)
{
    const TBitmap32 src = TwoColour(200, 100);
    TTagBitmap record;
    TCutOutResult polygon;
    ASSERT_TRUE(RunShown(record, src, polygon, [](TFormCropLayer& d) {
        d.BtnPolygon->click();
        d.BorderBlurBar->setValue(1);
        QWidget* vp = d.Imaga->viewport();
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 20, 10));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 120, 10));
        // Two corners are no area yet.
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 120, 10));
        // The refused outline leaves nothing behind, so the next click starts a new polygon with
        // its first corner.
        EXPECT_TRUE(d.Selection().Empty());
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 20, 10));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 120, 10));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 120, 80));
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, At(d, 20, 80));
        // Exactly one: the earlier two-corner attempt must not be stored beside the real outline.
        ASSERT_EQ(d.Selection().Polygons().size(), 1u);
        d.ButtonApply->click();
    }));
    // From x 20 to 120 is 100 pixels, from y 10 to 80 is 70.
    EXPECT_NEAR(polygon.Picture.Width(), 100, 2);
    EXPECT_NEAR(polygon.Picture.Height(), 70, 2);

    TCutOutResult wand;
    ASSERT_TRUE(RunShown(record, src, wand, [](TFormCropLayer& d) {
        d.BtnMagic->click();
        d.BorderBlurBar->setValue(1);
        // The half pixels aim at the middle of pixel (150, 50), well inside the right half, so
        // rounding cannot move the pick over the seam at x = 100.
        QTest::mouseClick(d.Imaga->viewport(), Qt::LeftButton, Qt::NoModifier, At(d, 150.5, 50.5));
        d.ButtonApply->click();
    }));
    EXPECT_EQ(wand.Picture.Width(), 100);
    EXPECT_EQ(wand.Picture.Height(), 100);
    // The right half starts at x = 100, so pixel 10 of the cut-out is pixel 110 of the source.
    EXPECT_EQ(wand.Picture.Pixel(10, 10), src.Pixel(110, 10));
}

// Works on a dialog that is never run modally: FormShow is called by hand and the timer's handler
// directly, so nothing waits for real time.
TEST(CropLayerDialog, BorderSliderPreviewsAfterAPause)
{
    TFormCropLayer d;
    d.Source = TwoColour(300, 200);
    d.FormShow();
    TMontageSelection s;
    s.AddPolygon(RectanglePolygon(QRect(50, 50, 100, 100)));
    d.BorderBlurBar->setValue(1);
    d.SetSelection(s);
    // A copy of the hard-edged preview, against which both the unchanged and the redrawn state are
    // compared.
    const TBitmap32 hard = d.Imaga->Bitmap();
    d.BorderBlurBar->setValue(11);
    EXPECT_TRUE(d.BorderBlurTimer->isActive());
    EXPECT_EQ(d.BorderBlurTimer->interval(), 300);
    // Moving the slider only starts the timer; the preview stays as it was until the timer fires.
    EXPECT_EQ(d.Imaga->Bitmap(), hard);
    // Stopped before the handler is called, so that a later tick cannot redraw the preview a
    // second time.
    d.BorderBlurTimer->stop();
    d.BorderBlurTimerTimer();
    EXPECT_NE(d.Imaga->Bitmap(), hard);
}

// Cuts the same record through the dialog's OK and through Run without a window, and expects
// identical pictures.
TEST(CropLayerDialog, RunWithoutWindowMatchesTheDialogsApply)
{
    const TBitmap32 src = TwoColour(320, 240);
    TTagBitmap record;
    TMontageSelection s;
    s.AddPolygon(EllipsePolygon(QRect(40, 30, 100, 80)));
    record.SelectionStream = WriteSelectionStream(s);
    record.BorderBlurBarPosition = 4;
    // The outline was drawn at half the size of the 640 x 480 picture, so its 100 x 80 box grows
    // to 200 x 160.
    record.SelKoef = 2.0;
    const TBitmap32 big = TwoColour(640, 480);

    TFormCropLayer d;
    // Everything the record holds is handed over before FormShow, standing in for what a shown run
    // is given.
    d.Source = big;
    d.SelectionStream = record.SelectionStream;
    d.SelKoef = record.SelKoef;
    d.BorderBlurBar->setValue(record.BorderBlurBarPosition);
    d.FormShow();
    qvtest::Click(d.ButtonApply);
    EXPECT_EQ(d.result(), QDialog::Accepted);

    TCropLayerCutOut cut;
    TCutOutResult silent;
    ASSERT_TRUE(cut.Run(record, big, false, silent));
    EXPECT_EQ(silent.Picture, d.Result);
    // Grown twice and feathered by 640 / 1000 x 2 x 4 = 5.12 pixels.
    EXPECT_GT(silent.Picture.Width(), 200);
    // The rim may add at most two radii on either side: 200 + 4 x 5.12 = 220.48.
    EXPECT_LT(silent.Picture.Width(), 200 + 2 * 2 * 5.12);

    // A stream that cannot be read makes the run fail instead of returning the whole picture.
    record.SelectionStream = "damaged";
    EXPECT_FALSE(cut.Run(record, big, false, silent));
}

// Loads a stored rectangle and edits it with two drags; the second starts from the corner where
// the first one left it.
TEST(CropLayerDialog, SelectionIsMovedFromInsideAndSizedByItsCorner)
{
    const TBitmap32 src = TwoColour(400, 300);
    TTagBitmap record;
    TMontageSelection s;
    s.AddPolygon(RectanglePolygon(QRect(100, 100, 100, 50)));
    record.SelectionStream = WriteSelectionStream(s);
    record.BorderBlurBarPosition = 1;
    TCutOutResult result;
    ASSERT_TRUE(RunShown(record, src, result, [](TFormCropLayer& d) {
        // Dragged from inside: the same rectangle 40 to the right, 20 down.
        Drag(d, {150, 120}, {190, 140});
        // The stored outline runs from (100, 100) to (200, 150), and the move adds (40, 20) to
        // both corners. The expected QRect is built from the two corner points themselves.
        EXPECT_EQ(OutlineBounds(d.Selection()), QRect(QPoint(140, 120), QPoint(240, 170)));
        // Its bottom-right corner pulled out: the top-left corner stays.
        Drag(d, {240, 170}, {300, 250});
        EXPECT_EQ(OutlineBounds(d.Selection()), QRect(QPoint(140, 120), QPoint(300, 250)));
        d.ButtonApply->click();
    }));
    // 300 - 140 = 160 and 250 - 120 = 130.
    EXPECT_EQ(result.Picture.Width(), 160);
    EXPECT_EQ(result.Picture.Height(), 130);
    EXPECT_EQ(result.Picture.Pixel(0, 0), src.Pixel(140, 120));
}
