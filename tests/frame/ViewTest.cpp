// The main view: zoom by steps, fit and 100 %, hand and zoom tools, smooth
// display kept in Confyg.ini, the full-screen window and the view's drawing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "document/view/TFull.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/win/TIniFile.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

void WaitForStartup()
{
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        form = std::make_unique<TMainForm>();
        form->showNormal();
        form->resize(1100, 800);
        WaitForStartup();
    }
    void TearDown() override
    {
        ImageModified = false;
        form->close();
    }

    // A picture in the view, shown as the open road shows it.
    void LoadPicture(int w, int h)
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 128));
        form->ImgView->Changed();
        form->SetVisibleActionPanel(false);
        form->pnlImage->show();
        QCoreApplication::processEvents();
    }

    double Zoom() const { return form->ImgView->Scale() * 100.0; }

    void Wheel(bool up, QPoint global)
    {
        QWidget* vp = form->ImgView->viewport();
        QWheelEvent ev(vp->mapFromGlobal(global), global, QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &ev);
    }

    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(ViewTest, ButtonsAndWheelStepThroughTheZoomTable)
{
    LoadPicture(400, 300);
    qvtest::ClickMenuItem(*form, QStringLiteral("N1001"));
    EXPECT_EQ(form->ScaleTrackBar->Position(), 13);

    form->ScaleUpButton->click();
    EXPECT_DOUBLE_EQ(Zoom(), 120.0);
    EXPECT_EQ(form->ScaleLabel->text(), QStringLiteral("120%"));
    EXPECT_FALSE(form->Scale100Button->isChecked());
    form->ScaleDownButton->click();
    EXPECT_TRUE(form->Scale100Button->isChecked());

    // One notch down over the view: 90 %.
    const QPoint inside = form->ImgView->viewport()->mapToGlobal(QPoint(20, 20));
    Wheel(false, inside);
    EXPECT_DOUBLE_EQ(Zoom(), 90.0);
    Wheel(true, inside);
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);
    // Over the side column, or while a notch is still handled: nothing.
    EXPECT_FALSE(form->ImgViewMouseWheel(false, form->SidePanel->mapToGlobal(QPoint(20, 20))));
    form->WheelZoom = true;
    Wheel(false, inside);
    form->WheelZoom = false;
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);

    // The ends of the table re-apply their own step.
    form->ScaleTrackBar->SetPosition(26);
    EXPECT_DOUBLE_EQ(Zoom(), 1200.0);
    form->ScaleUpButton->click();
    EXPECT_DOUBLE_EQ(Zoom(), 1200.0);
    EXPECT_EQ(form->ScaleTrackBar->Position(), 26);
    form->ScaleTrackBar->SetPosition(1);
    form->ScaleDownButton->click();
    EXPECT_DOUBLE_EQ(Zoom(), 1.0);
    EXPECT_EQ(form->ScaleLabel->text(), QStringLiteral("1%"));
}

TEST_F(ViewTest, FitAndHundredPercent)
{
    // The view's client area is fixed at 1000 x 700 for the known case.
    form->TLPanel->layout()->removeWidget(form->ImgView);
    form->ImgView->setGeometry(0, 0, 1000, 700);
    LoadPicture(4000, 3000);
    form->Command(QStringLiteral("N10"))->trigger();
    EXPECT_NEAR(Zoom(), 21.2, 1e-9);
    EXPECT_EQ(form->ScaleLabel->text(), QStringLiteral("21%"));
    EXPECT_TRUE(form->FitButton->isChecked());
    EXPECT_FALSE(form->Scale100Button->isChecked());
    EXPECT_EQ(form->ScaleTrackBar->Position(), 5);  // the step nearest 21.2 % is 20 %
    EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::MainMenu);
    // One press from between two steps lands on the neighbour in that direction.
    form->ScaleUpButton->click();
    EXPECT_DOUBLE_EQ(Zoom(), 30.0);
    EXPECT_FALSE(form->FitButton->isChecked());

    form->Scale100Button->click();
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);
    EXPECT_TRUE(form->Scale100Button->isChecked());
    EXPECT_EQ(form->ScaleTrackBar->Position(), 13);

    // A picture with 50 pixels to spare is fitted at 100 %; the slider, which
    // did not move, still zooms at the user's next move.
    LoadPicture(950, 650);
    form->ScaleFitImg();
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);
    EXPECT_TRUE(form->FitButton->isChecked());
    form->ScaleTrackBar->SetPosition(14);
    EXPECT_DOUBLE_EQ(Zoom(), 120.0);
}

