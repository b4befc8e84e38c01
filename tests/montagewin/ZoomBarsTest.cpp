// The zoom bars of the windows opened from the main window's menu, over a
// photo large enough to be previewed on a reduced copy, held to one table.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/montage/window/TMontageView.h"
#include "corrections/toning/TFormToning.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/widgets/TZoomBar.h"
#include "retouch/background/BgDialogFrame.h"
#include "retouch/background/TFormReplaceBg.h"
#include "shell/controls/TrackBar.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "support/ZoomBarChecks.h"

namespace {

class ZoomBars : public qvtest::MainFormFixture {};

constexpr int kPhotoWidth = 3000;

qvtest::ZoomBarParts BgParts(QWidget& w)
{
    auto* d = dynamic_cast<TBgDialogFrame*>(&w);
    if (!d)
        return {};
    return {d->FitButton,
            d->Scale100Button,
            d->ScaleLabel,
            d->ScaleDownButton,
            d->ScaleTrackBar,
            d->ScaleUpButton,
            [d] { return d->Imaga->Zoom() * d->Imaga->PictureSize().width() / kPhotoWidth; },
            d->Imaga};
}

qvtest::ZoomBarParts ToningParts(QWidget& w)
{
    auto* t = qobject_cast<TFormToning*>(&w);
    if (!t)
        return {};
    return {t->FitButton,
            t->Scale100Button,
            t->ScaleLabel,
            t->ScaleDownButton,
            t->ScaleTrackBar,
            t->ScaleUpButton,
            [t] { return 100.0 * t->IEN->ScaledSize().width() / kPhotoWidth; },
            t->IEN->viewport()};
}

qvtest::ZoomBarParts MontageParts(QWidget& w)
{
    auto* m = qobject_cast<TFormMontage*>(&w);
    if (!m)
        return {};
    TZoomBar* b = m->ZoomBar;
    return {b->FitButton,
            b->Scale100Button,
            b->ScaleLabel,
            b->ScaleDownButton,
            b->ScaleTrackBar,
            b->ScaleUpButton,
            [m] {
                // The photo is the canvas's first layer, drawn at the view's zoom.
                const TMontageLayer& photo = m->IEN->Canvas()->Layers.at(0);
                const double width = photo.Width > 0 ? photo.Width : photo.Bitmap.Width();
                return m->IEN->Zoom() * width / kPhotoWidth;
            },
            m->IEN->viewport()};
}

TEST_F(ZoomBars, EachPressStepsFromTheScaleTheViewShows)
{
    QTemporaryDir dir;
    TBitmap32 photo(kPhotoWidth, 2000);
    photo.Clear(Color32(200, 30, 30));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // The background window's tip opens on a timer half a second after the
    // window shows, on a loaded machine amid the presses: it is answered.
    TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
    auto noTip = qScopeGuard([] { TFormReplaceBg::HelpShowHook() = {}; });
    struct Case {
        const char* item;
        std::function<qvtest::ZoomBarParts(QWidget&)> parts;
    };
    const Case cases[] = {
        {"ChangeBackgroundMI", BgParts},
        {"BlurBackgroundMI", BgParts},
        {"ToningMI", ToningParts},
        {"PhotomontageMI", MontageParts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        bool inspected = false;
        // Only the window with the zoom bar counts: a wait notice shown
        // while a loaded machine prepares the photo is passed by.
        const qvtest::TWindowOpening opening = qvtest::OpenNextWindow(
            [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item)); },
            [&](QWidget& w) {
                const qvtest::ZoomBarParts parts = c.parts(w);
                ASSERT_TRUE(parts.wheel);
                ASSERT_TRUE(qvtest::WaitShown(parts.wheel));
                // The window shows its picture once it is on the screen.
                ASSERT_TRUE(QTest::qWaitFor([&] { return parts.measured() > 0; }, 5000));
                qvtest::CheckZoomTable(parts);
                inspected = true;
                static_cast<QDialog&>(w).reject();
            },
            qvtest::kWindowWaitMs, [&](QWidget& w) { return c.parts(w).wheel != nullptr; });
        EXPECT_EQ(opening, qvtest::TWindowOpening::Shown);
        EXPECT_TRUE(inspected);
    }
}

}  // namespace
