// The Levels and Curves commands: previews, OK and Cancel, recording and replay.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "automation/MacrosManager.h"
#include "corrections/curves/CurvesOps.h"
#include "corrections/curves/MainFormCurves.h"
#include "corrections/curves/TCurvesMod.h"
#include "corrections/levels/BitmapCanvas.h"
#include "corrections/levels/LevelsOps.h"
#include "corrections/levels/MainFormLevels.h"
#include "corrections/levels/TLevelsMod.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class LevelsCurvesDialogTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        LevelsDialogShowHook() = nullptr;
        CurvesDialogShowHook() = nullptr;
        MainFormFixture::TearDown();
    }
    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9 + shade), uint8_t(shade + y), uint8_t(y * 3 + x));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    QString LastLine() const { return form->HList->item(form->HList->count() - 1)->text(); }
    static uint64_t Sum(const TBitmap32& b)
    {
        uint64_t s = 0;
        for (size_t i = 0; i < b.PixelCount(); ++i)
            s += RedComponent(b.Bits()[i]) + GreenComponent(b.Bits()[i]) + BlueComponent(b.Bits()[i]);
        return s;
    }

    QTemporaryDir dir;
};

// Through the window: Изображение › Уровни, the black input marker dragged
// with the mouse darkens the photo at once, the Cancel button puts back
// every pixel and adds no step.
TEST_F(LevelsCurvesDialogTest, LevelsPreviewDarkensAndCancelRestoresExactly)
{
    OpenPicture(30, 20, 60);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const TBitmap32 original = Picture();
    const int lines = form->HList->count();
    bool ran = false;
    const bool shown = qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
        [&](QWidget& w) {
            auto* d = dynamic_cast<TLevelsMod*>(&w);
            ASSERT_TRUE(d);
            ran = true;
            EXPECT_EQ(form->BlockText, QStringLiteral("Уровни"));
            ASSERT_TRUE(d->chckbxPreview->isChecked());
            const int y = d->imgInputBar->height() / 2;
            qvtest::Drag(d->imgInputBar, QPoint(3, y), QPoint(3 + 100, y), Qt::LeftButton, Qt::NoModifier, 5);
            EXPECT_EQ(d->updwnLevelsLowInput->value(), d->Levels().low_input[0]);
            EXPECT_GT(d->Levels().low_input[0], 70);
            EXPECT_LT(Sum(Picture()), Sum(original)) << "the preview did not darken the photo";
            qvtest::Click(d->btbtnCancel);
        });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(form->HList->count(), lines);
    EXPECT_FALSE(form->BlockProcess());
}

// On the screen the gamma's arrows and the box beside them show the same
// gamma, before and after a step of the arrows.
TEST_F(LevelsCurvesDialogTest, GammaArrowsShowTheGammaOfTheBoxBesideThem)
{
    OpenPicture(30, 20, 60);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                           [](QWidget& w) {
                               auto* d = dynamic_cast<TLevelsMod*>(&w);
                               ASSERT_TRUE(d);
                               EXPECT_EQ(d->updwnLevelsGamma->text(), QStringLiteral("1"));
                               EXPECT_EQ(d->updwnLevelsGamma->text(), d->edtLevelsGamma->text());
                               // The up arrow at the box's top right.
                               qvtest::Click(d->updwnLevelsGamma, QPoint(d->updwnLevelsGamma->width() - 5, 4));
                               EXPECT_EQ(d->updwnLevelsGamma->value(), 11);
                               EXPECT_EQ(d->updwnLevelsGamma->text(), d->edtLevelsGamma->text());
                               EXPECT_NE(d->edtLevelsGamma->text(), QStringLiteral("1"));
                           });
}

TEST_F(LevelsCurvesDialogTest, LevelsOutputPointsSwappedInvertAndOkCommitsOneStep)
{
    OpenPicture(16, 12, 30);
    const TBitmap32 original = Picture();
    LevelsDialogShowHook() = [&](TLevelsMod& d) {
        d.updwnLevelsLowOutput->setValue(255);
        d.updwnLevelsHighOutput->setValue(0);
        return int(QDialog::Accepted);
    };
    form->Command(QStringLiteral("N140"))->trigger();
    EXPECT_EQ(LastLine(), QStringLiteral("Уровни"));
    for (size_t i = 0; i < original.PixelCount(); ++i)
        ASSERT_EQ(Picture().Bits()[i], original.Bits()[i] ^ 0x00FFFFFFu) << i;
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(Picture(), original);
}

