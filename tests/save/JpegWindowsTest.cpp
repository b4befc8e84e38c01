/*
 * Checks JPEG output at two levels: the encoder, decoder and size readouts are called directly on
 * a computed gradient, and the preview window is driven through its controls and methods. The
 * window takes its source from the main form, so the picture is put there first. Its steps build
 * on each other: activation fills the first preview, the slider alone leaves it, and asking for a
 * new one replaces the JPEG bytes compared before.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

#include "output/jpeg/JpegForms.h"
#include "output/jpeg/JpegOptimize.h"
#include "output/jpeg/TVisualJPEG.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

namespace {

// Red follows x and green follows y, while blue is the low byte of x * y and wraps. At (120, 90)
// of 200 x 150 that gives 153, 153 and 48.
TBitmap32 Gradient(int w, int h)
{
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x * y) & 0xFF)));
    return bmp;
}

int JpegSize(const TBitmap32& bmp, TJpegOptimizeParams p)
{
    QByteArray out;
    EXPECT_TRUE(EncodeJpegOptimized(bmp, p, out));
    return int(out.size());
}

}  // namespace

TEST(JpegOptimize, SettingsReachTheEncoderAndTheDataDecodesBack)
{
    const TBitmap32 bmp = Gradient(200, 150);
    const int q80 = JpegSize(bmp, {80, 0, false});
    // Each comparison changes one setting against the same baseline, so a smaller result shows
    // that this setting reached the encoder.
    EXPECT_LT(JpegSize(bmp, {20, 0, false}), q80);
    EXPECT_LT(JpegSize(bmp, {80, 0, true}), q80);
    QByteArray plain, smooth;
    ASSERT_TRUE(EncodeJpegOptimized(bmp, {80, 0, false}, plain));
    ASSERT_TRUE(EncodeJpegOptimized(bmp, {80, 60, false}, smooth));
    EXPECT_NE(plain, smooth);

    TBitmap32 back;
    ASSERT_TRUE(DecodeJpegToBitmap32(plain, back));
    ASSERT_EQ(back.Width(), 200);
    ASSERT_EQ(back.Height(), 150);
    // Blue is left out: one row down adds 120 to it here, so it wraps about every second row, and
    // lossy coding smears such edges.
    const TColor32 a = bmp.Pixel(120, 90), b = back.Pixel(120, 90);
    EXPECT_EQ(AlphaComponent(b), 255);
    EXPECT_NEAR(RedComponent(a), RedComponent(b), 12);
    EXPECT_NEAR(GreenComponent(a), GreenComponent(b), 12);
    EXPECT_FALSE(DecodeJpegToBitmap32(QByteArray("not a jpeg"), back));
    EXPECT_FALSE(EncodeJpegOptimized(TBitmap32(), {}, plain));
}

TEST(JpegOptimize, SizeReadouts)
{
    EXPECT_EQ(UncompressedKilobytes(1280, 1024), 3840);
    EXPECT_EQ(JpegSizeText(3840, 100), QStringLiteral("Размер  3840  Kb при качестве  100%"));
    EXPECT_EQ(KilobytesOf(1536), 2);  // 1.5 goes to the even 2
    // Rounding half up would pass the line above but give 3 here.
    EXPECT_EQ(KilobytesOf(2560), 2);  // 2.5 goes to the even 2
}

class VisualJpegTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;
};

TEST_F(VisualJpegTest, PreviewsTheMainPictureAndSavesAJpg)
{
    form->ImgView->Bitmap() = Gradient(320, 240);
    TVisualJPEG* w = VisualJPEGForm(form.get());
    EXPECT_EQ(w->Compress->value(), 80);
    EXPECT_EQ(w->Smooth->value(), 0);
    w->FormActivate();
    // 320 * 240 * 3 bytes / 1024 = 225.
    EXPECT_EQ(w->Source->text(), JpegSizeText(225, 100));
    EXPECT_EQ(w->DS->Bitmap().Width(), 320);
    const int atDefault = int(w->JpegData().size());
    EXPECT_EQ(w->Dest->text(), JpegSizeText(KilobytesOf(atDefault), 80));

    // Moving the slider changes nothing until the preview is asked for.
    w->Compress->setValue(10);
    EXPECT_EQ(int(w->JpegData().size()), atDefault);
    w->TryToSave();
    EXPECT_LT(int(w->JpegData().size()), atDefault);
    EXPECT_TRUE(w->Dest->text().endsWith(QStringLiteral("10%")));

    // The two views keep the same zoom and scroll position.
    w->resize(500, 400);
    // At this scale the picture is 1280 wide in a 500 wide window, so the bars have a range to
    // scroll.
    w->SR->SetScale(4.0);
    EXPECT_DOUBLE_EQ(w->DS->Scale(), 4.0);
    w->DS->horizontalScrollBar()->setValue(w->DS->horizontalScrollBar()->maximum() / 2);
    EXPECT_EQ(w->SR->horizontalScrollBar()->value(), w->DS->horizontalScrollBar()->value());

    // A name ending in .jpeg is written as .jpg.
    w->show();
    ASSERT_TRUE(qvtest::WaitShown(w));
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(dir.filePath(QStringLiteral("web.jpeg")));
    qvtest::Click(w->sButton3);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("web.jpeg"))));
    TIEBitmap saved;
    ASSERT_TRUE(LoadImageFile(dir.filePath(QStringLiteral("web.jpg")), saved, nullptr, nullptr));
    EXPECT_EQ(saved.Width(), 320);
    EXPECT_EQ(w->result(), QDialog::Accepted);
}
