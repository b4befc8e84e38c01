/*
 * Drives the horizon-straightening dialog, where a line drawn over the picture gives the angle by
 * which it is turned and cropped. Two tests work on a dialog of their own, activated with a copy
 * of the photo, and check the measured angle, the preview and the dragging of the line. The other
 * two go through the main form's menu command, with a modal hook that operates the dialog in place
 * of the user. These compare the photo, the history list and the recorded macro after OK, and
 * check that Cancel leaves no trace.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

#include "automation/MacrosManager.h"
#include "corrections/TForm4.h"
#include "corrections/THoras.h"
#include "corrections/ops/GeometryOps.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "corrections/TEditPanel.h"

namespace {
template <class Form>
TEditPanel* Panel(const Form& form)
{
    // `&*` turns the smart pointer held by the fixture into the raw pointer that Of takes.
    return TEditPanel::Of(&*form);
}
}  // namespace

namespace {

class HorizonTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TIEBitmap bmp(60, 40);
        // The largest values are 59 * 4 = 236 and 39 * 6 = 234, so nothing wraps and no two pixels
        // share a colour. A wrong turn or crop therefore shows up in the bitmap comparisons.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 4), uint8_t(y * 6), uint8_t(x ^ y));
        const QString path = dir.filePath(QStringLiteral("h.png"));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    void TearDown() override
    {
        // Hooks set by the tests capture their locals by reference, so the hook must not outlive
        // the test body.
        SetHorizonModalHook({});
        MainFormFixture::TearDown();
    }
    // This is the live picture, not a snapshot: a test that needs the earlier state has to copy it
    // into a TBitmap32 first.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }

    // Draws a line on the dialog's view between two points of its picture.
    static void Draw(THoras& d, QPoint from, QPoint to)
    {
        TLineDrawView* v = d.Imagas;
        // Mouse events take widget coordinates, while callers give points of the dialog's bitmap.
        const QPoint a = v->BitmapToWidget(from).toPoint();
        const QPoint b = v->BitmapToWidget(to).toPoint();
        QTest::mousePress(v, Qt::LeftButton, {}, a);
        QTest::mouseMove(v, (a + b) / 2);
        QTest::mouseMove(v, b);
        QTest::mouseRelease(v, Qt::LeftButton, {}, b);
    }
    static double Angle(const THoras& d)
    {
        bool ok = false;
        // The field is parsed by Russian rules, with a decimal comma. Unreadable text fails the
        // test without stopping it.
        const double a = QLocale(QLocale::Russian).toDouble(d.Ugl->text(), &ok);
        EXPECT_TRUE(ok) << d.Ugl->text().toStdString();
        return a;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(HorizonTest, MeasuredAngleFollowsTheLineWhicheverEndItStartsFrom)
{
    THoras d;
    const TBitmap32 picture = Picture();
    // The arctangent is taken in float and only then widened. One taken in double could differ by
    // more than the 1e-9 allowed below. For 25 down over 100 across the result is about 14.04
    // degrees.
    const double slope = double(std::atan(25.0f / 100.0f)) * 180.0 / std::numbers::pi;
    struct Case {
        QPoint from, to;
        double angle;
    };
    // The points belong to the dialog's bitmap, which is as wide as its view, so they may lie far
    // outside the 60 by 40 photo.
    for (const Case& c : {Case{{100, 100}, {200, 125}, -slope},  // left end higher: downwards
                          Case{{200, 125}, {100, 100}, -slope},  // the same line from its right end
                          Case{{100, 125}, {200, 100}, slope},   // rising
                          Case{{300, 50}, {300, 250}, 90.0}}) {
        d.FormActivate(picture);
        EXPECT_EQ(d.Imagas->Bitmap().Width(), d.Imagas->width());
        EXPECT_FALSE(d.Bn2->isEnabled());
        Draw(d, c.from, c.to);
        ASSERT_TRUE(d.Imagas->HasObject());
        EXPECT_TRUE(d.Bn2->isEnabled());
        EXPECT_FALSE(d.Bn1->isEnabled());
        const TBitmap32 shown = d.Imagas->Bitmap();
        d.Bn2->click();
        EXPECT_NEAR(Angle(d), c.angle, 1e-9);
        EXPECT_TRUE(d.Bn1->isEnabled());
        EXPECT_FALSE(d.Imagas->HasObject());
        TBitmap32 turned = shown;
        // The turn is opposite in sign to the measured angle: a line measured at -14.04 is
        // levelled by turning +14.04.
        RotateAndCrop(turned, -Angle(d));
        EXPECT_EQ(d.Imagas->Bitmap(), turned);
        d.Bn3->click();  // reset: back to the unturned view, nothing enabled
        EXPECT_EQ(d.Imagas->Bitmap(), shown);
        EXPECT_FALSE(d.Bn1->isEnabled() || d.Bn2->isEnabled() || d.Bn3->isEnabled());
        d.FormClose();
    }
}

TEST_F(HorizonTest, DraggingTheLineShowsItsOffsetInTheTitle)
{
    THoras d;
    d.FormActivate(Picture());
    Draw(d, {100, 100}, {200, 150});
    // (150, 125) is the midpoint of the drawn line, so the press grabs that line.
    const QPoint mid = d.Imagas->BitmapToWidget(QPointF(150, 125)).toPoint();
    const QPoint to = d.Imagas->BitmapToWidget(QPointF(160, 145)).toPoint();
    QTest::mousePress(d.Imagas, Qt::LeftButton, {}, mid);
    QTest::mouseMove(d.Imagas, to);
    QTest::mouseRelease(d.Imagas, Qt::LeftButton, {}, to);
    const QPoint topLeft = d.Imagas->Line().p1();
    // Without this check, a line that never moved could still agree with the title.
    EXPECT_NE(topLeft, QPoint(100, 100));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("x=%1  y=%2").arg(topLeft.x()).arg(topLeft.y()));
}

TEST_F(HorizonTest, OkTurnsThePictureAsOneStepAndReplaysFromTheMacro)
{
    const TBitmap32 original = Picture();
    double measured = 0;
    int shownHelp = 0;
    SetHorizonModalHook([&](QDialog& dialog) {
        // The type is tested first because the cast further down is valid only for THoras.
        if (qobject_cast<TForm4*>(&dialog)) {
            ++shownHelp;
            return int(QDialog::Accepted);
        }
        auto& d = static_cast<THoras&>(dialog);
        // Button1 opens the help dialog, which calls this same hook again from inside the first
        // call.
        d.Button1->click();
        Draw(d, {100, 100}, {300, 140});
        d.Bn2->click();
        measured = Angle(d);
        d.Bn1->click();
        return d.result();
    });
    form->StartMacroRecording();
    QAction* item = form->Command(QStringLiteral("N220"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();

    EXPECT_EQ(shownHelp, 1);
    // The line falls 40 over 200, a slope of 0.2, or about -11.31 degrees.
    EXPECT_NEAR(measured, -double(std::atan(0.2f)) * 180.0 / std::numbers::pi, 1e-9);
    TBitmap32 expected = original;
    RotateAndCrop(expected, -measured);
    EXPECT_EQ(Picture(), expected);
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Горизонт"));
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 22);

    // Recording has already stopped, so the undo stays out of the macro. The replay must start
    // from the original pixels to be comparable.
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    ASSERT_EQ(Picture(), original);
    SetHorizonModalHook([](QDialog&) -> int {
        ADD_FAILURE() << "a replay shows no dialog";
        return QDialog::Rejected;
    });
    macros->Name = QStringLiteral("Горизонт");
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), expected);
}

TEST_F(HorizonTest, CancelChangesNothing)
{
    const TBitmap32 original = Picture();
    const int lines = form->HList->count();
    // A recognisable earlier angle, so that one leaking out of the cancelled dialog would be
    // noticed.
    Panel(form)->State.ugl = QStringLiteral("3");
    SetHorizonModalHook([](QDialog& dialog) {
        auto& d = static_cast<THoras&>(dialog);
        Draw(d, {50, 50}, {250, 90});
        d.Bn2->click();
        d.btbtnCancel->click();
        return d.result();
    });
    qvtest::ClickMenuItem(*form, QStringLiteral("N220"));
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(form->HList->count(), lines);
    EXPECT_EQ(Panel(form)->State.ugl, QStringLiteral("3"));
    EXPECT_FALSE(form->BlockProcess());
    THoras* d = HorasForm(form.get());  // closed clean for the next use
    EXPECT_FALSE(d->Imagas->HasObject() || d->Bn1->isEnabled());
}