TEST_F(LevelsCurvesDialogTest, UncheckedPreviewStillCommitsTheMappedPicture)
{
    OpenPicture(16, 12, 90);
    const TBitmap32 original = Picture();
    TLevels expected;
    expected.high_input[2] = 128;
    LevelsDialogShowHook() = [&](TLevelsMod& d) {
        d.chckbxPreview->setChecked(false);
        d.ChangeLevelsChannelByIndex(2);
        d.updwnLevelsHighInput->setValue(128);
        EXPECT_EQ(Picture(), original);
        return int(QDialog::Accepted);
    };
    form->Command(QStringLiteral("N140"))->trigger();
    TBitmap32 mapped = original;
    ApplyLevels(mapped, expected);
    EXPECT_EQ(Picture(), mapped);
}

TEST_F(LevelsCurvesDialogTest, LargePictureIsPreviewedOnAScreenSizedCopy)
{
    const QSize screen = form->screen()->geometry().size();
    OpenPicture(screen.width() + 40, screen.height() + 30, 10);
    const TBitmap32 original = Picture();
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                           [&](QWidget& w) {
                               auto* d = dynamic_cast<TLevelsMod*>(&w);
                               ASSERT_TRUE(d);
                               qvtest::Click(d->btnAutoAdjustment);
                               EXPECT_LT(Picture().Width(), original.Width());
                               EXPECT_LT(Picture().Height(), original.Height());
                               qvtest::Click(d->btbtnOK);
                           });
    TGimpHistogram32 h;
    h.gimp_histogram_calculate(original);
    TLevels expected;
    expected.levels_stretch(&h, true);
    TBitmap32 mapped = original;
    ApplyLevels(mapped, LevelsFromPositions(LevelsPositions(expected)));
    EXPECT_EQ(Picture(), mapped);
}

TEST_F(LevelsCurvesDialogTest, CurvesFollowTheMouseOnReleaseAndCancelRestores)
{
    OpenPicture(20, 14, 100);
    const TBitmap32 original = Picture();
    CurvesDialogShowHook() = [&](TCurvesMod& d) {
        EXPECT_EQ(form->BlockText, QStringLiteral("Кривые"));
        d.GraphMouse(0, 128, 60, true);  // lift the middle
        d.GraphMouse(1, 128, 50, true);
        EXPECT_EQ(Picture(), original);  // not during the drag
        d.GraphMouse(2, 128, 50, false);
        EXPECT_GT(Sum(Picture()), Sum(original));
        return int(QDialog::Rejected);
    };
    form->Command(QStringLiteral("N141"))->trigger();
    EXPECT_EQ(Picture(), original);
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(LevelsCurvesDialogTest, RecordedLevelsAndCurvesReplayToTheCommittedPixels)
{
    OpenPicture(24, 18, 40);
    const TBitmap32 original = Picture();
    form->StartMacroRecording();
    LevelsDialogShowHook() = [&](TLevelsMod& d) {
        d.ChangeLevelsChannelByIndex(1);
        // A grey-marker drag gives gammas between the up-down's steps.
        const TLevelsMarkers m = LevelsMarkerPositions(d.Levels(), 1, d.imgInputBar->Bitmap.Width());
        d.InputBarMouse(0, m[1]);
        d.InputBarMouse(1, m[1] + 37);
        d.InputBarMouse(2, m[1] + 37);
        EXPECT_LT(d.Levels().gamma[1], 1.0);
        d.ChangeLevelsChannelByIndex(0);
        d.updwnLevelsLowInput->setValue(20);
        return int(QDialog::Accepted);
    };
    form->Command(QStringLiteral("N140"))->trigger();
    CurvesDialogShowHook() = [&](TCurvesMod& d) {
        d.GraphMouse(0, 70, 120, true);
        d.GraphMouse(2, 70, 120, false);
        d.cmbbxCurvesChannel->setCurrentIndex(3);
        d.ChangeCurvesChannel();
        d.spdbtnFreeCurve->setChecked(true);
        d.ChangneCurvesType();
        d.GraphMouse(0, 200, 30, true);
        d.GraphMouse(1, 240, 10, true);
        d.GraphMouse(2, 240, 10, false);
        // OK right after a type change: committed and recorded must agree.
        d.spdbtnSmoothCurve->setChecked(true);
        d.ChangneCurvesType();
        return int(QDialog::Accepted);
    };
    form->Command(QStringLiteral("N141"))->trigger();
    const TBitmap32 committed = Picture();
    EXPECT_NE(committed, original);
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(0)->ID, 43);
    EXPECT_EQ(macros->Operation(1)->ID, 26);
    EXPECT_EQ(macros->Operation(1)->Parametrs.count(QStringLiteral("/|\\")), kCurvesMacroValues);
    macros->Name = QStringLiteral("Тон");

    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(Picture(), original);
    int shown = 0;
    LevelsDialogShowHook() = [&](TLevelsMod&) { return ++shown, int(QDialog::Rejected); };
    CurvesDialogShowHook() = [&](TCurvesMod&) { return ++shown, int(QDialog::Rejected); };
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), committed);
    EXPECT_EQ(shown, 0);
}

