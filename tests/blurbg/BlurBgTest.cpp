/*
 * Checks the background blur and the tilt-shift effect at two levels. The first tests call the
 * computing functions directly on small made-up photos and compare step names, single pixels and
 * band corners. The fixture tests then open a photo in the main form, start a command and work its
 * window, either through a show hook or as the next window to appear. The outcome is read from the
 * history list, from the bitmap in the main view or from a grab of the screen. The show hooks
 * outlive a single command, so a test that sets one clears it straight after use. The last test
 * reads stored macro values without any window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "corrections/CorrectionOperations.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "retouch/blurbg/BlurBgOps.h"
#include "retouch/blurbg/MainFormBlurBg.h"
#include "retouch/blurbg/TFormBlurBg.h"
#include "retouch/blurbg/TFormBlurBg0.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// A pattern in which neighbouring pixels differ, so that blurring shows up in a single pixel. Red
// stays within 40..219, green within 30..179 and blue within 0..199, so no channel overflows its
// byte. The seed shifts red and blue but not green. With seed 0 the pixel (100, 75) is (200, 105,
// 100) and (10, 140) is (110, 130, 0). Neither is grey, so a grey result there must come from an
// effect.
TBitmap32 Photo(int w, int h, int seed = 0)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(40 + (x * 7 + seed) % 180), uint8_t(30 + (y * 5) % 150), uint8_t((x * y + seed) % 200));
    }
    return b;
}

// An outline for the 200 x 150 photo, with its centre at (100, 75). The tests read that pixel as
// the object and (10, 140), left of the outline and below it, as the background.
const std::vector<QPoint> kSquare = {{60, 40}, {140, 40}, {140, 110}, {60, 110}};

// The box of the pixels of a grab of the view that differ from its
// background (the colour of its top-left corner): where the picture shows.
QRect ShownPictureBox(QWidget* view)
{
    // The picture must leave the top-left corner of the view free, since that pixel is taken as
    // the background. Photo pixels that happen to have the background's colour do no harm inside
    // the picture, because only the outermost differing pixels set the box. A view with nothing in
    // it gives a null rectangle.
    const QImage shot = qvtest::GrabScreen(view);
    const QRgb background = shot.pixel(0, 0);
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Compares the three colour channels only; alpha plays no part.
bool IsGrey(TColor32 c) { return RedComponent(c) == GreenComponent(c) && GreenComponent(c) == BlueComponent(c); }

} // namespace

// The order of blur and effect for every target with and without blurring
// first: the effect on the whole photo comes before the cut, and with blur
// first the background of "whole photo" is the effect of the blurred photo.
TEST(BlurBgRun, StepsFollowTheTargetAndBlurFirst)
{
    struct Case { TBlurBgTarget target; bool first; QStringList steps; } cases[] = {
        {TBlurBgTarget::Background, false, {"cut", "effect background", "blur", "merge"}},
        {TBlurBgTarget::Background, true, {"cut", "blur", "effect background", "merge"}},
        {TBlurBgTarget::Selection, false, {"cut", "effect object", "blur", "merge"}},
        {TBlurBgTarget::Selection, true, {"cut", "blur", "effect object", "merge"}},
        {TBlurBgTarget::All, false, {"effect photo", "cut", "blur", "merge"}},
        {TBlurBgTarget::All, true, {"effect photo", "cut", "reload", "blur", "effect background", "merge"}},
    };
    const TBitmap32 photo = Photo(200, 150);
    for (const Case& c : cases) {
        TBlurBgParams p;
        p.Effect = int(TBlurBgEffect::Mono);
        p.Target = c.target;
        p.BlurBefore = c.first;
        std::vector<QString> trace;
        TBitmap32 out;
        // The run writes the name of each step into trace as it goes, so the order can be compared
        // without judging pixels. The effect needs no file here, hence the empty context.
        ASSERT_TRUE(RunBlurBackground(photo, kSquare, p, {}, out, nullptr, &trace));
        EXPECT_EQ(QStringList(trace.begin(), trace.end()), c.steps) << int(c.target) << c.first;
    }
    TBitmap32 out;
    EXPECT_FALSE(RunBlurBackground(photo, {{1, 1}, {5, 5}}, {}, {}, out));  // no outline
}

TEST(BlurBgRun, EffectsLandWhereTheTargetSays)
{
    // Both probed pixels are coloured in the source, so grey at the centre and colour outside show
    // which side of the outline the effect reached.
    const TBitmap32 photo = Photo(200, 150);
    TBlurBgParams p;
    p.Effect = int(TBlurBgEffect::Mono);
    p.Target = TBlurBgTarget::Selection;
    TBitmap32 out;
    ASSERT_TRUE(RunBlurBackground(photo, kSquare, p, {}, out));
    EXPECT_TRUE(IsGrey(out.Pixel(100, 75)));   // the object grey
    EXPECT_FALSE(IsGrey(out.Pixel(10, 140)));  // the background in colour

    // No effect on the background: the object's inside keeps its pixels and
    // the background is blurred by W / 1000 * 2 * position.
    p = {};
    // The reset above also dropped the target and the effect. On this photo the formula gives a
    // radius of 200 / 1000 * 2 * 11 = 4.4, enough to change the probed background pixel.
    p.Blur = 11;
    ASSERT_TRUE(RunBlurBackground(photo, kSquare, p, {}, out));
    EXPECT_EQ(out.Pixel(100, 75), photo.Pixel(100, 75));
    EXPECT_NE(out.Pixel(10, 140), photo.Pixel(10, 140));
    EXPECT_DOUBLE_EQ(BlurBgRadius(1000, 1), 2.0);

    // Frost without its map names the file and leaves the layer.
    p.Effect = int(TBlurBgEffect::Frost);
    // The path leads nowhere on purpose. The run must still return true, and the check looks for
    // the file's name alone, so the wording of the warning may change.
    TBlurBgContext ctx;
    ctx.PlasmaPath = QStringLiteral("/nowhere/502.jpg");
    QString warning;
    ASSERT_TRUE(RunBlurBackground(photo, kSquare, p, ctx, out, &warning));
    EXPECT_TRUE(warning.contains(QStringLiteral("502.jpg")));
}

// The band of the defaults on 1000 x 600 is centred at y 360 with half-height
// 105; tilting widens it by (R - cy) k a / 112.5, alike for 30 and 60 degrees.
TEST(TiltShiftBand, PolygonForAngles)
{
    // The photo's diagonal, about 1166.19. A point this far from a centre inside the photo lies
    // outside it at any angle, so the ends of the band are never seen.
    const double R = std::sqrt(1000.0 * 1000 + 600 * 600);
    // Half of the band's share of the height: the edges 42.5 % and 77.5 % are 35 % apart, and 600
    // * 0.175 gives the half-height 105.
    const double k = 35 / 200.0;
    // The widening counts the degrees to the nearest multiple of 90: 60 is 30 away from 90, and
    // 135 is 45 away from both neighbours. It is therefore zero for a level or an upright band.
    struct Case { int angle; int widen; } cases[] = {{0, 0}, {30, 30}, {60, 30}, {90, 0}, {135, 45}, {180, 0}};
    for (const Case& c : cases) {
        TTiltShiftParams p;
        p.Angle = c.angle;
        const TTiltBand b = TiltShiftBand(1000, 600, p, true);
        EXPECT_EQ(b.Centre, QPointF(500, 360));
        EXPECT_DOUBLE_EQ(b.HalfWidth, 105);
        // The 300 is half of the photo's height, not the band's centre at 360. For 30 degrees this
        // gives 105 + 866.19 * 0.175 * 30 / 112.5, about 145.42; for 135 degrees it is about
        // 165.63.
        const double e2 = 105 + (R - 300) * k * c.widen / 112.5;
        EXPECT_NEAR(b.Widened, e2, 1e-9) << c.angle;
        const double rad = c.angle * M_PI / 180;
        // One end of the band's axis, R back from the centre against the direction of the angle.
        // For 0 degrees it is (-666.19, 360), and the first two corners are (-666, 465) and (-666,
        // 255).
        const QPointF p0(500 - R * std::cos(rad), 360 - R * std::sin(rad));
        // Up to 45 degrees and from 135 on the corners are set off vertically, in between
        // horizontally. The sign turns over at the far end so that the first corner stays on the
        // same side of the axis's direction: below it at 0 degrees, left of it at 90, above it at
        // 180. Without that the polygon would run round the other way.
        if (c.angle <= 45) {
            EXPECT_EQ(b.Points[0], QPoint(int(std::lround(p0.x())), int(std::lround(p0.y() + e2))));
            EXPECT_EQ(b.Points[1], QPoint(int(std::lround(p0.x())), int(std::lround(p0.y() - e2))));
        } else if (c.angle < 135) {
            EXPECT_EQ(b.Points[0], QPoint(int(std::lround(p0.x() - e2)), int(std::lround(p0.y()))));
            EXPECT_EQ(b.Points[1], QPoint(int(std::lround(p0.x() + e2)), int(std::lround(p0.y()))));
        } else {
            EXPECT_EQ(b.Points[0], QPoint(int(std::lround(p0.x())), int(std::lround(p0.y() - e2))));
            EXPECT_EQ(b.Points[1], QPoint(int(std::lround(p0.x())), int(std::lround(p0.y() + e2))));
        }
    }
    // The wider zone: edges 42.5 and 77.5 give 21.25 .. 88.75 around 55 %.
    const TTiltBand zone = TiltShiftBand(1000, 600, TTiltShiftParams{}, false);
    // Each edge of the wider zone lies halfway between the band's edge and the photo's border:
    // 42.5 / 2 = 21.25 and (77.5 + 100) / 2 = 88.75. The band is not centred on the photo, so the
    // zone's middle moves from 360 to 330.
    EXPECT_DOUBLE_EQ(zone.Centre.y(), 600 * 0.55);
}

TEST(TiltShiftRender, BandStaysSharpAndTheBlurSliderAtZeroStillBlurs)
{
    const TBitmap32 photo = Photo(300, 200);
    TTiltShiftParams p;
    // The boost of contrast and saturation is switched off so that a changed pixel can be put down
    // to the blur alone.
    p.SatContr = false;
    TBitmap32 out;
    RenderTiltShift(photo, p, 1.0, true, out);
    // On a height of 200 the default band runs from 85 to 155 with its middle at 120. The row 5
    // probed next is far above it.
    EXPECT_EQ(out.Pixel(150, 120), photo.Pixel(150, 120));  // the band's middle
    EXPECT_NE(out.Pixel(150, 5), photo.Pixel(150, 5));
    p.BGBlur = 0;
    RenderTiltShift(photo, p, 1.0, true, out);
    EXPECT_NE(out.Pixel(150, 5), photo.Pixel(150, 5));
}

// Runs the commands on a real main form. Each test opens its photo from a temporary folder that is
// deleted with the fixture, and reads the outcome from the form's history and view.
class BlurBgCommand : public qvtest::MainFormFixture {
protected:
    // Saves the photo and opens it as a user's file would be. The name ends in .png because tests
    // compare the opened pixels with the bitmap in memory, and a lossy format would break that. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void OpenPhoto(const TBitmap32& photo, const char* name = "photo.png")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    int Steps() const { return form->HList->count(); }
    // Needs at least one row in the history, since item() returns null for a row that does not
    // exist; call it after a photo has been opened.
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    QTemporaryDir dir;
};

// Frost on the background: one step, and the object's inside untouched.
TEST_F(BlurBgCommand, FrostOnTheBackgroundAddsOneStepAndKeepsTheObject)
{
    // The map is put where the command looks for it in the user's data folder, so the effect
    // really runs instead of ending in the warning for a missing file. Its own seed gives it other
    // pixels than the photo's.
    TBitmap32 plasma = Photo(64, 64, 3);
    const QString plasmaPath = GetUserDataPath(QStringLiteral("Data/Plasma/502.jpg"));
    QDir().mkpath(QFileInfo(plasmaPath).absolutePath());
    ASSERT_TRUE(SaveImageFile(plasmaPath, Bitmap32ToNewIEBitmap(plasma), TImageIOParams{}, nullptr));
    const TBitmap32 photo = Photo(200, 150);
    OpenPhoto(photo);
    const int steps = Steps();
    // The hook stands in for the window's modal run: it shows the window, works it and returns the
    // result the command acts on. ASSERT macros return no value and would not compile in a lambda
    // that returns int, so failures in here are reported with EXPECT and the lambda runs on.
    BlurBgDialogShowHook() = [](TFormBlurBg& d) {
        d.show();
        EXPECT_TRUE(qvtest::WaitShown(&d));
        // The closed outline as the view reports it; drawing one with the
        // mouse is tested with the view itself.
        d.Imaga->SetPolygon(kSquare);
        emit d.Imaga->SelectionChange();
        // The list's rows must stay in the order of the enum's values, because the value is used
        // as the row number.
        d.EffectListBox->setCurrentRow(int(TBlurBgEffect::Frost));
        // A change of settings is drawn after a delay, not at once. Until the timer has run out
        // there may be no picture yet, and the check on the next line would be too early.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.RedrawTimer->isActive(); }, 3000));
        EXPECT_FALSE(d.Shown().Empty());
        qvtest::Click(d.ButtonApply);
        return d.result();
    };
    form->Command(QStringLiteral("BlurBackgroundMI"))->trigger();
    BlurBgDialogShowHook() = {};
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), QStringLiteral("Размытие фона"));
    const TBitmap32& now = form->ImgView->Bitmap();
    // The exact equality holds only because the photo went through a lossless file and the effect
    // kept to the background.
    EXPECT_EQ(now.Pixel(100, 75), photo.Pixel(100, 75));
    EXPECT_NE(now.Pixel(10, 140), photo.Pixel(10, 140));
    EXPECT_FALSE(form->GetBlockProcess());

    // Cancel adds nothing.
    BlurBgDialogShowHook() = [](TFormBlurBg&) { return int(QDialog::Rejected); };
    form->Command(QStringLiteral("BlurBackgroundMI"))->trigger();
    BlurBgDialogShowHook() = {};
    EXPECT_EQ(Steps(), steps + 1);
}

// Esc from any control drops an outline in force and keeps the window (the
// outline is the user's work); with none left, Esc closes without a step.
TEST_F(BlurBgCommand, EscFromASliderDropsTheOutlineAndOnlyThenCloses)
{
    OpenPhoto(Photo(200, 150));
    const int steps = Steps();
    BlurBgDialogShowHook() = [](TFormBlurBg& d) {
        d.show();
        EXPECT_TRUE(qvtest::WaitShown(&d));
        d.Imaga->SetPolygon(kSquare);
        emit d.Imaga->SelectionChange();
        EXPECT_TRUE(d.OutlineInForce());
        d.BGBlurBar->setFocus();
        // The key is sent to the slider, not to the window, so this covers Esc reaching the
        // window's handling while a control has the focus.
        QTest::keyClick(d.BGBlurBar, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.OutlineInForce());
        // The outline has gone with the first press, so the same key now closes the window.
        QTest::keyClick(d.BGBlurBar, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        return d.result();
    };
    form->Command(QStringLiteral("BlurBackgroundMI"))->trigger();
    BlurBgDialogShowHook() = {};
    EXPECT_EQ(Steps(), steps);
}

TEST_F(BlurBgCommand, TiltShiftRedrawsAfterTheSlidersStopAndReplaysWithoutTheDialog)
{
    OpenPhoto(Photo(320, 240));
    const TBitmap32 original = form->ImgView->Bitmap();
    // Recording starts after the photo is open, so opening it does not become an operation and the
    // macro holds the effect alone.
    form->StartMacroRecording();
    auto byHand = [](TFormBlurBg0& d) {
        d.show();
        EXPECT_TRUE(qvtest::WaitShown(&d));
        // Counted after the window is up, because the preview drawn on opening may already have
        // raised the number. The checks below then speak only of drawings caused by this test.
        const int before = d.Renders;
        d.AngleBar->setValue(30);
        EXPECT_EQ(d.AngleSedit->value(), 30);  // the spin edit mirrors the slider
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.Renders == before + 1; }, 3000));
        // Without automatic redraw only the guides move.
        d.AutomaticReTiltCB->setChecked(false);
        EXPECT_TRUE(d.ApplayTiltsBtn->isEnabled());
        d.XBar->setValue(40);
        // Once the delay has run out the guides have moved and nothing was drawn.
        EXPECT_TRUE(d.BorderBlurTimer->isActive());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.BorderBlurTimer->isActive(); }, 5000));
        EXPECT_EQ(d.Renders, before + 1);
        EXPECT_EQ(d.Imaga->Guides().size(), 4u);
        // From here the settings are angle 30, X 40 and no boost, with the rest at their defaults.
        // The hand-made run further down must set the same ones, or its picture could not equal
        // the replayed one.
        d.SatContrCB->setChecked(false);
        qvtest::Click(d.ButtonApply);
        return d.result();
    };
    TiltShiftDialogShowHook() = byHand;
    form->Command(QStringLiteral("TShiftMI"))->trigger();
    ASSERT_EQ(LastStep(), QStringLiteral("Эффект миниатюры"));
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    // One operation for the whole visit: the moves of the sliders and the redraws of the preview
    // are not recorded on their own.
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 44);
    macros->Name = QStringLiteral("Миниатюра");

    // On another photo: by hand, then the replay with no window shown.
    OpenPhoto(Photo(200, 260, 5), "other.png");
    const TBitmap32 other = form->ImgView->Bitmap();
    TiltShiftDialogShowHook() = [](TFormBlurBg0& d) {
        TTiltShiftParams p;
        p.X = 40;
        p.Angle = 30;
        p.SatContr = false;
        d.SetParams(p);
        d.show();
        EXPECT_TRUE(qvtest::WaitShown(&d));
        qvtest::Click(d.ButtonApply);
        return d.result();
    };
    form->Command(QStringLiteral("TShiftMI"))->trigger();
    const TBitmap32 handMade = form->ImgView->Bitmap();
    EXPECT_FALSE(handMade == other);
    // The last row is the step just made, so the row before it takes the picture back to the
    // opened photo. The next line makes sure of that, since a replay on top of the finished effect
    // would prove nothing.
    qvtest::ClickRow(form->HList, form->HList->count() - 2);
    ASSERT_TRUE(form->ImgView->Bitmap() == other);
    int shown = 0;
    // Counts each opening and cancels it, so a replay that did ask for the window would neither
    // hang nor pass the check on the count.
    TiltShiftDialogShowHook() = [&](TFormBlurBg0&) { return ++shown, int(QDialog::Rejected); };
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    TiltShiftDialogShowHook() = {};
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(form->ImgView->Bitmap() == handMade);
}

// Opened from its menu item, the tilt-shift window shows the photo at 0.98 of
// the size that fits its view, and again after the window is resized.
TEST_F(BlurBgCommand, TiltShiftShowsThePictureFittedToItsViewAndRefitsOnResize)
{
    OpenPhoto(Photo(1600, 1200));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // Set at the very end of the callback. A failed ASSERT inside leaves only the lambda, and a
    // window that never came would not run it at all; the check after the call catches both.
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("TShiftMI")); },
                           [&](QWidget& w) {
                               auto* d = qobject_cast<TFormBlurBg0*>(&w);
                               ASSERT_NE(d, nullptr);
                               // Takes the larger of the two shares, because only the side that
                               // limits the fit reaches 0.98. In a view of 600 x 500 the photo
                               // would fit as 600 x 450 and be shown as 588 x 441, which gives
                               // 0.98 across and 0.88 down. The tolerance allows 0.965 to 0.995
                               // for rounding to whole pixels.
                               auto expectFitted = [&] {
                                   const QRect box = ShownPictureBox(d->Imaga);
                                   const QSize view = d->Imaga->size();
                                   const double share = std::max(double(box.width()) / view.width(),
                                                                 double(box.height()) / view.height());
                                   EXPECT_NEAR(share, 0.98, 0.015) << box.width() << "x" << box.height() << " in "
                                                                   << view.width() << "x" << view.height();
                               };
                               expectFitted();
                               const QSize before = d->Imaga->size();
                               w.resize(w.width() + 150, w.height() + 80);
                               // A new window size reaches the view through the event loop, so the
                               // old size must be seen to change before anything is measured;
                               // otherwise the first fit could be measured twice.
                               EXPECT_TRUE(QTest::qWaitFor([&] { return d->Imaga->size() != before; }, 3000));
                               EXPECT_TRUE(qvtest::WaitShown(d));
                               // The refit's paint reaches the screen a moment later.
                               (void)QTest::qWaitFor(
                                   [&] {
                                       const QRect box = ShownPictureBox(d->Imaga);
                                       const QSize view = d->Imaga->size();
                                       return std::abs(std::max(double(box.width()) / view.width(),
                                                                double(box.height()) / view.height()) -
                                                       0.98) <= 0.015;
                                   },
                                   qvtest::kWindowWaitMs);
                               // The result of the wait above is dropped on purpose: if the time
                               // ran out, this repeated check fails and prints the sizes it
                               // measured.
                               expectFitted();
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// At 100 % the photo is larger than its view and both scroll bars show: the
// square between them shows the window's background, never the photo.
TEST_F(BlurBgCommand, ScrollCornerAtFullSizeIsPaintedPlain)
{
    // One flat colour, so that a photo pixel showing in the corner cannot be mistaken for the
    // window's own background.
    TBitmap32 green(1600, 1200);
    green.Clear(Color32(0, 200, 0));
    OpenPhoto(green);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("BlurBackgroundMI")); },
                           [&](QWidget& w) {
                               auto* d = qobject_cast<TFormBlurBg*>(&w);
                               ASSERT_NE(d, nullptr);
                               qvtest::Click(d->Scale100Button);
                               QScrollBar* across = nullptr;
                               QScrollBar* down = nullptr;
                               ASSERT_TRUE(QTest::qWaitFor(
                                   [&] {
                                       // Run again on each round of the wait, as the bars may
                                       // appear one after the other. The conditional picks which
                                       // of the two pointers receives the bar, and the wait ends
                                       // once both are set.
                                       for (QScrollBar* bar : d->Imaga->findChildren<QScrollBar*>())
                                           if (bar->isVisible())
                                               (bar->orientation() == Qt::Horizontal ? across : down) = bar;
                                       return across && down;
                                   },
                                   qvtest::kWindowWaitMs))
                                   << "no scroll bars at 100 %";
                               // The column comes from the vertical bar and the row from the
                               // horizontal one. With bars at x 500 and y 380, each 14 thick, the
                               // corner is the 14 x 14 square at (500, 380).
                               const QRect corner(down->x(), across->y(), down->width(), across->height());
                               const QRgb plain = d->Imaga->palette().window().color().rgb();
                               int photo = 0;
                               const QImage shot = qvtest::WaitScreen(d->Imaga, [&](const QImage& s) {
                                   // Set back for each grab, since the condition may be asked many
                                   // times. After the wait the variable holds the count of the
                                   // last grab only, and that is what the final check reports.
                                   photo = 0;
                                   for (int y = corner.top(); y <= corner.bottom(); ++y)
                                       for (int x = corner.left(); x <= corner.right(); ++x)
                                           photo += s.pixel(x, y) != plain;
                                   return photo == 0;
                               });
                               // The count starts at 0, so without this check a grab that brought
                               // no picture could pass as a plain corner.
                               EXPECT_FALSE(shot.isNull());
                               EXPECT_EQ(photo, 0) << "pixels of the corner " << corner.width() << "x"
                                                   << corner.height() << " not in the window's colour";
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

// The long check-box captions wrap in the narrow side column; a click on the
// caption toggles its box as a check box's own text would.
TEST_F(BlurBgCommand, ClickOnAWrappedCaptionTogglesItsBox)
{
    OpenPhoto(Photo(400, 300));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const struct {
        const char* command;
        QString caption;
    } cases[] = {
        {"BlurBackgroundMI", QStringLiteral("Размывать перед применением эффекта")},
        {"TShiftMI", QStringLiteral("Повысить контраст и насыщенность")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        bool inspected = false;
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
                               [&](QWidget& w) {
                                   // The caption and the box are separate widgets: the label
                                   // carries the text, the box only has it as its accessible name.
                                   // They are therefore looked up in two different ways, and both
                                   // must be found before anything is clicked.
                                   QLabel* caption = nullptr;
                                   for (QLabel* l : w.findChildren<QLabel*>())
                                       if (l->text() == c.caption)
                                           caption = l;
                                   QCheckBox* box = nullptr;
                                   for (QCheckBox* b : w.findChildren<QCheckBox*>())
                                       if (b->accessibleName() == c.caption)
                                           box = b;
                                   ASSERT_TRUE(caption && box);
                                   const bool was = box->isChecked();
                                   qvtest::Click(caption);
                                   EXPECT_NE(box->isChecked(), was);
                                   // The second click shows that the caption switches both ways,
                                   // whatever state the box started in.
                                   qvtest::Click(caption);
                                   EXPECT_EQ(box->isChecked(), was);
                                   inspected = true;
                               });
        EXPECT_TRUE(inspected);
    }
}

// A step written before the boost was stored (six pieces) replays with it.
TEST(TiltShiftOperation, SixPiecesReplayWithTheBoost)
{
    // Only the seventh piece holds the boost. With six pieces it is missing, and the missing value
    // has to read as true.
    const TOperationValues six = ReadOperationValues(TMacroOperationId::TiltShift,
                                                     {"2", "3", "50", "60", "35", "0"});
    EXPECT_TRUE(TiltShiftParamsOf(six).SatContr);
    // Pieces that are not numbers fall back to fixed values, among them 3 for the blur, 0 for the
    // feather and 20 for the focus. The seventh piece is readable and still counts, so the boost
    // is off here.
    const TOperationValues bad = ReadOperationValues(TMacroOperationId::TiltShift,
                                                     {"x", "y", "z", "w", "v", "u", "False"});
    const TTiltShiftParams p = TiltShiftParamsOf(bad);
    EXPECT_EQ(p.BGBlur, 3);
    EXPECT_EQ(p.Feather, 0);
    EXPECT_EQ(p.Focus, 20);
    EXPECT_FALSE(p.SatContr);
}
