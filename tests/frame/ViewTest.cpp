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
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "document/view/TFull.h"
#include "platform/gr32/TImgView32.h"
#include "platform/win/TIniFile.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"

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
    form->N1001Click();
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
    form->N1001Click();
    form->mtHand->Click();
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

    form->mtZoom->Click();
    EXPECT_EQ(form->ImgView->CursorId(), 317);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(Zoom(), 120.0);
    QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(Zoom(), 100.0);

    // Without a picture the hand and zoom tools do not switch.
    form->mtArrow->Click();
    form->ImgView->Bitmap().Delete();
    form->ImgView->Changed();
    form->mtHand->Click();
    EXPECT_TRUE(form->mtArrow->Down());
}

TEST_F(ViewTest, FullScreenShowsThePictureUntilEscape)
{
    LoadPicture(64, 48);
    form->UpdateComponents();
    bool seen = false;
    bool keptOpen = false;
    // Answers the full-screen window once it shows; gives up after a while
    // so that a failure never leaves the test waiting.
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFull* full = nullptr;
        for (TFull* f : form->findChildren<TFull*>())
            if (f->isVisible())
                full = f;
        if (!full) {
            if (++tries > 200)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                        d->reject();
            return;
        }
        poll.stop();
        seen = full->Image321->Bitmap().Width() == 64 && (CurrentCommandOrigin() == TCommandOrigin::MainToolBar);
        QTest::keyClick(full, Qt::Key_A);
        keptOpen = full->isVisible();
        QTest::keyClick(full, Qt::Key_Escape);
    });
    poll.start(10);
    form->Command(QStringLiteral("ToolButton55"))->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(keptOpen);
    EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::MainToolBar);

    TFull full;
    full.resize(400, 300);
    full.Image321->Bitmap().SetSize(200, 100);
    full.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(full.Image321->PictureRect(), QRect(0, 50, 400, 200));
    QTest::mouseClick(full.Image321, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));  // black border
    EXPECT_TRUE(full.isVisible());
    QTest::mouseClick(full.Image321, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_FALSE(full.isVisible());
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

    view.SetScale(1.0);
    EXPECT_EQ(view.ReductionFactor(), 1);
    view.viewport()->grab();
    EXPECT_EQ(view.ReducedBuilds(), 2);
}