TEST_F(ViewTest, HandDragsAndZoomToolClicks)
{
    LoadPicture(3000, 2000);
    qvtest::ClickMenuItem(*form, QStringLiteral("N1001"));
    qvtest::Click(form->mtHand);
    EXPECT_TRUE(form->mtHand->Down());
    EXPECT_FALSE(form->mtArrow->Down());
    EXPECT_EQ(form->ImgView->CursorId(), 252);

    QWidget* vp = form->ImgView->viewport();
    QScrollBar* h = form->ImgView->horizontalScrollBar();
    QScrollBar* v = form->ImgView->verticalScrollBar();
    h->setValue(500);
    v->setValue(500);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(form->ImgView->CursorId(), 253);
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 70), vp->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    EXPECT_EQ(h->value(), 540);
    EXPECT_EQ(v->value(), 530);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(form->ImgView->CursorId(), 252);

    qvtest::Click(form->mtZoom);
    EXPECT_EQ(form->ImgView->CursorId(), 317);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(Zoom(), 120.0);
    QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);

    // Without a picture the hand and zoom tools do not switch.
    qvtest::Click(form->mtArrow);
    form->ImgView->Bitmap().Delete();
    form->ImgView->Changed();
    qvtest::Click(form->mtHand);
    EXPECT_TRUE(form->mtArrow->Down());
}

// The full-screen picture fills its widget keeping its proportions, enlarged
// as well as reduced, centred.
TEST(FullScreenPicture, FitsCentredKeepingItsProportions)
{
    struct Case {
        QSize widget, picture;
        QRect expected;
    };
    for (const Case& c : {Case{{400, 300}, {200, 100}, {0, 50, 400, 200}}, Case{{400, 300}, {1000, 1500}, {100, 0, 200, 300}},
                          Case{{400, 300}, {40, 30}, {0, 0, 400, 300}}}) {
        TImage32 image;
        image.resize(c.widget);
        image.Bitmap().SetSize(c.picture.width(), c.picture.height());
        EXPECT_EQ(image.PictureRect(), c.expected);
    }
}

// The full-screen view opened from its menu item and its tool-bar button,
// three times over: it covers
// the screen, shows the picture with its layers fitted and centred on black,
// and Escape, or a click on the picture, closes it.
TEST_F(ViewTest, FullScreenCoversTheScreenWithThePictureAndItsLayers)
{
    TBitmap32& bmp = form->ImgView->Bitmap();
    bmp.SetSize(400, 300);
    bmp.Clear(Color32(0, 160, 0));
    form->ImgView->Changed();
    auto* layer = new TBitmapLayer(&form->ImgView->Layers());
    layer->Bitmap().SetSize(100, 100);
    layer->Bitmap().Clear(Color32(220, 0, 0));
    layer->SetLocation({100, 100, 200, 200});
    form->UpdateComponents();
    ASSERT_TRUE(qvtest::WaitShown(form.get()));

    for (int use = 0; use < 3; ++use) {
        SCOPED_TRACE(use);
        bool closed = false;
        // The last time from the tool bar's button.
        const QString command = use == 2 ? QStringLiteral("ToolButton55") : QStringLiteral("N11");
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, command); },
                               [&](QWidget& w) {
                                   EXPECT_EQ(w.objectName(), QStringLiteral("Full"));
                                   EXPECT_EQ(CurrentCommandOrigin() == TCommandOrigin::MainToolBar, use == 2);
                                   const QRect screen = w.screen()->geometry();
                                   EXPECT_EQ(w.frameGeometry(), screen);
                                   const QImage shot = qvtest::GrabScreen(&w);
                                   ASSERT_EQ(shot.size(), screen.size());
                                   // 400 x 300 fitted to the screen and centred.
                                   const double k = std::min(screen.width() / 400.0, screen.height() / 300.0);
                                   const QPointF origin((screen.width() - 400 * k) / 2, (screen.height() - 300 * k) / 2);
                                   auto at = [&](double x, double y) {
                                       return QColor(shot.pixel((origin + QPointF(x, y) * k).toPoint()));
                                   };
                                   EXPECT_EQ(at(50, 50), QColor(0, 160, 0));
                                   EXPECT_EQ(at(350, 250), QColor(0, 160, 0));
                                   EXPECT_EQ(at(150, 150), QColor(220, 0, 0));  // the layer
                                   if (origin.x() >= 2) {
                                       EXPECT_EQ(QColor(shot.pixel(1, screen.height() / 2)), QColor(Qt::black));
                                   }
                                   // Other keys leave it open.
                                   qvtest::PressKey(&w, Qt::Key_Space);
                                   EXPECT_TRUE(w.isVisible());
                                   if (use == 1) {
                                       const QPoint middle = (origin + QPointF(200, 150) * k).toPoint();
                                       QWidget* under = w.childAt(middle);
                                       ASSERT_NE(under, nullptr);
                                       qvtest::Click(under, under->mapFrom(&w, middle));
                                   } else
                                       qvtest::PressKey(&w, Qt::Key_Escape);
                                   closed = !w.isVisible();
                               });
        EXPECT_TRUE(closed);
    }
}

