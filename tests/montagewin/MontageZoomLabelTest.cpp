// The montage window's zoom bar against its canvas on the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "compositions/montage/MontageModel.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/montage/window/TMontageView.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/widgets/TZoomBar.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class MontageZoomLabel : public qvtest::MainFormFixture {};

// Zoomed in until the canvas needs scroll bars, then "Уместить": the fit is
// made for the view as it stands once the scroll bars have gone, and the
// label shows the zoom the canvas is drawn at; so after a resize.
TEST_F(MontageZoomLabel, FollowsTheCanvasAfterFitAndResize)
{
    QTemporaryDir dir;
    TBitmap32 photo(3000, 2000);
    photo.Clear(Color32(200, 30, 30));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& w) {
                               auto* m = qobject_cast<TFormMontage*>(&w);
                               ASSERT_NE(m, nullptr);
                               TZoomBar* bar = m->ZoomBar;
                               auto expectFittedAsLabelled = [&](const char* when) {
                                   SCOPED_TRACE(when);
                                   const double canvas = m->Model().Canvas.Layers.front().Bitmap.Width();
                                   auto shownOf = [](const QImage& shot) {
                                       const QRgb background = shot.pixel(0, 0);
                                       int n = 0;
                                       for (int x = 0; x < shot.width(); ++x)
                                           n += shot.pixel(x, shot.height() / 2) != background;
                                       return n;
                                   };
                                   // The fit and its paint reach the screen a moment after the change.
                                   const QImage shot = qvtest::WaitScreen(m->IEN->viewport(), [&](const QImage& s) {
                                       return std::abs(bar->ScaleLabel->text().chopped(1).toDouble() -
                                                       100.0 * shownOf(s) / canvas) <= 1.0 &&
                                              std::abs(m->IEN->Zoom() - m->IEN->FitZoom()) <= 0.01;
                                   });
                                   const int shown = shownOf(shot);
                                   const QString label = bar->ScaleLabel->text();
                                   EXPECT_NEAR(label.chopped(1).toDouble(), 100.0 * shown / canvas, 1.0)
                                       << label.toStdString();
                                   EXPECT_NEAR(m->IEN->Zoom(), m->IEN->FitZoom(), 0.01);
                               };
                               expectFittedAsLabelled("opened");
                               for (int i = 0; i < 4; ++i)
                                   qvtest::Click(bar->ScaleUpButton);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return m->IEN->Zoom() > m->IEN->FitZoom(); }, 5000));
                               qvtest::Click(bar->FitButton);
                               expectFittedAsLabelled("fit after zooming in");
                               w.resize(w.width() - 150, w.height() - 40);
                               expectFittedAsLabelled("resized");
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

}  // namespace
