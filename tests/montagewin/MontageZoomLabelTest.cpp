// The montage window's zoom bar against its canvas on the screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <utility>

#include "compositions/montage/MontageModel.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/montage/window/TMontageView.h"
#include "corrections/toning/TFormToning.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "retouch/background/BgDialogFrame.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/widgets/TZoomBar.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class MontageZoomLabel : public qvtest::MainFormFixture {};

// Zoomed in until the canvas needs scroll bars, then "Уместить": the fit is
// made for the view as it stands once the scroll bars have gone, and the
// label shows the scale the photo is drawn at on the screen (the canvas is a
// reduced copy of it); so after a resize.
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
                                   // The photo's scale on the screen: its shown width over its own.
                                   const double canvas = photo.Width();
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

// Every window with a zoom bar over a large photo, previewed on a reduced
// copy: once fitted, the label gives the photo's scale on the screen (its
// width on the screen over its own), within one per cent, not the copy's.
TEST_F(MontageZoomLabel, EveryZoomBarGivesThePhotosScaleOnTheScreen)
{
    QTemporaryDir dir;
    TBitmap32 photo(3000, 2000);
    photo.Clear(Color32(200, 30, 30));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    struct Case {
        const char* item;
        std::function<std::pair<QLabel*, QWidget*>(QWidget&)> parts;  // the label and the view
    };
    const auto bg = [](QWidget& w) -> std::pair<QLabel*, QWidget*> {
        auto* d = dynamic_cast<TBgDialogFrame*>(&w);
        return d ? std::pair<QLabel*, QWidget*>{d->ScaleLabel, d->Imaga} : std::pair<QLabel*, QWidget*>{};
    };
    const Case cases[] = {
        {"BlurBackgroundMI", bg},
        {"ChangeBackgroundMI", bg},
        {"ToningMI",
         [](QWidget& w) -> std::pair<QLabel*, QWidget*> {
             auto* t = qobject_cast<TFormToning*>(&w);
             return t ? std::pair<QLabel*, QWidget*>{t->ScaleLabel, t->IEN->viewport()} : std::pair<QLabel*, QWidget*>{};
         }},
        {"PhotomontageMI",
         [](QWidget& w) -> std::pair<QLabel*, QWidget*> {
             auto* m = qobject_cast<TFormMontage*>(&w);
             return m ? std::pair<QLabel*, QWidget*>{m->ZoomBar->ScaleLabel, m->IEN->viewport()}
                      : std::pair<QLabel*, QWidget*>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        bool inspected = false;
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item)); },
                               [&](QWidget& w) {
                                   // Plain names, not a structured binding: clang 14 (the
                                   // sanitizer build) refuses bindings captured by a lambda.
                                   const auto parts = c.parts(w);
                                   QLabel* const label = parts.first;
                                   QWidget* const view = parts.second;
                                   ASSERT_TRUE(label && view);
                                   ASSERT_TRUE(qvtest::WaitShown(view));
                                   // The photo's width on the screen: the middle row's pixels that
                                   // are not the view's background.
                                   auto shownOf = [](const QImage& shot) {
                                       const QRgb background = shot.pixel(0, 0);
                                       int n = 0;
                                       for (int x = 0; x < shot.width(); ++x)
                                           n += shot.pixel(x, shot.height() / 2) != background;
                                       return n;
                                   };
                                   auto error = [&](const QImage& shot) {
                                       return std::abs(label->text().chopped(1).toDouble() -
                                                       100.0 * shownOf(shot) / photo.Width());
                                   };
                                   const QImage shot =
                                       qvtest::WaitScreen(view, [&](const QImage& s) { return error(s) <= 1.0; });
                                   EXPECT_LE(error(shot), 1.0)
                                       << label->text().toStdString() << " for " << shownOf(shot) << " px";
                                   inspected = true;
                                   static_cast<QDialog&>(w).reject();
                               });
        EXPECT_TRUE(inspected);
    }
}

}  // namespace
