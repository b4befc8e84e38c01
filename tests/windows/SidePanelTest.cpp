// The side column and the zoom bar around an adjustment panel: what the
// zoom label says while a large photo is previewed, and what is left under
// the panels once the crop panel closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QDir>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

#include "corrections/TEditPanel.h"
#include "compositions/decor/DecorPanels.h"
#include "corrections/crop/CropTool.h"
#include "corrections/curves/TCurvesMod.h"
#include "corrections/levels/BitmapCanvas.h"
#include "corrections/levels/TLevelsMod.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "shell/Globals.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/WindowChecks.h"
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

// Every panel that previews on a reduced copy of a large photo: the zoom
// label gives the photo's scale on screen (the on-screen width of the photo
// over its width), within one per cent.
TEST_F(SidePanelTest, ZoomLabelGivesThePhotosScaleInEveryReducedPreview)
{
    constexpr int kW = 3000, kH = 2000;
    qvtest::OpenGradientPicture(*form, dir, kW, kH);
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }, qvtest::kWindowWaitMs));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    TDecorPanels* decor = TDecorPanels::Of(form.get());
    ASSERT_TRUE(decor);
    // The frame tiles and masks as the first-use copy lays them out (the
    // panels list them at start-up).
    for (const char* folder : {"SFrames", "Masks"}) {
        const QString target = GetUserDataPath(QString::fromLatin1(folder));
        QDir().mkpath(target);
        TFirstCopyData::CopyDir(ProgramDir + QString::fromLatin1(folder), target);
    }
    decor->FillFrames();
    decor->MaskFormChange();
    // The previews are made on a copy the size of the screen.
    const QSize screen = form->screen()->geometry().size();
    const double reduced = std::lround(kW * std::min(double(screen.width()) / kW, double(screen.height()) / kH));
    // A panel beside the view, or a window over it (window set).
    struct Case {
        const char* name;
        const char* command;
        bool window;
        std::function<void(QWidget*)> preview;  // what the user does for a preview
        std::function<QAbstractButton*(QWidget*)> cancel;
    };
    const auto clickRow = [](QListWidget* list, int row) {
        ASSERT_GT(list->count(), row);
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        qvtest::Click(list->viewport(), at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    const Case cases[] = {
        {"Добавить рамку", "N35", false, [&](QWidget*) { clickRow(decor->BFrames, 1); },
         [&](QWidget*) { return decor->Button28; }},
        {"Маски", "N72", false, [&](QWidget*) { clickRow(decor->SMaska, 1); }, [&](QWidget*) { return decor->Button31; }},
        {"Добавить границы", "N113", false,
         [&](QWidget*) {
             qvtest::TypeKeys(decor->Bord_up, QStringLiteral("5"));
             qvtest::PressKey(decor->Bord_up, Qt::Key_Tab);
         },
         [&](QWidget*) { return decor->Button15; }},
        {"Трёхмерный контур", "N139", false,
         [&](QWidget*) {
             const QRect groove = decor->PDM->rect();
             qvtest::Click(decor->PDM, QPoint(groove.width() * 3 / 4, groove.height() / 2));
         },
         [&](QWidget*) { return decor->Button25; }},
        {"Яркость", "N73", false,
         [&](QWidget*) {
             TEditPanel* panel = TEditPanel::Of(form.get());
             ASSERT_TRUE(panel);
             const QRect groove = panel->EBrid->rect();
             qvtest::Drag(panel->EBrid, groove.center(), groove.center() + QPoint(groove.width() / 4, 0));
         },
         [&](QWidget*) { return TEditPanel::Of(form.get())->Button12; }},
        {"Уровни", "N140", true,
         [&](QWidget* w) {
             auto* levels = dynamic_cast<TLevelsMod*>(w);
             ASSERT_TRUE(levels);
             // The black input marker dragged a quarter of the way in.
             const QRect bar = levels->imgInputBar->rect();
             qvtest::Drag(levels->imgInputBar, QPoint(1, bar.height() / 2), QPoint(bar.width() / 4, bar.height() / 2));
         },
         [&](QWidget* w) { return dynamic_cast<TLevelsMod*>(w)->btbtnCancel; }},
        {"Кривые", "N141", true,
         [&](QWidget* w) {
             auto* curves = dynamic_cast<TCurvesMod*>(w);
             ASSERT_TRUE(curves);
             // The middle of the line pulled up.
             const QRect graph = curves->img32Graph->rect();
             qvtest::Drag(curves->img32Graph, graph.center(), graph.center() - QPoint(0, graph.height() / 5));
         },
         [&](QWidget* w) { return dynamic_cast<TCurvesMod*>(w)->btbtnCancel; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto previewAndCheck = [&](QWidget* window) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.cancel(window)->isVisible(); }, qvtest::kWindowWaitMs))
                << "no panel";
            ASSERT_TRUE(qvtest::WaitShown(c.cancel(window)));
            c.preview(window);
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() < kW; }, 10000))
                << "no reduced preview";
            // The label follows the fit of the reduced copy once the view has
            // laid it out: wait until it gives the photo's scale.
            const auto error = [&] {
                const double onScreen = reduced * form->ImgView->Scale();
                const double label = form->ScaleLabel->text().remove(QLatin1Char('%')).toDouble();
                return std::abs(label - 100.0 * onScreen / kW);
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return error() <= 1.0; }, 5000))
                << form->ScaleLabel->text().toStdString() << " off by " << error();
            qvtest::Click(c.cancel(window));
        };
        if (c.window) {
            ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
                                               [&](QWidget& w) { previewAndCheck(&w); }));
        } else {
            qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command));
            previewAndCheck(nullptr);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Width() == kW; }, 5000));
    }
}

// On a low window the crop panel's button row is lower too: "ОК" and
// "Отмена" keep within it, whole, at every height the panel's rule knows.
TEST_F(SidePanelTest, CropButtonsStayWholeInTheirRowOnALowWindow)
{
    qvtest::OpenGradientPicture(*form, dir);
    // Window heights (frame included) of the panel's three rules: below 715,
    // below 790 and above.
    for (const int height : {660, 740, 800}) {
        SCOPED_TRACE(height);
        form->showNormal();
        const int frame = form->frameGeometry().height() - form->height();
        form->resize(900, height - frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().height() == height || form->height() < height - frame; },
                                    qvtest::kWindowWaitMs));
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
        qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
        TCropTool* crop = TCropTool::Of(form.get());
        ASSERT_TRUE(crop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return crop->CropOkBtn && crop->CropOkBtn->isVisible(); }, qvtest::kWindowWaitMs));
        (void)qvtest::WaitScreenStill(form->EditPanel);
        for (QPushButton* b : {crop->CropOkBtn, crop->CropCancel}) {
            QWidget* row = b->parentWidget();
            EXPECT_TRUE(row->rect().contains(b->geometry()))
                << b->text().toStdString() << " at " << b->y() << "+" << b->height() << " in a row of " << row->height();
        }
        for (const qvtest::TWindowFinding& f : qvtest::CheckCutControls({QStringLiteral("crop"), {}, {}}, form->EditPanel))
            ADD_FAILURE() << f.Text().toStdString();
        qvtest::Click(crop->CropCancel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !crop->CropOkBtn->isVisible(); }, qvtest::kWindowWaitMs));
    }
}

}  // namespace