TEST_F(LevelsCurvesDialogTest, DamagedStepsReplayWithoutHarm)
{
    OpenPicture(10, 8, 50);
    QString error;
    // Too few curve values: the missing tables read as 0, so the picture turns black.
    EXPECT_TRUE(form->RunMacroOperation(26, QStringList{QStringLiteral("1"), QStringLiteral("zz")}, &error));
    EXPECT_EQ(Picture().Pixel(3, 3) & 0xFFFFFF, 0u);
    // Levels values outside their up-downs are clamped.
    QStringList levels;
    for (int c = 0; c < 4; ++c)
        levels << QStringLiteral("-7") << QStringLiteral("5000") << QStringLiteral("900") << QStringLiteral("0")
               << QStringLiteral("x");
    EXPECT_TRUE(form->RunMacroOperation(43, levels, &error));
    EXPECT_EQ(LastLine(), QStringLiteral("Уровни"));
}

TEST_F(LevelsCurvesDialogTest, BarsAndRangesShowTheirRamps)
{
    OpenPicture(20, 10, 60);
    LevelsDialogShowHook() = [&](TLevelsMod& d) {
        d.ChangeLevelsChannelByIndex(1);
        const TBitmap32& out = d.imgOutputBar->Bitmap;
        EXPECT_EQ(out.Pixel(out.Width() - 4, 2), Color32(255, 0, 0));  // bright end of the red ramp
        EXPECT_EQ(out.Pixel(3, 2), clBlack32);
        const TBitmap32& in = d.imgInputBar->Bitmap;
        EXPECT_EQ(AlphaComponent(in.Pixel(in.Width() / 2, 2)), 255);
        EXPECT_GT(RedComponent(in.Pixel(in.Width() / 2, 2)), 100);
        return int(QDialog::Rejected);
    };
    form->Command(QStringLiteral("N140"))->trigger();
    CurvesDialogShowHook() = [&](TCurvesMod& d) {
        const TBitmap32& y = d.img32YRange->Bitmap;
        EXPECT_EQ(y.Pixel(5, 0), clWhite32);  // bright at the top
        EXPECT_EQ(y.Pixel(5, 255), clBlack32);
        const TBitmap32& x = d.img32XRange->Bitmap;
        EXPECT_EQ(x.Pixel(255, 11), clWhite32);
        return int(QDialog::Rejected);
    };
    form->Command(QStringLiteral("N141"))->trigger();
}

}  // namespace

namespace {

// The user steps through the channels with the arrow keys on the channel box;
// each step shows the histogram of that channel, the same picture a count of
// every channel at once draws.
TEST_F(LevelsCurvesDialogTest, SwitchingChannelsShowsEachChannelsHistogram)
{
    OpenPicture(30, 20, 60);
    const TBitmap32 original = Picture();
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    TGimpHistogram32 all;
    all.prty_LineColor = 0;  // as the levels dialog draws it
    all.gimp_histogram_calculate(original);
    std::vector<TBitmap32> levelsMaps;
    for (int c = 0; c < 4; ++c) {
        all.gimp_histogram_view_expose(c);
        levelsMaps.push_back(all.prty_HistogramMap());
    }
    // A wrong channel would show.
    for (int c = 1; c < 4; ++c)
        ASSERT_NE(levelsMaps[size_t(c)], levelsMaps[size_t(c - 1)]);
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N140")); },
                           [&](QWidget& w) {
                               auto* d = dynamic_cast<TLevelsMod*>(&w);
                               ASSERT_TRUE(d);
                               EXPECT_EQ(d->imgHistogram->Bitmap, levelsMaps[0]);
                               for (int c : {1, 2, 3, 2, 1, 0}) {
                                   const int key = c > d->cmbbxChannel->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
                                   qvtest::PressKey(d->cmbbxChannel, key);
                                   ASSERT_EQ(d->cmbbxChannel->currentIndex(), c);
                                   EXPECT_EQ(d->imgHistogram->Bitmap, levelsMaps[size_t(c)]) << "channel " << c;
                               }
                               qvtest::Click(d->btbtnCancel);
                           });
    EXPECT_EQ(Picture(), original);

