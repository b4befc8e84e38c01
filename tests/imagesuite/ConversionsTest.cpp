/*
 * Checks the conversions between TBitmap32 and TIEBitmap, and the loading, saving, resizing,
 * masking, colour and outline helpers that work on TBitmap32, against values worked out by hand.
 * The pictures are small and built in memory, and the file tests write them to a QTemporaryDir,
 * which deletes its folder when the test ends. Several tests carry one bitmap through a chain of
 * calls, so an expectation can depend on what the calls before it left behind. Keep that order
 * when adding a step.
 */
#include "ImageTestUtil.h"

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

using namespace imgtest;

TEST(BitmapConversions, AlphaCrossesBothWaysUnchanged)
{
    TBitmap32 src(3, 2);
    // The alphas sit at both ends of the range and in the middle. A conversion that premultiplied
    // colour would lose 10, 20, 30 at alpha 0, and the round trip below would fail.
    src.SetPixel(0, 0, Color32(10, 20, 30, 0));
    src.SetPixel(1, 0, Color32(40, 50, 60, 1));
    src.SetPixel(2, 0, Color32(70, 80, 90, 128));
    src.SetPixel(0, 1, Color32(1, 2, 3, 254));
    src.SetPixel(1, 1, Color32(4, 5, 6, 255));
    const TIEBitmap ie = Bitmap32ToNewIEBitmap(src);
    // TIEBitmap packs a pixel as 0xRRGGBB without the alpha: 70, 80, 90 are 0x46, 0x50, 0x5A.
    EXPECT_EQ(ie.Pixel(2, 0), 0x46505Au);
    EXPECT_EQ(ie.Alpha(0, 0), 0);
    const TBitmap32 back = IEBitmapToNewBitmap32(ie);
    EXPECT_TRUE(back == src);
    EXPECT_EQ(back.DrawMode(), TDrawMode::dmBlend);

    // An IE bitmap without alpha comes across opaque.
    TIEBitmap opaque(2, 1);
    opaque.SetPixel(1, 0, 9, 8, 7);
    EXPECT_EQ(IEBitmapToNewBitmap32(opaque).Pixel(1, 0), Color32(9, 8, 7, 255));
}

TEST(BitmapConversions, ExistingDestinationsKeepTheirSizeUnlessAsked)
{
    TBitmap32 src(4, 4);
    src.Clear(Color32(200, 100, 50, 77));
    TIEBitmap small(2, 6);
    // Only the overlap is copied: 4 x 4 into 2 x 6 fills columns 0 to 1 and rows 0 to 3, so row 3
    // is the last one written.
    Bitmap32ToIEBitmap(src, small);
    EXPECT_EQ(small.Width(), 2);
    EXPECT_EQ(small.Pixel(1, 3), 0xC86432u);
    EXPECT_EQ(small.Alpha(1, 3), 77);
    EXPECT_EQ(small.Pixel(1, 5), 0u);   // outside the source: untouched
    // The assigning form takes the source's size as well, and the 4 x 4 result is the source for
    // the steps below.
    AssignBitmap32ToIEBitmap(src, small);
    EXPECT_EQ(small.Width(), 4);

    TBitmap32 dst(6, 1);
    dst.Clear(clWhite32);
    // With false the 6 x 1 destination keeps its shape: columns 0 to 3 are overwritten, columns 4
    // and 5 stay white. With true it becomes 4 x 4.
    IEBitmapToBitmap32(small, dst, false);
    EXPECT_EQ(dst.Width(), 6);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(200, 100, 50, 77));
    EXPECT_EQ(dst.Pixel(5, 0), clWhite32);
    IEBitmapToBitmap32(small, dst, true);
    EXPECT_EQ(dst.Width(), 4);
    EXPECT_EQ(dst.Height(), 4);
}

