#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include "calendar/photo/TCropLa.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"

namespace {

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
    EXPECT_EQ(w.FSelection->Location(), (TLayerRect{20, 20, 180, 80}));
    // Darkened: the display shows less than the photo's own 100 in blue.
    EXPECT_LT(BlueComponent(w.Cropos->Bitmap().Pixel(50, 50)), 100);

    // "Сохранять пропорции фото": a drag of the bottom-right corner.
    w.CropMode->setCurrentIndex(1);
    const TLayerMapping m = w.Cropos->LayerMapping();
    auto& layers = w.Cropos->Layers();
    ASSERT_TRUE(layers.MouseDown(Qt::LeftButton, {}, QPointF(180, 80), m));
    layers.MouseMove({}, QPointF(150, 95), m);
    layers.MouseUp(Qt::LeftButton, QPointF(150, 95));
    const TLayerRect r = w.FSelection->Location();
    EXPECT_NEAR(r.Width() / r.Height(), 2.0, 0.02);
    EXPECT_EQ(r.Left, 20);
    EXPECT_EQ(r.Top, 20);

    // The template's ratio in the first mode; the free mode leaves it alone.
    TLayerRect t{0, 0, 90, 10};
    w.CropMode->setCurrentIndex(0);
    w.RBResizing(t);
    EXPECT_EQ(t.Bottom, 60);
    t = TLayerRect{0, 0, 90, 10};
    w.CropMode->setCurrentIndex(2);
    w.RBResizing(t);
    EXPECT_EQ(t.Bottom, 10);

    // Partly outside the photo: clamped on OK, cut from the undarkened photo.
    w.FSelection->SetLocation(TLayerRect{150, -30, 260, 40});
    w.Button2Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(w.Result.Width(), 50);
    ASSERT_EQ(w.Result.Height(), 40);
    EXPECT_EQ(w.Result.Pixel(0, 0), Color32(150, 0, 100));
}

TEST(CalendarPhotoCropWindow, UnreadablePhotoIsReported)
{
    QTemporaryDir dir;
    TCropLa w(nullptr, dir.filePath("missing.jpg"), 0);
    EXPECT_FALSE(w.FormActivate());
    EXPECT_TRUE(w.LoadError.startsWith(QStringLiteral("Невозможно открыть файл.")));
}