    TGimpHistogram32 grey;  // the curves dialog draws in its default grey
    grey.gimp_histogram_calculate(original);
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N141")); },
                           [&](QWidget& w) {
                               auto* d = dynamic_cast<TCurvesMod*>(&w);
                               ASSERT_TRUE(d);
                               for (int c : {1, 2, 3, 2, 1, 0}) {
                                   const int key = c > d->cmbbxCurvesChannel->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
                                   qvtest::PressKey(d->cmbbxCurvesChannel, key);
                                   ASSERT_EQ(d->cmbbxCurvesChannel->currentIndex(), c);
                                   grey.gimp_histogram_view_expose(c);
                                   TBitmap32 expected = d->img32Graph->Bitmap;
                                   DrawCurvesGraph(expected, grey.prty_HistogramMap(), d->Curves(), c);
                                   EXPECT_EQ(d->img32Graph->Bitmap, expected) << "channel " << c;
                               }
                               qvtest::Click(d->btbtnCancel);
                           });
    EXPECT_EQ(Picture(), original);
}

// A picture nothing else holds (painted on since the last step) is mapped in
// its own memory at OK: the dialog's histogram has let go of it by then, and
// OK writes into the picture the view holds (the photo itself when nothing
// was previewed, else the preview's picture), never into a new copy. What OK
// writes there is the dialog's mapping: the levels with their output ends
// swapped (preview off) invert every channel, then the curve lifted at black
// and lowered at white with the curve's keys (it previews) inverts it back.
// Pixels of the photo (R 9x + 20, G y + 20, B 3y + x, each modulo 256),
// worked out by hand.
TEST_F(LevelsCurvesDialogTest, CommitWritesThePictureWithoutCopyingIt)
{
    OpenPicture(40, 30, 20);
    const TColor32* atOk = nullptr;  // the view's picture when OK is pressed
    LevelsDialogShowHook() = [&](TLevelsMod& d) {
        d.chckbxPreview->setChecked(false);
        d.updwnLevelsLowOutput->setValue(255);
        d.updwnLevelsHighOutput->setValue(0);
        atOk = Picture().ConstBits();
        return int(QDialog::Accepted);
    };
    CurvesDialogShowHook() = [&](TCurvesMod& d) {
        // The first point picked: up to 255; the next (the white end): down to 0.
        for (int i = 0; i < 26; ++i)
            QTest::keyClick(d.img32Graph, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(d.img32Graph, Qt::Key_Right);
        for (int i = 0; i < 26; ++i)
            QTest::keyClick(d.img32Graph, Qt::Key_Down, Qt::ShiftModifier);
        atOk = Picture().ConstBits();
        return int(QDialog::Accepted);
    };
    struct Pixel {
        int x, y;
        TColor32 painted;  // what the photo holds there
        TColor32 levels;   // after Уровни: 255 - each channel
        TColor32 curves;   // after Кривые on that: each channel back
    };
    const Pixel pixels[] = {
        {0, 0, Color32(0x10, 0x20, 0x30), Color32(0xEF, 0xDF, 0xCF), Color32(0xEF, 0xDF, 0xCF)},  // painted anew
        {5, 4, Color32(65, 24, 17), Color32(190, 231, 238), Color32(65, 24, 17)},
        {39, 29, Color32(115, 49, 126), Color32(140, 206, 129), Color32(115, 49, 126)},
        {20, 10, Color32(200, 30, 50), Color32(55, 225, 205), Color32(200, 30, 50)},
    };
    for (const QString& command : {QStringLiteral("N140"), QStringLiteral("N141")}) {
        SCOPED_TRACE(command.toStdString());
        Picture().Bits()[0] = 0xFF102030u;  // its own memory now
        ASSERT_FALSE(Picture().IsShared());
        const TColor32* before = Picture().ConstBits();
        if (command == QLatin1String("N140")) {
            for (const Pixel& p : pixels)
                ASSERT_EQ(Picture().Pixel(p.x, p.y), p.painted) << p.x << "," << p.y;
        }
        atOk = nullptr;
        form->Command(command)->trigger();
        ASSERT_TRUE(atOk);
        if (command == QLatin1String("N140")) {
            EXPECT_EQ(atOk, before) << "nothing was to be previewed";
        }
        EXPECT_EQ(Picture().ConstBits(), atOk);
        for (const Pixel& p : pixels) {
            const TColor32 expected = command == QLatin1String("N140") ? p.levels : p.curves;
            EXPECT_EQ(Picture().Pixel(p.x, p.y), expected) << p.x << "," << p.y;
        }
    }
}

}  // namespace

