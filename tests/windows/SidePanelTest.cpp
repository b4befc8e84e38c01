// The side column and the zoom bar around an adjustment panel: what the
// zoom label says while a large photo is previewed, and what is left under
// the panels once the crop panel closes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "corrections/TEditPanel.h"
#include "corrections/crop/CropTool.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class SidePanelTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;
};

// After the crop is applied the progress bar under the panels is shown again
// with nothing to report: on screen it must be the panel's own background,
// not an empty white box.
TEST_F(SidePanelTest, IdleProgressBarLeavesNoBoxAfterTheCrop)
{
    qvtest::OpenGradientPicture(*form, dir);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    TCropTool* crop = TCropTool::Of(form.get());
    ASSERT_TRUE(crop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return crop->CropOkBtn && crop->CropOkBtn->isVisible(); }, 5000));
    qvtest::Click(crop->CropOkBtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Waita->isVisible(); }, 5000));
    ASSERT_TRUE(qvtest::WaitShown(form->Waita));

    const QImage shot = qvtest::WaitScreenStill(form->Waita);
    ASSERT_FALSE(shot.isNull());
    const QRgb background = shot.pixel(0, 0);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_EQ(shot.pixel(x, y), background) << "at " << x << "," << y;
}

// A photo larger than the screen is previewed on a smaller copy; the zoom
// label must still give the scale the photo is drawn at, as before the panel
// opened, not the copy's.
TEST_F(SidePanelTest, ZoomLabelKeepsThePhotosScaleWhileAReducedPreviewIsShown)
{
    qvtest::OpenGradientPicture(*form, dir, 3000, 2000);
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }, qvtest::kWindowWaitMs));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    form->ScaleFitImg();
    const QString before = form->ScaleLabel->text();
    const int shownWidth = qRound(form->ImgView->Bitmap().Width() * form->ImgView->Scale());

    qvtest::ClickMenuItem(*form, QStringLiteral("N73"));
    TEditPanel* panel = TEditPanel::Of(form.get());
    ASSERT_TRUE(panel && QTest::qWaitFor([&] { return panel->EBrid->isVisible(); }, 5000));
    const QRect groove = panel->EBrid->rect();
    qvtest::Drag(panel->EBrid, groove.center(), groove.center() + QPoint(groove.width() / 4, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() < 3000; }, 5000))
        << "no reduced preview";
    // What the preview's arrival set off has reached the screen.
    (void)qvtest::WaitScreenStill(form->ScaleLabel);
    EXPECT_EQ(form->ScaleLabel->text(), before);
    EXPECT_NEAR(form->ImgView->Bitmap().Width() * form->ImgView->Scale(), shownWidth, 2);

    qvtest::Click(panel->Button12);  // Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() == 3000; }, 5000));
    EXPECT_EQ(form->ScaleLabel->text(), before);
}

}  // namespace