TEST(BitmapConversions, LoadAndSaveThroughFiles)
{
    QTemporaryDir dir;
    TBitmap32 bmp(5, 3);
    bmp.Clear(Color32(1, 2, 3, 40));
    ASSERT_TRUE(SaveBitmap32ToFile(bmp, dir.filePath("a.png")));
    // The extension picks the format, and an unknown one is reported by the return value.
    EXPECT_FALSE(SaveBitmap32ToFile(bmp, dir.filePath("a.unknown")));

    TBitmap32 loaded(1, 1);
    QString error;
    LoadPictureToBitmap32(&loaded, dir.filePath("a.png"), -1, -1, false, true, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(loaded == bmp);   // alpha from the file, as stored
    EXPECT_EQ(loaded.DrawMode(), TDrawMode::dmBlend);

    LoadPictureToBitmap32(nullptr, dir.filePath("a.png"), -1, -1, false, true, error);
    EXPECT_EQ(error, QStringLiteral("Bitmap32 for LoadPictureToBitmap32 is nil"));
    LoadPictureToBitmap32(&loaded, dir.filePath("none.png"), -1, -1, false, true, error);
    EXPECT_EQ(error, QStringLiteral("File not found for LoadPictureToBitmap32"));
    // Both failed calls left the earlier picture in place.
    EXPECT_TRUE(loaded == bmp);

    // A ".mask" file is JPEG data whatever its name says; reduced decoding
    // serves a requested size.
    ASSERT_TRUE(SaveImageFile(dir.filePath("m.jpg"), Pattern(160, 80), {}, nullptr));
    QFile::rename(dir.filePath("m.jpg"), dir.filePath("shape.mask"));
    // The request is a quarter of the stored 160 x 80. The error text still holds the message of
    // the missing file, so finding it empty afterwards also shows that a successful load clears
    // it.
    LoadPictureToBitmap32(&loaded, dir.filePath("shape.mask"), 40, 20, false, false, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(loaded.Width(), 40);
    EXPECT_EQ(AlphaComponent(loaded.Pixel(3, 3)), 255);

    WriteBytes(dir.filePath("bad.png"), "not a png at all");
    LoadPictureToBitmap32(&loaded, dir.filePath("bad.png"), -1, -1, false, true, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadPictureToBitmap32: "))) << error.toStdString();
    // Width 40 is left from the mask: a file that fails to decode does not disturb the bitmap
    // either.
    EXPECT_EQ(loaded.Width(), 40);
    WriteBytes(dir.filePath("x.emf"), "EMF");
    LoadPictureToBitmap32(&loaded, dir.filePath("x.emf"), -1, -1, false, true, error);
    EXPECT_EQ(error, QStringLiteral("Invalid image format for LoadPictureToBitmap32"));
}

TEST(BitmapConversions, ResizeKeepsAspectAndLeavesSameSizeAlone)
{
    TBitmap32 bmp(400, 200);
    bmp.Clear(Color32(10, 200, 30));
    EXPECT_FALSE(ResizeBitmap32(nullptr, 1, 1, false, 0));
    // Asking for the size it already has counts as success, unlike the null bitmap above.
    EXPECT_TRUE(ResizeBitmap32(&bmp, 400, 200, true, 0));
    EXPECT_EQ(bmp.Width(), 400);
    // The smaller of 100/400 and 100/200 sets the scale, so 0.25 gives 100 x 50 and not the full
    // box.
    EXPECT_TRUE(ResizeBitmap32(&bmp, 100, 100, true, 0));
    EXPECT_EQ(bmp.Width(), 100);
    EXPECT_EQ(bmp.Height(), 50);
    EXPECT_EQ(bmp.Pixel(50, 25), Color32(10, 200, 30));
    EXPECT_TRUE(ResizeBitmap32(&bmp, 30, 70, false, 0));
    EXPECT_EQ(bmp.Width(), 30);
    EXPECT_EQ(bmp.Height(), 70);
    // The last corner pixel must be pure source colour; any fill colour mixed in at the edge would
    // show here.
    EXPECT_EQ(bmp.Pixel(29, 69), Color32(10, 200, 30));

    // A blended, half-transparent source shows the fill colour through.
    TBitmap32 glass(4, 4);
    // Alpha is 0 throughout, so nothing of the source's black remains and the result is exactly
    // the fill colour.
    glass.Clear(Color32(0, 0, 0, 0));
    glass.SetDrawMode(TDrawMode::dmBlend);
    ASSERT_TRUE(ResizeBitmap32(&glass, 8, 8, false, clWhite32));
    EXPECT_EQ(glass.Pixel(4, 4), clWhite32);
}

TEST(BitmapConversions, MaskOnlyLowersAlpha)
{
    TBitmap32 bmp(3, 1), mask(3, 1);
    bmp.SetPixel(0, 0, Color32(9, 9, 9, 255));
    bmp.SetPixel(1, 0, Color32(9, 9, 9, 10));
    bmp.SetPixel(2, 0, Color32(9, 9, 9, 255));
    // An equal-channel mask stands for its own level because the channel weights add up to 256.
    // Pure red counts only with its weight of 61, which makes it a dark mask.
    mask.SetPixel(0, 0, Color32(100, 100, 100));
    mask.SetPixel(1, 0, Color32(255, 255, 255));
    mask.SetPixel(2, 0, Color32(255, 0, 0));
    TBitmap32 inv = bmp;
    ApplyMaskToAlpha(bmp, mask, false);
    EXPECT_EQ(bmp.Pixel(0, 0), Color32(9, 9, 9, 100));   // (100*256) >> 8
    EXPECT_EQ(AlphaComponent(bmp.Pixel(1, 0)), 10);       // never raised
    EXPECT_EQ(AlphaComponent(bmp.Pixel(2, 0)), 60);       // 255*61 >> 8
    // Inverting takes the mask level from 255: 255 - 100 = 155 and 255 - 60 = 195.
    ApplyMaskToAlpha(inv, mask, true);
    EXPECT_EQ(AlphaComponent(inv.Pixel(0, 0)), 155);
    EXPECT_EQ(AlphaComponent(inv.Pixel(2, 0)), 195);
}

TEST(BitmapConversions, BrightnessContrastSaturationKnownValues)
{
    TBitmap32 bmp(2, 1);
    bmp.SetPixel(0, 0, Color32(200, 100, 30, 77));
    bmp.SetPixel(1, 0, Color32(0, 255, 128, 255));
    TBitmap32 same = bmp;
    AdjustBrightnessContrastSaturation32(same, 0, 0, 0);
    EXPECT_TRUE(same == bmp);
    TBitmap32 grey = bmp;
    AdjustBrightnessContrastSaturation32(grey, 0, 0, -100);
    // Full desaturation uses the plain mean, (200 + 100 + 30) / 3 = 110, not the weights of the
    // mask test, and leaves alpha alone.
    EXPECT_EQ(grey.Pixel(0, 0), Color32(110, 110, 110, 77));
    TBitmap32 flat = bmp;
    AdjustBrightnessContrastSaturation32(flat, 0, -100, 0);
    // At contrast -100 every channel of both pixels lands on 170, so the level they shrink towards
    // is fixed and does not follow the picture.
    EXPECT_EQ(flat.Pixel(0, 0), Color32(170, 170, 170, 77));
    EXPECT_EQ(flat.Pixel(1, 0), Color32(170, 170, 170, 255));
}

TEST(BitmapConversions, OutlineAndGeometry)
{
    TBitmap32 bmp(200, 100);
    bmp.Clear(clBlack32);
    // A width this small adds no border, so the next call still starts from 200 x 100.
    AddOutline32(bmp, Color32(255, 0, 0), 0.5f);
    EXPECT_EQ(bmp.Width(), 200);
    AddOutline32(bmp, Color32(255, 0, 0), 10);
    // The border is (230 - 200) / 2 = 15 pixels on each side, so the old pixel (0, 0) moves to
    // (15, 15) and column 14 is the last of the outline.
    ASSERT_EQ(bmp.Width(), 230);
    ASSERT_EQ(bmp.Height(), 130);
    EXPECT_EQ(bmp.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(bmp.Pixel(14, 64), Color32(255, 0, 0));
    EXPECT_EQ(bmp.Pixel(15, 15), clBlack32);
    EXPECT_EQ(bmp.Pixel(229, 129), Color32(255, 0, 0));

    const TFloatRect box{10, 20, 110, 70};
    // A zero source width has no aspect ratio, and the box comes back as it was.
    const TFloatRect same = FitAspectInRect(box, 0, 50, 2, 2);
    EXPECT_EQ(same.Left, 10);
    EXPECT_EQ(same.Bottom, 70);
    // A square in the 100 x 50 box is limited by the height to 50 x 50. The spare 50 pixels all go
    // to its left, so it spans 60 to 110.
    const TRect r = FloatRectToRect(FitAspectInRect(box, 100, 100, 1, 0));
    EXPECT_EQ(r.Width(), 50);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_EQ(r.Right, 110);
    EXPECT_EQ(r.Top, 20);
    float w = 0, h = 0;
    // The scale is min(100/400, 50/100) = 0.25, giving 100 x 25.
    FitSizeInBox(w, h, 100, 50, 400, 100);
    EXPECT_FLOAT_EQ(w, 100);
    EXPECT_FLOAT_EQ(h, 25);
    FitSizeInBox(w, h, 100, 50, 0, 100);
    EXPECT_FLOAT_EQ(w, 100);
}

// The direct JPEG roads between files and TBitmap32 give the same pixels as
// the general reader, upright for every orientation, colours in place.
TEST(BitmapConversions, JpegToBitmap32MatchesTheGeneralReader)
{
    QTemporaryDir dir;
    const uint32_t colours[4] = {0xE01010, 0x10E010, 0x1010E0, 0xF0F0F0};
    TBitmap32 src = IEBitmapToNewBitmap32(Quadrants(48, 32, colours));
    const QString path = dir.filePath("direct.jpg");
    ASSERT_TRUE(SaveBitmap32ToFile(src, path));
    TBitmap32 loaded;
    QString error;
    LoadPictureToBitmap32(&loaded, path, -1, -1, false, false, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The samples lie well inside their 24 x 16 quadrants, away from edges that JPEG smears. The
    // tolerance of 8 covers lossy coding, while swapped red and blue would differ by 0xE0 - 0x10 =
    // 208.
    EXPECT_LE(MaxChannelDiff(loaded.Pixel(8, 8), 0xE01010), 8);
    EXPECT_LE(MaxChannelDiff(loaded.Pixel(40, 24), 0xF0F0F0), 8);

    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // Only the tag is rewritten in the same file, so the compressed pixels stay the same for
        // all eight values. The cast makes Exiv2 store a 16-bit value, the type EXIF uses for
        // orientation.
        image->exifData()["Exif.Image.Orientation"] = uint16_t(o);
        image->writeMetadata();
        TIEBitmap general;
        ASSERT_TRUE(LoadImageFile(path, general, nullptr, nullptr));
        LoadPictureToBitmap32(&loaded, path, -1, -1, false, false, error);
        ASSERT_TRUE(error.isEmpty());
        // Exact equality is asked for here, with no tolerance, since both readers decode the same
        // data.
        EXPECT_TRUE(loaded == IEBitmapToNewBitmap32(general));
    }
}
