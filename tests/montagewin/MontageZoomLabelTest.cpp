// The montage window's zoom bar against its canvas on the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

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
                                   qvtest::Settle(100);
                                   const QImage shot = qvtest::GrabScreen(m->IEN->viewport());
                                   const QRgb background = shot.pixel(0, 0);
                                   int shown = 0;
                                   for (int x = 0; x < shot.width(); ++x)
                                       shown += shot.pixel(x, shot.height() / 2) != background;
                                   const double canvas = m->Model().Canvas.Layers.front().Bitmap.Width();
                                   const QString label = bar->ScaleLabel->text();
                                   EXPECT_NEAR(label.chopped(1).toDouble(), 100.0 * shown / canvas, 1.0)
                                       << label.toStdString();
                                   EXPECT_NEAR(m->IEN->Zoom(), m->IEN->FitZoom(), 0.01);
                               };
                               expectFittedAsLabelled("opened");
                               for (int i = 0; i < 4; ++i)
                                   qvtest::Click(bar->ScaleUpButton);
                               qvtest::Settle(100);
                               ASSERT_GT(m->IEN->Zoom(), m->IEN->FitZoom());
                               qvtest::Click(bar->FitButton);
                               expectFittedAsLabelled("fit after zooming in");
                               w.resize(w.width() - 150, w.height() - 40);
                               expectFittedAsLabelled("resized");
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

}  // namespace
