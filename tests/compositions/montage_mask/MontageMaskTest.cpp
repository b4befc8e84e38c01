// A mask picture laid over a montage layer's alpha.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "compositions/montage/mask/MontageMask.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

TBitmap32 Filled(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// White in its middle, black round it.
TBitmap32 WhiteCentreMask(int w, int h)
{
    TBitmap32 m = Filled(w, h, clBlack32);
    m.FillRect(w / 4, h / 4, w - w / 4, h - h / 4, clWhite32);
    return m;
}

}  // namespace

TEST(MontageMask, WhiteCentreKeepsTheMiddleAndClearsTheEdges)
{
    TBitmap32 pic = Filled(200, 100, Color32(30, 60, 90));
    ApplyStretchedMask(pic, WhiteCentreMask(40, 40));
    EXPECT_EQ(pic.Pixel(100, 50), Color32(30, 60, 90));
    EXPECT_EQ(AlphaComponent(pic.Pixel(2, 2)), 0);
    EXPECT_EQ(AlphaComponent(pic.Pixel(197, 97)), 0);
    EXPECT_EQ(pic.Pixel(2, 2) & 0xFFFFFFu, Color32(30, 60, 90) & 0xFFFFFFu);
    // Stretched over the width: the white part spans the middle half.
    EXPECT_EQ(AlphaComponent(pic.Pixel(60, 50)), 255);
    EXPECT_EQ(AlphaComponent(pic.Pixel(40, 50)), 0);
}

TEST(MontageMask, AlphaIsNeverRaisedAndTheMasksOwnAlphaIsIgnored)
{
    TBitmap32 pic = Filled(64, 64, Color32(200, 10, 10, 80));
    pic.FillRect(0, 0, 8, 8, Color32(200, 10, 10, 0));
    TBitmap32 mask = WhiteCentreMask(16, 16);
    // A transparent white mask is still white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mask.SetPixel(x, y, mask.Pixel(x, y) & 0x00FFFFFFu);
    ApplyStretchedMask(pic, mask);
    EXPECT_EQ(AlphaComponent(pic.Pixel(32, 32)), 80);
    EXPECT_EQ(AlphaComponent(pic.Pixel(2, 2)), 0);
    EXPECT_EQ(AlphaComponent(pic.Pixel(63, 63)), 0);
}

TEST(MontageMask, BrightnessWeighsTheChannels)
{
    const struct {
        TColor32 mask;
        int alpha;
    } cases[] = {
        {Color32(255, 0, 0), 255 * 61 / 256},
        {Color32(0, 255, 0), 255 * 174 / 256},
        {Color32(0, 0, 255), 255 * 21 / 256},
        {Color32(128, 128, 128), 128 * 256 / 256},
    };
    for (const auto& c : cases) {
        TBitmap32 pic = Filled(10, 10, clWhite32);
        ApplyStretchedMask(pic, Filled(3, 3, c.mask));
        EXPECT_EQ(AlphaComponent(pic.Pixel(5, 5)), c.alpha);
    }
}

TEST(MontageMask, UnreadableMaskFileLeavesThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = QDir(dir.path()).filePath(QStringLiteral("qv_bad_mask.png"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    TBitmap32 pic = Filled(10, 10, clWhite32);
    QString error;
    EXPECT_FALSE(ApplyMaskFile(pic, bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_EQ(pic, Filled(10, 10, clWhite32));
    EXPECT_FALSE(ApplyMaskFile(pic, QString(), &error));

    const QString good = QDir(dir.path()).filePath(QStringLiteral("qv_good_mask.png"));
    ASSERT_TRUE(SaveBitmap32ToFile(WhiteCentreMask(20, 20), good));
    TTagBitmap record;
    record.MaskFileName = good;
    TMontageMasker masker;
    record.MaskEnabled = false;
    EXPECT_FALSE(masker.Apply(record, pic));
    record.MaskEnabled = true;
    EXPECT_TRUE(masker.Apply(record, pic));
    EXPECT_EQ(AlphaComponent(pic.Pixel(0, 0)), 0);
}