// The curve with the keyboard alone: Tab reaches it; Left and Right pick a
// point, Insert adds one midway to the next, Up and Down move it by a level
// (Shift: ten), Delete takes it away but never an end; the screen reader
// hears the picked point, and Enter keeps the curve.
TEST_F(LevelsCurvesDialogTest, TheCurveIsEditedWithKeysAndSaysItsPoint)
{
    OpenPicture(40, 30, 20);
    const TBitmap32 original = Picture();
    TCurves kept;
    const bool opened = qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N141")); },
        [&](QWidget& w) {
            auto* d = dynamic_cast<TCurvesMod*>(&w);
            ASSERT_TRUE(d);
            TBitmapCanvas* graph = d->img32Graph;
            for (int i = 0; i < 12 && !graph->hasFocus(); ++i)
                qvtest::PressKey(&w, Qt::Key_Tab);
            ASSERT_TRUE(graph->hasFocus()) << "Tab never reaches the curve";
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(graph);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Кривая"));
            auto value = [a] { return a->text(QAccessible::Value); };
            auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { qvtest::PressKey(graph, k, m); };
            EXPECT_EQ(value(), QStringLiteral("Точка 1 из 2: вход 0, выход 0"));
            key(Qt::Key_Delete);  // an end stays
            EXPECT_EQ(d->Editor().PointCount(), 2);
            key(Qt::Key_Insert);
            EXPECT_EQ(value(), QStringLiteral("Точка 2 из 3: вход 127, выход 127"));
            key(Qt::Key_Up);
            // The bus passes on a value change only for a control with a
            // number: the curve has the picked point's output level, which a
            // screen reader may set too, and says the point in full.
            QAccessibleValueInterface* number = a->valueInterface();
            ASSERT_TRUE(number) << "the curve's changes would not reach the screen reader";
            EXPECT_EQ(number->currentValue().toInt(), 128);
            EXPECT_EQ(number->minimumValue().toInt(), 0);
            EXPECT_EQ(number->maximumValue().toInt(), 255);
            EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Точка 2 из 3: вход 127, выход 128"));
            number->setCurrentValue(300);
            EXPECT_EQ(value(), QStringLiteral("Точка 2 из 3: вход 127, выход 255"));
            number->setCurrentValue(128);
            EXPECT_EQ(d->Curves().curve[0][127], 128);
            key(Qt::Key_Up, Qt::ShiftModifier);
            EXPECT_EQ(value(), QStringLiteral("Точка 2 из 3: вход 127, выход 138"));
            EXPECT_EQ(d->Curves().curve[0][127], 138);
            EXPECT_NE(Picture(), original) << "the picture does not follow the keys";
            key(Qt::Key_Right);
            EXPECT_EQ(value(), QStringLiteral("Точка 3 из 3: вход 255, выход 255"));
            key(Qt::Key_Delete);
            key(Qt::Key_Down, Qt::ShiftModifier);
            EXPECT_EQ(value(), QStringLiteral("Точка 3 из 3: вход 255, выход 245"));
            key(Qt::Key_Left);
            key(Qt::Key_Delete);
            EXPECT_EQ(value(), QStringLiteral("Точка 1 из 2: вход 0, выход 0"));
            key(Qt::Key_Insert);  // on the curve as it runs now
            const int onCurve = d->Curves().curve[0][127];
            key(Qt::Key_Down);
            EXPECT_EQ(value(), QStringLiteral("Точка 2 из 3: вход 127, выход %1").arg(onCurve - 1));
            kept = d->Curves();
            key(Qt::Key_Return);
        });
    ASSERT_TRUE(opened);
    EXPECT_EQ(kept.curve[0][255], 245);
    // Enter pressed OK: the picture keeps the curve as one step.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, qvtest::kWindowWaitMs));
    TBitmap32 expected = original;
    ApplyCurves(expected, kept);
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(LastLine(), QStringLiteral("Кривые"));
}
