/*
 * Drives the crop window as a user would: it loads a photo, drags a corner of the selection,
 * changes the ratio mode and confirms with the button. FormActivate has to succeed before the
 * selection and the darkened display can be examined. The selection is kept in photo coordinates,
 * so a drag must first be converted to viewport points. The cut is read from Result after the
 * dialog is accepted.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "calendar/photo/TCropLa.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "support/WindowDriver.h"

namespace {

// Red and green hold the pixel's own coordinates, so a cut shows where it came from. This is
// unambiguous up to 256 pixels a side, beyond which the values wrap.
QString SavePhoto(const QString& path, int w, int h)
{
    TBitmap32 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 100));
    EXPECT_TRUE(b.ImageView().save(path, "PNG"));
    return path;
}

}  // namespace

TEST(CalendarPhotoCropWindow, HandleDragKeepsThePhotoRatioAndOkCutsTheClampedPart)
{
    QTemporaryDir dir;
    const QString file = SavePhoto(dir.filePath("p.png"), 200, 100);
    TCropLa w(nullptr, file, 1.5);
    w.show();
    ASSERT_TRUE(w.FormActivate()) << w.LoadError.toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Кадрирование слоя"));
    ASSERT_NE(w.FSelection, nullptr);
    EXPECT_EQ(w.FSelection->Tag, 3);
    // The initial inset is 20 on all four sides, a tenth of the photo's width.
    EXPECT_EQ(w.FSelection->Location(), (TLayerRect{20, 20, 180, 80}));
    // Darkened: the display shows less than the photo's own 100 in blue.
    EXPECT_LT(BlueComponent(w.Cropos->Bitmap().Pixel(50, 50)), 100);

    // "Сохранять пропорции фото": a drag of the bottom-right corner.
    ASSERT_TRUE(qvtest::WaitShown(&w));
    qvtest::ChooseItem(w.CropMode, 1);
    auto at = [&](double x, double y) { return w.Cropos->BitmapToViewport(QPointF(x, y)).toPoint(); };
    // Unconstrained, this drag would give 130 x 75. With the photo's ratio of 2 the height must
    // follow the width, to about 65.
    qvtest::Drag(w.Cropos->viewport(), at(180, 80), at(150, 95));
    const TLayerRect r = w.FSelection->Location();
    // Rounding to whole viewport pixels shifts the corner slightly, hence a tolerance and not
    // equality.
    EXPECT_NEAR(r.Width() / r.Height(), 2.0, 0.02);
    EXPECT_EQ(r.Left, 20);
    EXPECT_EQ(r.Top, 20);

    // The template's ratio in the first mode; the free mode leaves it alone.
    TLayerRect t{0, 0, 90, 10};
    w.CropMode->setCurrentIndex(0);
    // RBResizing changes the rectangle it is given: 90 / 1.5 = 60 replaces the bottom of 10.
    w.RBResizing(t);
    EXPECT_EQ(t.Bottom, 60);
    t = TLayerRect{0, 0, 90, 10};
    w.CropMode->setCurrentIndex(2);
    w.RBResizing(t);
    EXPECT_EQ(t.Bottom, 10);

    // Partly outside the photo: clamped on OK, cut from the undarkened photo.
    w.FSelection->SetLocation(TLayerRect{150, -30, 260, 40});
    qvtest::Click(w.Button2);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The selection is clamped to 150..200 across and 0..40 down, which leaves 50 x 40.
    ASSERT_EQ(w.Result.Width(), 50);
    ASSERT_EQ(w.Result.Height(), 40);
    // Photo pixel (150, 0) with its blue still at 100, which the darkened display would not give.
    EXPECT_EQ(w.Result.Pixel(0, 0), Color32(150, 0, 100));
}

TEST(CalendarPhotoCropWindow, UnreadablePhotoIsReported)
{
    QTemporaryDir dir;
    // The file is never created, so activation must answer false and leave the reason in
    // LoadError.
    TCropLa w(nullptr, dir.filePath("missing.jpg"), 0);
    EXPECT_FALSE(w.FormActivate());
    EXPECT_TRUE(w.LoadError.startsWith(QStringLiteral("Невозможно открыть файл.")));
}