TEST(ViewSmoothDisplay, IsKeptInConfygIniAcrossRuns)
{
    ProgramDir = qvtest::BuiltProgramDir();
    UserDataDir = GetUserDataPath(QString());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        StartupFinished = false;
        {
            TMainForm form;
            form.show();
            WaitForStartup();
            EXPECT_EQ(form.GetImageInterpolateCheck(), !on);
            // The menu item and its hidden check box both toggle it.
            if (on)
                form.MIInterpolate->trigger();
            else
                form.ImageInterpolate->click();
            EXPECT_EQ(form.ImgView->SmoothDisplay(), on);
            EXPECT_EQ(form.GetImageInterpolateCheck(), on);
            EXPECT_TRUE(form.close());
        }
        TIniFile confyg(GetUserDataPath(QStringLiteral("Confyg.ini")));
        EXPECT_EQ(confyg.ReadInteger("Form", "Interpolate", -1), on ? 1 : 0);
        StartupFinished = false;
        TMainForm again;
        again.show();
        WaitForStartup();
        EXPECT_EQ(again.GetImageInterpolateCheck(), on);
        EXPECT_EQ(again.ImgView->SmoothDisplay(), on);
        again.close();
    }
}

TEST(ViewDrawing, ReducedCopyAveragesBlocks)
{
    TBitmap32 src(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            src.SetPixel(x, y, Color32(uint8_t(x * 10), uint8_t(y * 100), 0, 255));
    TBitmap32 dst;
    ReduceBitmapBox(src, 2, dst);
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(5, 50, 0));    // (0+10)/2, (0+100)/2
    EXPECT_EQ(dst.Pixel(2, 0), Color32(40, 50, 0));   // right edge: one column
    EXPECT_EQ(dst.Pixel(1, 1), Color32(25, 200, 0));  // bottom edge: one row
    ReduceBitmapBox(src, 1, dst);
    EXPECT_EQ(dst, src);
}

TEST(ViewDrawing, FarZoomedOutViewsDrawFromACachedReducedCopy)
{
    TImgView32 view;
    view.resize(300, 200);
    view.Bitmap().SetSize(2000, 1500);
    view.Bitmap().Clear(Color32(200, 10, 10));
    view.Changed();
    view.SetScale(0.1);
    EXPECT_EQ(view.ReductionFactor(), 8);
    view.show();
    const QImage first = view.viewport()->grab().toImage();
    view.viewport()->grab();
    view.SetScale(0.09);  // same factor: the copy is reused
    view.viewport()->grab();
    EXPECT_EQ(view.ReducedBuilds(), 1);
    EXPECT_EQ(first.pixelColor(150, 100), QColor(200, 10, 10));

    view.Bitmap().Clear(Color32(10, 200, 10));
    view.Changed();
    const QImage second = view.viewport()->grab().toImage();
    EXPECT_EQ(view.ReducedBuilds(), 2);
    EXPECT_EQ(second.pixelColor(150, 100), QColor(10, 200, 10));

    // A picture of another size after the change: the copy kept from the
    // last one is made again at the new size, with the new pixels.
    view.Bitmap().SetSize(1000, 600);
    view.Bitmap().Clear(Color32(10, 10, 200));
    view.Changed();
    const QImage third = view.viewport()->grab().toImage();
    EXPECT_EQ(view.ReducedBuilds(), 3);
    EXPECT_EQ(third.pixelColor(150, 100), QColor(10, 10, 200));  // the smaller picture, centred
    EXPECT_NE(third.pixelColor(20, 20), QColor(10, 200, 10));    // nothing of the bigger one is left

    view.SetScale(1.0);
    EXPECT_EQ(view.ReductionFactor(), 1);
    view.viewport()->grab();
    EXPECT_EQ(view.ReducedBuilds(), 3);
}
