// The slide show fills the screen with each photo, whatever its size: a
// small photo is enlarged, a large one reduced, both kept in proportion and
// centred on the background colour.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "output/browser/BrowserOps.h"
#include "output/browser/TForm1.h"
#include "output/browser/TSlideFormNew.h"
#include "platform/dialogs/ExecDialog.h"
#include "shell/forms/ApplicationForms.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// Ties the hook to a scope. The hook below captures loop variables by reference, so it has to be
// gone before they are, even when a failed ASSERT leaves early.
struct ShowHook {
    explicit ShowHook(TModalShowHook hook) { SetModalShowHook(std::move(hook)); }
    ~ShowHook() { SetModalShowHook({}); }
};

// The rectangle of pixels that differ from the background.
QRect PictureRect(const QImage& frame, QColor background)
{
    // A null rectangle adds nothing to a union, so the result grows from the first differing pixel
    // and stays null if the whole frame is background.
    QRect r;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixelColor(x, y) != background)
                r |= QRect(x, y, 1, 1);
    return r;
}

class SlideShowFitTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetModalShowHook({});
        qvtest::MainFormFixture::TearDown();
    }
    QTemporaryDir photos;
};

TEST_F(SlideShowFitTest, EveryPhotoIsScaledToTheScreenAndCentred)
{
    ASSERT_TRUE(photos.isValid());
    // Wide, tall, larger in one direction and square: between them the width and the height each
    // get to be the limiting side.
    const QSize sizes[] = {{300, 200}, {200, 300}, {3000, 1000}, {64, 64}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QString folder = photos.filePath(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(QColor(230, 20, 20));
        ASSERT_TRUE(photo.save(QDir(folder).filePath(QStringLiteral("p.png"))));
        TSlideOptions o;
        o.Color = Qt::black;
        // Stored before the show opens, so that its background is the same black that PictureRect
        // measures against.
        ASSERT_TRUE(SaveSlideOptions(o));

        TForm1* browser = BrowserForm(form.get());
        bool showed = false;
        // The hook runs twice, one call inside the other. ShowModal brings the browser, which
        // falls through to the lower part and clicks SlideShow; that brings the show's own dialog,
        // handled by the branch above it.
        ShowHook hook([&](QDialog& dialog) {
            if (auto* show = qobject_cast<TSlideFormNew*>(&dialog)) {
                showed = true;
                // A frame caught during the opening transition could hold a partly drawn photo, so
                // the transition is completed before measuring.
                show->FinishTransition();
                const QImage frame = show->Frame();
                // On an 800 x 600 frame, for example, 300 x 200 grows to 800 x 533, while 64 x 64
                // grows to 600 x 600.
                const QSize expected = size.scaled(frame.size(), Qt::KeepAspectRatio);
                const QRect shown = PictureRect(frame, Qt::black);
                // Smoothing may leave the outermost row a shade off.
                EXPECT_NEAR(shown.width(), expected.width(), 2);
                EXPECT_NEAR(shown.height(), expected.height(), 2);
                EXPECT_NEAR(shown.center().x(), frame.width() / 2, 2);
                EXPECT_NEAR(shown.center().y(), frame.height() / 2, 2);
                QTest::keyClick(show, Qt::Key_Escape);
                return;
            }
            browser->OpenFolder(folder);
            // The folder is listed in the background; the show is started only once the photo is
            // in the list.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->ListingPending(); }, 20000));
            qvtest::Click(browser->SlideShow);
            dialog.reject();
        });
        browser->ShowModal(TForm1::kViewerPage);
        // The measurements sit inside the hook, so without this flag a show that never opened
        // would pass unnoticed.
        EXPECT_TRUE(showed);
    }
}

}  // namespace
