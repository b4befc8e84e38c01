#include "GifBanding.h"
#include "ImageTestUtil.h"

#include "platform/gr32/PixelMemory.h"
#include "platform/gr32/TImgView32.h"
#include "output/browser/SlideOps.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/thumbs/ThumbDecode.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <numeric>

#include <QBuffer>
#include <QDataStream>
#include <QImageWriter>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

#include <sys/resource.h>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>
#include <zlib.h>

using namespace imgtest;

namespace {

class ImageIOTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

bool SameAlpha(const TIEBitmap& a, const TIEBitmap& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Alpha(x, y) != b.Alpha(x, y))
                return false;
    return true;
}

}  // namespace

TEST_F(ImageIOTest, TableHoldsTheOpenableExtensionsInOrder)
{
    // The open dialog's kinds in its order ("icb" left out), then the others that open.
    const char* expected[] = {"tif", "tiff", "fax", "g3n", "g3f", "xif", "gif", "jpg", "jpeg", "jpe", "jif", "bmp",
                              "dib", "rle", "png", "tga", "targa", "vda", "vst", "pix", "pxm", "ppm", "pgm",
                              "pbm", "pnm", "psd", "crw", "cr2", "nef", "raw", "pef", "raf", "x3f", "bay", "orf", "srf",
                              "mrw", "dcr", "sc2", "rw2", "dng", "srw", "arw", "nrw", "emf", "wmf", "ico"};
    std::vector<QString> openable;
    for (const TImageExtEntry& e : ImageExtTable())
        if (e.Openable)
            openable.push_back(QString::fromLatin1(e.Ext));
    ASSERT_EQ(openable.size(), std::size(expected));
    for (size_t i = 0; i < openable.size(); ++i)
        EXPECT_EQ(openable[i], QString::fromLatin1(expected[i]));
    EXPECT_TRUE(IsOpenableImageName(QStringLiteral("/a/b/PHOTO.JPG")));
    EXPECT_FALSE(IsOpenableImageName(QStringLiteral("x.icb")));
    EXPECT_FALSE(IsOpenableImageName(QStringLiteral("x.pdf")));
    EXPECT_FALSE(IsOpenableImageName(QStringLiteral("x.sr2")));
    EXPECT_EQ(ImageFormatFromName(QStringLiteral("x.sr2")), TImageFileFormat::CameraRaw);
    EXPECT_EQ(ImageFormatFromName(QStringLiteral("dir.jpg/noext")), TImageFileFormat::Unknown);
}

// Every writer's output reads back as the same picture (lossless formats
// exactly, with their alpha where the format keeps it).
TEST_F(ImageIOTest, LosslessWritersRoundTripExactly)
{
    struct Case {
        const char* ext;
        bool alpha;
    } cases[] = {{"png", false}, {"png", true},  {"tif", false}, {"tiff", true}, {"fax", false},
                 {"bmp", false}, {"dib", false}, {"rle", false}, {"ppm", false}, {"pxm", false},
                 {"tga", false}, {"tga", true},  {"vst", false}, {"psd", false}, {"ico", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + (c.alpha ? " alpha" : ""));
        const TIEBitmap src = Pattern(37, 23, c.alpha);
        const QString path = Path(QStringLiteral("rt_%1_%2.%3").arg(c.alpha).arg(c.ext).arg(QLatin1String(c.ext)));
        QString error;
        TImageIOParams params;
        params.DpiX = params.DpiY = 300;
        ASSERT_TRUE(SaveImageFile(path, src, params, &error)) << error.toStdString();
        TIEBitmap back;
        TImageIOParams read;
        ASSERT_TRUE(LoadImageFile(path, back, &read, &error)) << error.toStdString();
        ASSERT_EQ(back.Width(), src.Width());
        ASSERT_EQ(back.Height(), src.Height());
        TIEBitmap colourOnly = back;
        colourOnly.RemoveAlphaChannel();
        TIEBitmap srcColour = src;
        srcColour.RemoveAlphaChannel();
        EXPECT_TRUE(colourOnly == srcColour);
        if (c.alpha) {
            EXPECT_TRUE(SameAlpha(back, src));
        }
    }
}

// PNG and TIFF are encoded a band of rows at a time: a picture whose height
// is no multiple of the band reads back whole, and a 32-bit picture written
// from its rows gives the very bytes its opaque 24-bit copy gives.
TEST_F(ImageIOTest, PngAndTiffWrittenInBandsMatchTheWholePicture)
{
    const int tall = 2 * imageio::kEncodeBandRows + 5;
    struct Case {
        const char* ext;
        bool alpha;
        int height;
    } cases[] = {{"png", false, tall}, {"png", true, tall}, {"tif", false, tall},
                 {"tif", true, tall},  {"png", true, 1},     {"tif", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + (c.alpha ? " alpha " : " ") + std::to_string(c.height));
        const TIEBitmap src = Pattern(29, c.height, c.alpha);
        TImageIOParams params;
        params.DpiX = params.DpiY = 240;
        const QString name = QStringLiteral("band_%1_%2").arg(c.alpha).arg(c.height);
        const QString written = Path(name + QStringLiteral(".") + QLatin1String(c.ext));
        QString error;
        ASSERT_TRUE(SaveImageFile(written, src, params, &error)) << error.toStdString();
        TIEBitmap back;
        ASSERT_TRUE(LoadImageFile(written, back, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(back.Height(), src.Height());
        ASSERT_EQ(back.HasAlphaChannel(), c.alpha);
        TIEBitmap backColour = back, srcColour = src;
        backColour.RemoveAlphaChannel();
        srcColour.RemoveAlphaChannel();
        EXPECT_TRUE(backColour == srcColour);
        if (c.alpha)
            EXPECT_TRUE(SameAlpha(back, src));

        // The same pixels as the editor holds them, their alpha dropped on
        // the way out as the 24-bit copy drops it.
        TBitmap32 picture(src.Width(), src.Height());
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                picture.ScanLine(y)[x] = (TColor32(src.Alpha(x, y)) << 24) | src.Pixel(x, y);
        const QString fromCopy = Path(name + QStringLiteral("_copy.") + QLatin1String(c.ext));
        const QString fromRows = Path(name + QStringLiteral("_rows.") + QLatin1String(c.ext));
        ASSERT_TRUE(SaveImageFile(fromCopy, srcColour, params, &error)) << error.toStdString();
        ASSERT_TRUE(SaveFlattenedPicture(fromRows, picture, params, &error)) << error.toStdString();
        const QByteArray copyBytes = ReadBytes(fromCopy);
        ASSERT_FALSE(copyBytes.isEmpty());
        EXPECT_TRUE(ReadBytes(fromRows) == copyBytes);
    }
}

TEST_F(ImageIOTest, GifKeepsFewColoursExactlyAndReducesMany)
{
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
    TIEBitmap few = Quadrants(20, 10, colours);
    few.AlphaScanLine(0)[0] = 0;   // one transparent pixel
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("few.gif"), few, {}, &error)) << error.toStdString();
    TIEBitmap back;
    ASSERT_TRUE(LoadImageFile(Path("few.gif"), back, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(back.Width(), 20);
    EXPECT_EQ(back.Pixel(15, 2), 0x00FF00u);
    EXPECT_EQ(back.Pixel(3, 8), 0x0000FFu);
    EXPECT_EQ(back.Alpha(0, 0), 0);
    EXPECT_EQ(back.Alpha(1, 0), 255);

    const TIEBitmap many = Pattern(64, 64);
    ASSERT_TRUE(SaveImageFile(Path("many.gif"), many, {}, &error)) << error.toStdString();
    ASSERT_TRUE(LoadImageFile(Path("many.gif"), back, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(back.Width(), 64);
    long long total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            total += MaxChannelDiff(back.Pixel(x, y), many.Pixel(x, y));
    EXPECT_LT(total / (64 * 64), 24);
}

TEST_F(ImageIOTest, JpegRoundTripsWithinToleranceAndKeepsQualityAndDpi)
{
    const uint32_t colours[4] = {0xC03020, 0x20C030, 0x3020C0, 0xE0E0E0};
    const TIEBitmap src = Quadrants(64, 48, colours);
    TImageIOParams params;
    params.DpiX = params.DpiY = 200;
    QString error;
    params.JPEG_Quality = 95;
    ASSERT_TRUE(SaveImageFile(Path("q95.jpg"), src, params, &error));
    params.JPEG_Quality = 10;
    ASSERT_TRUE(SaveImageFile(Path("q10.jpeg"), src, params, &error));
    EXPECT_LT(QFileInfo(Path("q10.jpeg")).size(), QFileInfo(Path("q95.jpg")).size());
    TIEBitmap back;
    TImageIOParams read;
    ASSERT_TRUE(LoadImageFile(Path("q95.jpg"), back, &read, &error)) << error.toStdString();
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    EXPECT_EQ(read.DpiX, 200);
    for (int y = 2; y < 48; y += 8)
        for (int x = 2; x < 64; x += 8)
            if (x % 32 > 4 && x % 32 < 28 && y % 24 > 4 && y % 24 < 20) {
                EXPECT_LE(MaxChannelDiff(back.Pixel(x, y), src.Pixel(x, y)), 6) << x << "," << y;
            }
}

TEST_F(ImageIOTest, JpegPreviewDecodesReducedButNotBelowTheAskedSize)
{
    const TIEBitmap src = Pattern(800, 600);
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("big.jpg"), src, {}, &error));
    TIEBitmap back;
    TImageIOParams read;
    TImageLoadOptions options;
    options.RequestedWidth = 100;
    options.RequestedHeight = 100;
    ASSERT_TRUE(LoadImageFile(Path("big.jpg"), back, &read, &error, options));
    EXPECT_EQ(back.Width(), 200);
    EXPECT_EQ(back.Height(), 150);
    EXPECT_EQ(read.SourceWidth, 800);
}

// Hand-made files of the kinds our writers never produce.
TEST_F(ImageIOTest, ReadsHandMadeTargaPnmPsdAndFaxFiles)
{
    QString error;
    TIEBitmap back;
    {
        // Run-length Targa, 3x2, rows bottom to top: a run of three red, then
        // one raw packet of green, blue, white.
        QByteArray tga(18, '\0');
        tga[2] = 10;
        tga[12] = 3;
        tga[14] = 2;
        tga[16] = 24;
        tga.append(QByteArray::fromHex("82" "0000ff" "02" "00ff00" "ff0000" "ffffff"));
        WriteBytes(Path("rle.tga"), tga);
        ASSERT_TRUE(LoadImageFile(Path("rle.tga"), back, nullptr, &error)) << error.toStdString();
        EXPECT_EQ(back.Pixel(0, 1), 0xFF0000u);
        EXPECT_EQ(back.Pixel(2, 1), 0xFF0000u);
        EXPECT_EQ(back.Pixel(0, 0), 0x00FF00u);
        EXPECT_EQ(back.Pixel(1, 0), 0x0000FFu);
        EXPECT_EQ(back.Pixel(2, 0), 0xFFFFFFu);
        EXPECT_FALSE(back.HasAlphaChannel());
    }
    {
        WriteBytes(Path("grey.pgm"), QByteArray("P5\n2 1\n255\n") + QByteArray::fromHex("10f0"));
        ASSERT_TRUE(LoadImageFile(Path("grey.pgm"), back, nullptr, &error)) << error.toStdString();
        EXPECT_EQ(back.Pixel(0, 0), 0x101010u);
        EXPECT_EQ(back.Pixel(1, 0), 0xF0F0F0u);
    }
    {
        // RGB composite, raw, 2x1, four channels; a negative layer count
        // makes the fourth channel the picture's transparency.
        QByteArray psd = QByteArray("8BPS") + QByteArray::fromHex("0001" "000000000000" "0004" "00000001" "00000002"
                                                                   "0008" "0003");
        psd += QByteArray::fromHex("00000000" "00000000");
        psd += QByteArray::fromHex("00000006" "00000002" "ffff");
        psd += QByteArray::fromHex("0000" "ff00" "00ff" "1020" "80ff");
        WriteBytes(Path("alpha.psd"), psd);
        ASSERT_TRUE(LoadImageFile(Path("alpha.psd"), back, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(back.Width(), 2);
        EXPECT_EQ(back.Pixel(0, 0), 0xFF0010u);
        EXPECT_EQ(back.Pixel(1, 0), 0x00FF20u);
        EXPECT_EQ(back.Alpha(0, 0), 0x80);
    }
    {
        // Group 3 fax, bilevel: left half black, right half white.
        TIFF* t = TIFFOpen(QFile::encodeName(Path("page.g3f")).constData(), "w");
        ASSERT_NE(t, nullptr);
        const int w = 64, h = 8;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        unsigned char row[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        for (int y = 0; y < h; ++y)
            TIFFWriteScanline(t, row, uint32_t(y), 0);
        TIFFClose(t);
        ASSERT_TRUE(LoadImageFile(Path("page.g3f"), back, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(back.Width(), w);
        EXPECT_EQ(back.Pixel(3, 3), 0x000000u);
        EXPECT_EQ(back.Pixel(60, 3), 0xFFFFFFu);
    }
}

// Metafiles are read (MetafileTest) but neither they nor camera RAW files are written.
TEST_F(ImageIOTest, PdfWriterMakesOnePageAndReadOnlyFormatsAreNotWritten)
{
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("out.pdf"), Pattern(40, 30), {}, &error)) << error.toStdString();
    const QByteArray pdf = ReadBytes(Path("out.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);

    EXPECT_FALSE(SaveImageFile(Path("x.cr2"), Pattern(4, 4), {}, &error));
    EXPECT_FALSE(SaveImageFile(Path("x.wmf"), Pattern(4, 4), {}, &error));
    EXPECT_FALSE(SaveImageFile(Path("x.emf"), Pattern(4, 4), {}, &error));
}

namespace {

void SetJpegExif(const QString& path, int orientation, const char* make)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    if (orientation > 0)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (make) {
        exif["Exif.Image.Make"] = std::string(make);
        exif["Exif.Image.Model"] = std::string("Model 7");
        exif["Exif.Photo.FNumber"] = Exiv2::Rational(28, 10);
    }
    image->writeMetadata();
}

}  // namespace

// The picture stored sideways or mirrored comes out upright for all eight
// orientations, by the rule and not by looking at the picture.
TEST_F(ImageIOTest, ExifOrientationTurnsThePictureUpright)
{
    const uint32_t TL = 0xFF0000, TR = 0x00FF00, BL = 0x0000FF, BR = 0xFFFFFF;
    const uint32_t stored[4] = {TL, TR, BL, BR};
    // Upright corners (top-left, top-right, bottom-left, bottom-right).
    const uint32_t expected[9][4] = {{},
                                     {TL, TR, BL, BR}, {TR, TL, BR, BL}, {BR, BL, TR, TL}, {BL, BR, TL, TR},
                                     {TL, BL, TR, BR}, {BL, TL, BR, TR}, {BR, TR, BL, TL}, {TR, BR, TL, BL}};
    const TIEBitmap src = Quadrants(64, 32, stored);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString path = Path(QStringLiteral("o%1.jpg").arg(o));
        TImageIOParams params;
        params.JPEG_Quality = 100;
        ASSERT_TRUE(SaveImageFile(path, src, params, nullptr));
        SetJpegExif(path, o, nullptr);
        TIEBitmap back;
        TImageIOParams read;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, back, &read, &error)) << error.toStdString();
        EXPECT_EQ(read.EXIF_Orientation, o);
        const bool swapped = o >= 5;
        ASSERT_EQ(back.Width(), swapped ? 32 : 64);
        ASSERT_EQ(back.Height(), swapped ? 64 : 32);
        const int w = back.Width(), h = back.Height();
        const uint32_t got[4] = {back.Pixel(w / 4, h / 4), back.Pixel(3 * w / 4, h / 4), back.Pixel(w / 4, 3 * h / 4),
                                 back.Pixel(3 * w / 4, 3 * h / 4)};
        for (int k = 0; k < 4; ++k)
            EXPECT_LE(MaxChannelDiff(got[k], expected[o][k]), 8) << "corner " << k;
    }
}

// The view's shrunk copy made while a JPEG decodes is the one the view would
// make from the upright picture, for every turn the factor divides the sides
// for; the factor is asked for the upright size. Where it does not divide
// them, or the format decodes elsewhere, no copy is made.
TEST_F(ImageIOTest, ShrunkCopyMadeWhileDecodingMatchesTheUprightPicture)
{
    struct Case {
        int w, h, orientation;
        bool copy;
    };
    const Case cases[] = {{64, 32, 1, true}, {64, 32, 3, true}, {64, 32, 6, true}, {64, 32, 7, true},
                          {66, 30, 1, true}, {66, 30, 6, false}, {66, 30, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", orientation " << c.orientation);
        const QString path = Path(QStringLiteral("r%1.jpg").arg(c.orientation));
        ASSERT_TRUE(SaveImageFile(path, Pattern(c.w, c.h), {}, nullptr));
        SetJpegExif(path, c.orientation, nullptr);
        const bool turned = c.orientation >= 5;
        QSize asked;
        TReduceWhileLoading reduce;
        reduce.FactorFor = [&](int w, int h) {
            asked = QSize(w, h);
            return 4;
        };
        TBitmap32 picture;
        QString error;
        ASSERT_TRUE(LoadImageFile32(path, picture, nullptr, &error, TImageLoadOptions{}, &reduce))
            << error.toStdString();
        EXPECT_EQ(asked, turned ? QSize(c.h, c.w) : QSize(c.w, c.h));
        ASSERT_EQ(picture.Width(), asked.width());
        if (!c.copy) {
            EXPECT_TRUE(reduce.Reduced.Empty());
            EXPECT_EQ(reduce.Factor, 0);
            continue;
        }
        TBitmap32 expected;
        ReduceBitmapBox(picture, 4, expected);
        EXPECT_EQ(reduce.Factor, 4);
        EXPECT_EQ(reduce.Reduced, expected);
    }

    const QString png = Path(QStringLiteral("r.png"));
    ASSERT_TRUE(SaveImageFile(png, Pattern(64, 32), {}, nullptr));
    TReduceWhileLoading reduce;
    reduce.FactorFor = [](int, int) { return 4; };
    TBitmap32 picture;
    ASSERT_TRUE(LoadImageFile32(png, picture, nullptr, nullptr, TImageLoadOptions{}, &reduce));
    EXPECT_TRUE(reduce.Reduced.Empty());
}

// A photo stored turned or mirrored opens as exactly the stored pixels put
// upright by the rule for its orientation, on one thread and on several: the
// rows are placed upright strip by strip while they decode, so sizes that
// leave a short last strip and a short last block of columns are here.
TEST_F(ImageIOTest, TurnedJpegOpensAsTheStoredPixelsPutUpright)
{
    const QSize sizes[] = {{72, 136}, {70, 45}};
    for (const QSize size : sizes) {
        const int w = size.width(), h = size.height();
        const QString path = Path(QStringLiteral("t%1.jpg").arg(w));
        ASSERT_TRUE(SaveImageFile(path, Pattern(w, h), {}, nullptr));
        SetJpegExif(path, 1, nullptr);
        TBitmap32 stored;
        ASSERT_TRUE(LoadImageFile32(path, stored, nullptr, nullptr, TImageLoadOptions{}));
        // Where the upright pixel (x, y) is in the stored picture.
        const auto storedAt = [&](int o, int x, int y) -> TColor32 {
            switch (o) {
            case 2: return stored.Pixel(w - 1 - x, y);
            case 3: return stored.Pixel(w - 1 - x, h - 1 - y);
            case 4: return stored.Pixel(x, h - 1 - y);
            case 5: return stored.Pixel(y, x);
            case 6: return stored.Pixel(y, h - 1 - x);
            case 7: return stored.Pixel(w - 1 - y, h - 1 - x);
            case 8: return stored.Pixel(w - 1 - y, x);
            default: return stored.Pixel(x, y);
            }
        };
        for (int o = 2; o <= 8; ++o) {
            SetJpegExif(path, o, nullptr);
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", orientation " << o << ", threads " << threads);
                qv::SetParallelThreadCount(threads);
                TBitmap32 upright;
                const bool opened = LoadImageFile32(path, upright, nullptr, nullptr, TImageLoadOptions{});
                qv::SetParallelThreadCount(0);
                ASSERT_TRUE(opened);
                ASSERT_EQ(upright.Width(), o >= 5 ? h : w);
                ASSERT_EQ(upright.Height(), o >= 5 ? w : h);
                int wrong = 0;
                for (int y = 0; y < upright.Height(); ++y)
                    for (int x = 0; x < upright.Width(); ++x)
                        wrong += upright.Pixel(x, y) != storedAt(o, x, y);
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// A decoded JPEG has no transparency: the picture comes out opaque and
// known to be, so the history does not read it again to find out. Colour,
// grey and a photo stored turned.
TEST_F(ImageIOTest, JpegOpensKnownOpaque)
{
    const QString colour = Path(QStringLiteral("colour.jpg")), grey = Path(QStringLiteral("grey.jpg")),
                  turned = Path(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(SaveImageFile(colour, Pattern(90, 60), {}, nullptr));
    ASSERT_TRUE(SaveImageFile(turned, Pattern(90, 60), {}, nullptr));
    SetJpegExif(turned, 6, nullptr);
    QImage greyImage(90, 60, QImage::Format_Grayscale8);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            greyImage.scanLine(y)[x] = uchar(x * 2 + y);
    QImageWriter writer(grey, "jpeg");
    ASSERT_TRUE(writer.write(greyImage));
    for (const QString& path : {colour, grey, turned}) {
        TBitmap32 photo;
        ASSERT_TRUE(LoadImageFile32(path, photo, nullptr, nullptr, TImageLoadOptions{})) << path.toStdString();
        EXPECT_TRUE(KnownOpaque(photo)) << path.toStdString();
        size_t translucent = 0;
        for (size_t i = 0; i < photo.PixelCount(); ++i)
            translucent += (photo.ConstBits()[i] >> 24) != 0xFF;
        EXPECT_EQ(translucent, 0u) << path.toStdString();
    }
}

// Opening a photo stored turned makes no second full-size picture: once it
// is open, the process holds the upright picture and nothing kept beside it.
TEST_F(ImageIOTest, TurnedJpegOpenLeavesNoSecondPictureBehind)
{
    const QString path = Path(QStringLiteral("turned-large.jpg"));
    ASSERT_TRUE(SaveImageFile(path, Pattern(1280, 1024), {}, nullptr));
    SetJpegExif(path, 6, nullptr);
    ReleaseSparePixelMemory();
    const long long liveBefore = TBitmap32::LiveBufferBytes();
    TBitmap32 upright;
    ASSERT_TRUE(LoadImageFile32(path, upright, nullptr, nullptr, TImageLoadOptions{}));
    EXPECT_EQ(upright.Width(), 1024);
    EXPECT_EQ(TBitmap32::LiveBufferBytes() - liveBefore, (long long)upright.ByteSize());
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);
}

// The editor's JPEG load reads the file piece by piece: a colour profile
// whose markers run past the first piece is kept whole, and the same file cut
// inside the picture's data is refused.
TEST_F(ImageIOTest, PieceByPieceLoadKeepsALargeProfileAndRefusesACutFile)
{
    const QString path = Path(QStringLiteral("profile.jpg"));
    ASSERT_TRUE(SaveImageFile(path, Pattern(640, 480), {}, nullptr));
    constexpr int kSize = 600 * 1024;
    QByteArray icc(kSize, '\0');
    for (int i = 4; i < kSize; ++i)
        icc[i] = char(i * 7 + i / 251);
    for (int k = 0; k < 4; ++k)
        icc[k] = char(uint32_t(kSize) >> (24 - 8 * k));
    // A profile's signature and an empty tag table: a profile the editor's
    // reader takes for one.
    icc.replace(36, 4, "acsp");
    icc.replace(128, 4, QByteArray(4, '\0'));
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(kSize));
        image->setIccProfile(profile);
        image->writeMetadata();
    }
    TBitmap32 picture;
    TImageIOParams params;
    QString error;
    ASSERT_TRUE(LoadImageFile32(path, picture, &params, &error, TImageLoadOptions{})) << error.toStdString();
    EXPECT_EQ(picture.Width(), 640);
    EXPECT_EQ(params.IccProfile, icc);

    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = Path(QStringLiteral("cut.jpg"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 2000));
    out.close();
    TBitmap32 kept(3, 3);
    EXPECT_FALSE(LoadImageFile32(cut, kept, &params, &error, TImageLoadOptions{}));
    EXPECT_EQ(error, DamagedImageMessage());
    EXPECT_EQ(kept.Width(), 3);
}

// The slide show's and the thumbnails' reduced decode of a photo (straight
// into 32-bit rows, then fitted): upright by its orientation, in its own
// colours, at the fitted size. A reduced load asked to cover a size measures
// a photo stored turned as it will stand, so it is never smaller than asked.
TEST_F(ImageIOTest, ReducedJpegDecodesComeOutUprightInTheirColoursAtTheAskedSize)
{
    const uint32_t TL = 0xFF0000, TR = 0x00FF00, BL = 0x0000FF, BR = 0xFFFFFF;
    const uint32_t stored[4] = {TL, TR, BL, BR};
    const uint32_t expected[9][4] = {{},
                                     {TL, TR, BL, BR}, {TR, TL, BR, BL}, {BR, BL, TR, TL}, {BL, BR, TL, TR},
                                     {TL, BL, TR, BR}, {BL, TL, BR, TR}, {BR, TR, BL, TL}, {TR, BR, TL, BL}};
    const TIEBitmap src = Quadrants(800, 400, stored);
    for (int o : {1, 3, 6, 8}) {
        SCOPED_TRACE(o);
        const QString path = Path(QStringLiteral("r%1.jpg").arg(o));
        TImageIOParams params;
        params.JPEG_Quality = 100;
        ASSERT_TRUE(SaveImageFile(path, src, params, nullptr));
        SetJpegExif(path, o, nullptr);
        const QSize upright = o >= 5 ? QSize(400, 800) : QSize(800, 400);
        const auto check = [&](const QImage& image, QSize box, const char* road) {
            SCOPED_TRACE(road);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), upright.scaled(box, Qt::KeepAspectRatio));
            const int w = image.width(), h = image.height();
            const uint32_t got[4] = {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4),
                                     image.pixel(w / 4, 3 * h / 4), image.pixel(3 * w / 4, 3 * h / 4)};
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(MaxChannelDiff(got[k] & 0xFFFFFF, expected[o][k]), 12) << "corner " << k;
        };
        check(LoadSlidePicture(path, QSize(300, 120)), QSize(300, 120), "slide");
        QSize source;
        check(DecodeThumbnail(path, 90, &source), QSize(90, 90), "thumbnail");
        EXPECT_EQ(source, upright);

        TImageLoadOptions options;
        options.RequestedWidth = 300;
        options.RequestedHeight = 100;
        TIEBitmap reduced;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, reduced, nullptr, &error, options)) << error.toStdString();
        EXPECT_GE(reduced.Width(), 300);
        EXPECT_GE(reduced.Height(), 100);
        EXPECT_LT(reduced.Width() * reduced.Height(), 800 * 400) << "decoded reduced";
    }
}

TEST_F(ImageIOTest, JpegSaveWritesSoftwareKeepsCameraDataAndResetsOrientation)
{
    const QString src = Path("camera.jpg");
    ASSERT_TRUE(SaveImageFile(src, Pattern(48, 32), {}, nullptr));
    SetJpegExif(src, 6, "TestCam");
    TIEBitmap picture;
    TImageIOParams params;
    ASSERT_TRUE(LoadImageFile(src, picture, &params, nullptr));
    EXPECT_TRUE(params.EXIF_HasEXIFData);
    EXPECT_EQ(params.Camera.Make, QStringLiteral("TestCam"));
    EXPECT_DOUBLE_EQ(params.Camera.FNumber, 2.8);

    params.EXIF_Software = QStringLiteral("Quarvelink");
    ASSERT_TRUE(SaveImageFile(Path("saved.jpg"), picture, params, nullptr));
    // A picture that never had EXIF data gets a block with the Software text.
    TImageIOParams fresh;
    fresh.EXIF_Software = QStringLiteral("Quarvelink");
    ASSERT_TRUE(SaveImageFile(Path("fresh.jpg"), Pattern(8, 8), fresh, nullptr));

    for (const char* name : {"saved.jpg", "fresh.jpg"}) {
        SCOPED_TRACE(name);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(Path(QLatin1String(name))).toStdString());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Software")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Software"))->toString(), "Quarvelink");
        Exiv2::ExifThumbC thumb(exif);
        EXPECT_GT(thumb.copy().size_, 0);
    }
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(Path("saved.jpg")).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "TestCam");
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
    // Saved upright: reading it again gives the same size, not turned twice.
    TIEBitmap again;
    ASSERT_TRUE(LoadImageFile(Path("saved.jpg"), again, nullptr, nullptr));
    EXPECT_EQ(again.Width(), picture.Width());
}

// A saved JPEG's EXIF block holds every tag the EXIF standard requires of a
// JPEG, in the directory it belongs to, saying what was written: a block
// made here, and a camera's block that lacks them.
TEST_F(ImageIOTest, JpegExifHoldsTheTagsTheStandardRequires)
{
    const QString camera = Path("camera-lacking.jpg");
    ASSERT_TRUE(SaveImageFile(camera, Pattern(48, 32), {}, nullptr));
    SetJpegExif(camera, 1, "TestCam");
    TIEBitmap picture;
    TImageIOParams fromCamera;
    ASSERT_TRUE(LoadImageFile(camera, picture, &fromCamera, nullptr));
    fromCamera.EXIF_Software = QStringLiteral("Quarvelink");
    fromCamera.DpiX = fromCamera.DpiY = 300;
    ASSERT_TRUE(SaveImageFile(Path("required-camera.jpg"), picture, fromCamera, nullptr));
    TImageIOParams fresh;
    fresh.EXIF_Software = QStringLiteral("Quarvelink");
    fresh.DpiX = 150;
    fresh.DpiY = 119.6;  // the JPEG's header holds whole dots per inch
    ASSERT_TRUE(SaveImageFile(Path("required-fresh.jpg"), Pattern(40, 24), fresh, nullptr));

    const struct {
        const char* name;
        int width, height;
        const char* xres;
        const char* yres;
    } files[] = {{"required-camera.jpg", 48, 32, "300/1", "300/1"}, {"required-fresh.jpg", 40, 24, "150/1", "120/1"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(Path(QLatin1String(f.name))).toStdString());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto value = [&exif](const char* key) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            return it == exif.end() ? std::string("(missing)") : it->toString();
        };
        const auto rational = [&exif](const char* key) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end())
                return std::string("(missing)");
            const Exiv2::Rational r = it->toRational();
            const int64_t g = std::gcd(int64_t(r.first), int64_t(r.second));
            return std::to_string(r.first / (g ? g : 1)) + "/" + std::to_string(r.second / (g ? g : 1));
        };
        EXPECT_EQ(rational("Exif.Image.XResolution"), f.xres);
        EXPECT_EQ(rational("Exif.Image.YResolution"), f.yres);
        EXPECT_EQ(value("Exif.Image.ResolutionUnit"), "2");
        EXPECT_EQ(value("Exif.Image.YCbCrPositioning"), "1");
        EXPECT_EQ(value("Exif.Photo.ExifVersion"), "48 50 51 50");
        EXPECT_EQ(value("Exif.Photo.FlashpixVersion"), "48 49 48 48");
        EXPECT_EQ(value("Exif.Photo.ComponentsConfiguration"), "1 2 3 0");
        EXPECT_EQ(value("Exif.Photo.ColorSpace"), "1");
        EXPECT_EQ(value("Exif.Photo.PixelXDimension"), std::to_string(f.width));
        EXPECT_EQ(value("Exif.Photo.PixelYDimension"), std::to_string(f.height));
        // The thumbnail's directory.
        EXPECT_EQ(value("Exif.Thumbnail.Compression"), "6");
        EXPECT_NE(value("Exif.Thumbnail.XResolution"), "(missing)");
        EXPECT_NE(value("Exif.Thumbnail.YResolution"), "(missing)");
        EXPECT_EQ(value("Exif.Thumbnail.ResolutionUnit"), "2");
        EXPECT_NE(value("Exif.Thumbnail.JPEGInterchangeFormat"), "(missing)");
        EXPECT_NE(value("Exif.Thumbnail.JPEGInterchangeFormatLength"), "(missing)");
    }
}

// Damaged, empty and oversized files fail with a message and no picture.
TEST_F(ImageIOTest, BadFilesFailCleanly)
{
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("good.jpg"), Pattern(64, 64), {}, &error));
    const QByteArray jpeg = ReadBytes(Path("good.jpg"));

    QByteArray bombJpeg = jpeg;
    const int sof = bombJpeg.indexOf(QByteArray::fromHex("ffc0"));
    ASSERT_GT(sof, 0);
    bombJpeg[sof + 5] = char(0xEA);   // height 60000
    bombJpeg[sof + 6] = char(0x60);
    bombJpeg[sof + 7] = char(0xEA);   // width 60000
    bombJpeg[sof + 8] = char(0x60);

    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    s << quint32(40000) << quint32(40000) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray bombPng = QByteArray::fromHex("89504e470d0a1a0a") + qvtest::PngChunk("IHDR", ihdr) +
                               qvtest::PngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + qvtest::PngChunk("IEND", {});

    QByteArray bigTga(18, '\0');
    bigTga[2] = 2;
    bigTga[12] = char(0xFF);
    bigTga[13] = char(0xFF);
    bigTga[14] = char(0xFF);
    bigTga[15] = char(0xFF);
    bigTga[16] = 24;

    QByteArray bigPsd = QByteArray("8BPS") + QByteArray::fromHex("0001" "000000000000" "0003" "00007531" "00000010"
                                                                "0008" "0003" "00000000" "00000000" "00000000" "0000");

    const QByteArray garbage = QByteArray(300, 'z');
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.jpg", {}},
        {"empty.png", {}},
        {"truncated.jpg", jpeg.left(jpeg.size() / 2)},
        {"bomb.jpg", bombJpeg},
        {"bomb.png", bombPng},
        {"truncated.png", bombPng.left(30)},
        {"bomb.tga", bigTga},
        {"tall.psd", bigPsd},
        {"garbage.tif", garbage},
        {"garbage.gif", garbage},
        {"garbage.bmp", garbage},
        {"garbage.psd", garbage},
        {"garbage.ico", garbage},
        {"garbage.ppm", QByteArray("P6\n99999 99999\n255\n") + garbage},
        {"broken.nef", garbage},
        {"broken.dng", QByteArray::fromHex("49492a0008000000") + garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(QLatin1String(c.name)), c.bytes);
        TIEBitmap out(3, 3);
        error.clear();
        EXPECT_FALSE(LoadImageFile(Path(QLatin1String(c.name)), out, nullptr, &error));
        EXPECT_TRUE(out.Empty());
        EXPECT_FALSE(error.isEmpty());
    }
    // Camera RAW names go to the RAW decoder, which reports its own failure.
    TIEBitmap out;
    EXPECT_FALSE(LoadImageFile(Path("broken.nef"), out, nullptr, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("RAW"))) << error.toStdString();
    EXPECT_FALSE(LoadImageFile(Path("missing.png"), out, nullptr, &error));
}

TEST_F(ImageIOTest, FailedSaveKeepsTheExistingFile)
{
    const QString path = Path("keep.png");
    WriteBytes(path, "original");
    TIEBitmap huge;
    QString error;
    EXPECT_FALSE(SaveImageFile(path, huge, {}, &error));
    EXPECT_FALSE(SaveImageFile(Path("no/such/folder/x.png"), Pattern(4, 4), {}, &error));
    EXPECT_EQ(ReadBytes(path), QByteArray("original"));
}

namespace {

// Resets the peak resident size to the present one (Linux: clear_refs 5).
bool ResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QByteArray Patch16BE(QByteArray b, int at, int value)
{
    b[at] = char(value >> 8);
    b[at + 1] = char(value);
    return b;
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// The 54-byte header of a 24-bit BMP of w x h with no rows after it.
QByteArray BmpHeaderOnly(int w, int h)
{
    return QByteArray("BM") + Le32(54) + Le32(0) + Le32(54) + Le32(40) + Le32(quint32(w)) + Le32(quint32(h)) +
           QByteArray::fromHex("01001800") + Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
}

// A GIF of a screen w x h whose one frame of fw x fh holds a single code
// (34 bytes in all).
QByteArray GifWithFrame(int w, int h, int fw, int fh)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    return QByteArray("GIF89a") + le16(w) + le16(h) + QByteArray::fromHex("800000") + QByteArray::fromHex("000000ffffff") +
           QByteArray(",") + le16(0) + le16(0) + le16(fw) + le16(fh) + QByteArray::fromHex("00") +
           QByteArray::fromHex("020144003b");
}

// An icon of one picture, stored as the PNG given.
QByteArray IconHolding(const QByteArray& png)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    return le16(0) + le16(1) + le16(1) + QByteArray::fromHex("04040000") + le16(1) + le16(32) +
           Le32(quint32(png.size())) + Le32(22) + png;
}

}  // namespace

// Files cut short or declaring a huge picture with no data behind it: each is
// refused as damaged (never shown half-read, grey where data was missing),
// and none makes the process grow by more than a small amount.
TEST_F(ImageIOTest, DamagedFilesAreRefusedWithinBoundedMemory)
{
    TIEBitmap noisy = Pattern(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            noisy.SetPixel(x, y, uint8_t((x * 131 + y * 71) ^ (x * y)), uint8_t(x * y), uint8_t(x + 3 * y));
    QString error;
    for (const char* name : {"good.jpg", "good.bmp", "good.ico", "good.ppm", "good.pgm", "good.gif"})
        ASSERT_TRUE(SaveImageFile(Path(name), name == QByteArray("good.ico") ? Pattern(64, 64) : noisy, {}, &error))
            << name;
    const QByteArray jpeg = ReadBytes(Path("good.jpg"));
    const QByteArray bmp = ReadBytes(Path("good.bmp"));
    const QByteArray ico = ReadBytes(Path("good.ico"));
    const QByteArray ppm = ReadBytes(Path("good.ppm"));
    const QByteArray gif = ReadBytes(Path("good.gif"));

    // A JPEG that declares 22000 x 22000 and ends right after its scan header.
    const int sof = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    const int sos = jpeg.indexOf(QByteArray::fromHex("ffda"));
    ASSERT_GT(sof, 0);
    ASSERT_GT(sos, sof);
    const int scanStart = sos + 2 + ((uint8_t(jpeg[sos + 2]) << 8) | uint8_t(jpeg[sos + 3]));
    const QByteArray hugeJpeg =
        Patch16BE(Patch16BE(jpeg, sof + 5, 22000), sof + 7, 22000).left(scanStart) + QByteArray::fromHex("ffd9");

    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut-with-end-marker.jpg", jpeg.left(jpeg.size() / 2) + QByteArray::fromHex("ffd9")},
        {"cut-without-end.jpg", jpeg.left(jpeg.size() / 2)},
        {"huge-no-data.jpg", hugeJpeg},
        {"cut-in-half.bmp", bmp.left(bmp.size() / 2)},
        {"huge-no-data.bmp", BmpHeaderOnly(22000, 22000)},
        {"cut-in-half.ico", ico.left(ico.size() / 2)},
        {"cut-in-half.ppm", ppm.left(ppm.size() / 2)},
        {"huge-no-data.pgm", QByteArray("P5\n22000 22000\n255\n")},
        {"written-out-short.ppm", QByteArray("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9\n")},
        {"cut-in-half.gif", gif.left(gif.size() / 2)},
        {"huge-no-data.gif", GifWithFrame(20000, 20000, 20000, 20000)},
        {"huge-screen-tiny-frame.gif", GifWithFrame(20000, 20000, 1, 1)},
        // A chunk declaring 2 GB in a file of a hundred bytes.
        {"lying-ztxt.png", qvtest::LyingPng("zTXt")},
        {"lying-text.png", qvtest::LyingPng("tEXt")},
        {"lying-itxt.png", qvtest::LyingPng("iTXt")},
        {"lying-iccp.png", qvtest::LyingPng("iCCP")},
        {"lying-splt.png", qvtest::LyingPng("sPLT")},
        {"lying-ztxt-1gb.png", qvtest::LyingPng("zTXt", 0x40000000)},
        // A text chunk that holds what it declares, but more than any
        // picture's text needs.
        {"oversized-text.png", qvtest::BlankPng(4, 4).left(33) +
                                   qvtest::PngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(20 << 20, 'x')) +
                                   qvtest::BlankPng(4, 4).mid(33)},
        {"icon-with-lying-png.ico", IconHolding(qvtest::LyingPng("zTXt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(QLatin1String(c.name)), c.bytes);
        ASSERT_TRUE(ResetPeakRss());
        const long before = qvtest::StatusKb("VmRSS:");
        TIEBitmap out;
        error.clear();
        EXPECT_FALSE(LoadImageFile(Path(QLatin1String(c.name)), out, nullptr, &error));
        EXPECT_EQ(error, DamagedImageMessage());
        EXPECT_TRUE(out.Empty());
        EXPECT_LT(qvtest::StatusKb("VmHWM:") - before, 200 * 1024);
    }
    // The whole files still open.
    for (const char* name : {"good.jpg", "good.bmp", "good.ico", "good.ppm", "good.pgm", "good.gif"}) {
        TIEBitmap out;
        EXPECT_TRUE(LoadImageFile(Path(name), out, nullptr, &error)) << name << error.toStdString();
    }
}

namespace {

// A little-endian TIFF of one directory: the entries (tag, type, count and
// the value or offset as stored) and the bytes that follow the directory.
struct TTiffEntry {
    quint16 tag, type;
    quint32 count, value;
};
QByteArray HandTiff(std::vector<TTiffEntry> entries, const QByteArray& tail)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); };
    std::sort(entries.begin(), entries.end(), [](const TTiffEntry& a, const TTiffEntry& b) { return a.tag < b.tag; });
    QByteArray out = QByteArray("II") + le16(42) + Le32(8) + le16(int(entries.size()));
    for (const TTiffEntry& e : entries)
        out += le16(e.tag) + le16(e.type) + Le32(e.count) + Le32(e.value);
    return out + Le32(0) + tail;
}
// Where the tail of HandTiff starts for that many entries.
quint32 TailAt(int entries) { return quint32(8 + 2 + 12 * entries + 4); }

// A 4 x 4 grey TIFF whose one strip holds 16 bytes, with extra entries.
QByteArray GreyTiff(std::vector<TTiffEntry> extra, int compression = 1, quint32 stripBytes = 16)
{
    std::vector<TTiffEntry> e = {{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 8}, {259, 3, 1, quint32(compression)},
                                 {262, 3, 1, 1}, {277, 3, 1, 1}, {278, 3, 1, 4}, {279, 4, 1, stripBytes}};
    e.insert(e.end(), extra.begin(), extra.end());
    e.push_back({273, 4, 1, TailAt(int(e.size()) + 1)});
    return HandTiff(e, QByteArray(16, '\x55'));
}

// A JPEG with a segment put right after its start marker.
QByteArray WithSegment(const QByteArray& jpeg, int marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    return jpeg.left(2) + QByteArray(1, '\xFF') + QByteArray(1, char(marker)) + QByteArray(1, char(length >> 8)) +
           QByteArray(1, char(length & 0xFF)) + body + jpeg.mid(2);
}

// A camera RAW (DNG) of w x h 16-bit Bayer samples holding a single row.
bool WriteDngOfOneRow(const QString& path, uint32_t w, uint32_t h)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t cfaDim[2] = {2, 2};
    const uint8_t cfaPattern[4] = {0, 1, 1, 2};
    const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_MAKE, "Quarvelink");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Bayer");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, cfaDim);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, cfaPattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    std::vector<uint16_t> row(w, 1000);
    const bool ok = TIFFWriteScanline(tif, row.data(), 0, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

}  // namespace

// The other readers against lengths that lie: a TIFF strip or tag declaring
// gigabytes, an EXIF entry or colour profile declaring more than its file, a
// compressed text block that would unpack to gigabytes, PSD sections, a GIF
// extension and a JPEG segment running past the end, a camera RAW declaring
// a huge mosaic with one row in it. Each is refused, or opens without the
// lying part, and none makes the process grow by more than a damaged file
// of the table above may.
TEST_F(ImageIOTest, LyingLengthsInEveryReaderStayWithinBoundedMemory)
{
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("good.jpg"), Pattern(64, 64), {}, &error));
    ASSERT_TRUE(SaveImageFile(Path("good.gif"), Pattern(64, 64), {}, &error));
    const QByteArray jpeg = ReadBytes(Path("good.jpg"));
    const QByteArray gif = ReadBytes(Path("good.gif"));

    // EXIF: one ImageDescription entry of 2 GB of text.
    const QByteArray lyingExif = QByteArray("Exif\0\0", 6) + QByteArray("II") + QByteArray::fromHex("2a00") + Le32(8) +
                                 QByteArray::fromHex("0100" "0e01" "0200") + Le32(0x7FFFFFFF) + Le32(8) + Le32(0);
    // A colour profile whose header declares 2 GB.
    const QByteArray lyingIcc = QByteArray("ICC_PROFILE\0\1\1", 14) +
                                QByteArray::fromHex("7fffffff") + QByteArray(124, '\0');
    // An EXIF block as text in a PNG, packed from 256 MB of digits.
    const QByteArray digits(256 << 20, '0');
    const QByteArray packed = qCompress(QByteArray("\nexif\n268435456\n") + digits, 1).mid(4);
    const QByteArray png = qvtest::BlankPng(4, 4);
    const int idat = int(png.indexOf("IDAT")) - 4;
    const QByteArray zexif =
        png.left(idat) + qvtest::PngChunk("zTXt", QByteArray("Raw profile type exif\0\0", 23) + packed) + png.mid(idat);
    // PSD: 4 x 4 RGB whose image resources and layer sections declare 2 GB.
    const QByteArray psdHead = QByteArray("8BPS") + QByteArray::fromHex("0001" "000000000000" "0003" "00000004" "00000004"
                                                                       "0008" "0003" "00000000");
    // A GIF whose comment extension runs on past the end of the file.
    const QByteArray gifComment = gif.left(gif.indexOf(',')) + QByteArray::fromHex("21fe") + QByteArray(1, '\xFF') +
                                  QByteArray(10, 'c');
    ASSERT_TRUE(WriteDngOfOneRow(Path("huge-one-row.dng"), 20000, 20000));
    // A progressive JPEG declaring 22000 x 22000 that ends after its first
    // scan header: its coefficients are kept for the whole picture.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(QImage(64, 64, QImage::Format_RGB32)));
    }
    const int sof2 = int(progressive.indexOf(QByteArray::fromHex("ffc2")));
    const int sos = int(progressive.indexOf(QByteArray::fromHex("ffda")));
    ASSERT_GT(sof2, 0);
    ASSERT_GT(sos, sof2);
    const QByteArray hugeProgressive =
        Patch16BE(Patch16BE(progressive, sof2 + 5, 22000), sof2 + 7, 22000)
            .left(sos + 2 + ((uint8_t(progressive[sos + 2]) << 8) | uint8_t(progressive[sos + 3]))) +
        QByteArray::fromHex("ffd9");

    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"lying-strip-bytes.tif", GreyTiff({}, 8, 0x7FFFFFFF)},
        {"lying-description.tif", GreyTiff({{270, 2, 0x7FFFFFFF, 8}})},
        {"lying-strip-offsets.tif", GreyTiff({{273, 4, 0x3FFFFFFF, 8}})},
        {"lying-colour-map.tif", GreyTiff({{320, 3, 0x3FFFFFFF, 8}})},
        {"huge-no-data.tif", HandTiff({{256, 4, 1, 20000}, {257, 4, 1, 20000}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                       {262, 3, 1, 1}, {273, 4, 1, TailAt(8)}, {277, 3, 1, 1}, {279, 4, 1, 16}},
                                      QByteArray(16, '\0'))},
        // Strips and tiles far larger than the data behind them.
        {"deep-strip-no-data.tif", HandTiff({{256, 4, 1, 12000}, {257, 4, 1, 12000}, {258, 3, 1, 16}, {259, 3, 1, 1},
                                             {262, 3, 1, 1}, {273, 4, 1, TailAt(8)}, {277, 3, 1, 1}, {279, 4, 1, 16}},
                                            QByteArray(16, '\0'))},
        {"deep-packed-strip-no-data.tif",
         HandTiff({{256, 4, 1, 12000}, {257, 4, 1, 12000}, {258, 3, 1, 16}, {259, 3, 1, 5}, {262, 3, 1, 1},
                   {273, 4, 1, TailAt(8)}, {277, 3, 1, 1}, {279, 4, 1, 17}},
                  QByteArray::fromHex("8000000000000000000000000000000000"))},
        {"palette-no-data.tif", HandTiff({{256, 4, 1, 12000}, {257, 4, 1, 12000}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                          {262, 3, 1, 3}, {273, 4, 1, TailAt(9) + 1536}, {277, 3, 1, 1}, {279, 4, 1, 16},
                                          {320, 3, 768, TailAt(9)}},
                                         QByteArray(1536 + 16, '\x11'))},
        {"palette-packed-strip-no-data.tif",
         HandTiff({{256, 4, 1, 16000}, {257, 4, 1, 16000}, {258, 3, 1, 8}, {259, 3, 1, 5}, {262, 3, 1, 3},
                   {273, 4, 1, TailAt(9) + 1536}, {277, 3, 1, 1}, {279, 4, 1, 17}, {320, 3, 768, TailAt(9)}},
                  QByteArray(1536, '\x11') + QByteArray::fromHex("8000000000000000000000000000000000"))},
        {"huge-tile.tif", HandTiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {258, 3, 1, 8}, {259, 3, 1, 5}, {262, 3, 1, 1},
                                    {277, 3, 1, 1}, {322, 4, 1, 16384}, {323, 4, 1, 16384}, {324, 4, 1, TailAt(10)},
                                    {325, 4, 1, 16}},
                                   QByteArray::fromHex("8000000000000000000000000000000000"))},
        {"lying-exif.jpg", WithSegment(jpeg, 0xE1, lyingExif)},
        {"lying-icc.jpg", WithSegment(jpeg, 0xE2, lyingIcc)},
        {"huge-progressive-no-data.jpg", hugeProgressive},
        {"lying-app1-length.jpg", jpeg.left(2) + QByteArray::fromHex("ffe1ffff") + QByteArray("Exif\0\0", 6)},
        {"packed-exif-of-256mb.png", zexif},
        {"lying-resources.psd", psdHead + Le32(0x7FFFFFFF) + QByteArray(16, '\0')},
        {"lying-layers.psd", psdHead + Le32(0) + Le32(0x7FFFFFFF) + QByteArray(16, '\0')},
        {"lying-comment.gif", gifComment},
        {"huge-one-row.dng", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isEmpty())
            WriteBytes(Path(QLatin1String(c.name)), c.bytes);
        ASSERT_TRUE(ResetPeakRss());
        const long before = qvtest::StatusKb("VmRSS:");
        TIEBitmap out;
        TImageIOParams params;
        error.clear();
        const bool opened = LoadImageFile(Path(QLatin1String(c.name)), out, &params, &error);
        const long grown = qvtest::StatusKb("VmHWM:") - before;
        EXPECT_TRUE(opened || !error.isEmpty());
        EXPECT_EQ(opened, !out.Empty());
        EXPECT_LT(grown, 200 * 1024) << "kB";
    }
}

// With less memory left than the picture and the copies the program keeps
// would take, the file is refused before anything is allocated, and the
// message gives the picture's size.
TEST_F(ImageIOTest, PictureThatWouldNotFitInMemoryIsRefusedWithItsSize)
{
    WriteBytes(Path("big.bmp"), BmpHeaderOnly(16000, 16000));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = rlim_t(qvtest::StatusKb("VmSize:")) * 1024 + (512u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &small), 0);
    TIEBitmap out;
    QString error;
    const bool ok = LoadImageFile(Path("big.bmp"), out, nullptr, &error);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QStringLiteral("16000 x 16000"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("памяти"))) << error.toStdString();
}

namespace {

// Writes a small RGB TIFF whose resolution is stated in centimetres.
void WriteCentimetreTiff(const QString& path, float perCmX, float perCmY)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(8));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(6));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 6u);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, perCmX);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, perCmY);
    std::vector<uint8_t> row(8 * 3, 120);
    for (uint32_t y = 0; y < 6; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
}

// Adds an EXIF resolution in centimetres (rationals over 100) to a file.
void AddExifCentimetres(const QString& path, int perCmX100, int perCmY100)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.XResolution"] = Exiv2::Rational(perCmX100, 100);
    exif["Exif.Image.YResolution"] = Exiv2::Rational(perCmY100, 100);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(3);
    image->writeMetadata();
}

}  // namespace

// The resolution survives a save and a reopen in every format that keeps
// one, across and down apart: files stating it in inches and in centimetres
// are read, written again as JPEG (both the suite's writer and the save
// command's), PNG, TIFF and BMP, and read back. JPEG keeps whole dots per
// inch; PNG and BMP keep dots per metre.
TEST_F(ImageIOTest, ResolutionAcrossAndDownSurvivesSaveAndReopen)
{
    struct Source {
        const char* name;
        std::function<void(const QString&)> make;
        double dpiX, dpiY;
    };
    const TIEBitmap picture = Pattern(8, 6);
    auto saved = [&](double x, double y) {
        return [&picture, x, y](const QString& path) {
            TImageIOParams p;
            p.DpiX = x;
            p.DpiY = y;
            ASSERT_TRUE(SaveImageFile(path, picture, p, nullptr));
        };
    };
    const Source sources[] = {
        {"JPEG in inches", saved(300, 150), 300, 150},
        {"JPEG in inches, taller than wide", saved(72, 240), 72, 240},
        {"PNG", saved(600, 200), 600, 200},
        {"TIFF in inches", saved(254, 127), 254, 127},
        {"BMP", saved(96, 300), 96, 300},
        {"JPEG in centimetres",
         [&](const QString& path) {
             saved(300, 150)(path);
             qvtest::SetJfifCentimetres(path, 118, 59);
         },
         118 * 2.54, 59 * 2.54},
        {"TIFF in centimetres", [](const QString& path) { WriteCentimetreTiff(path, 118.11f, 47.24f); },
         double(118.11f) * 2.54, double(47.24f) * 2.54},
        {"JPEG with an EXIF resolution in centimetres",
         [&](const QString& path) {
             saved(0, 0)(path);
             QByteArray jpeg = ReadBytes(path);  // the JFIF header: an aspect ratio alone
             ASSERT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
             jpeg.replace(13, 5, QByteArray("\0\0\1\0\1", 5));
             WriteBytes(path, jpeg);
             AddExifCentimetres(path, 11811, 3937);
         },
         118.11 * 2.54, 39.37 * 2.54},
    };
    const char* sourceExt[] = {"jpg", "jpg", "png", "tif", "bmp", "jpg", "tif", "jpg"};
    struct Writer {
        const char* name;
        const char* ext;
        bool wholeDpi;  // JPEG writes whole dots per inch
        double metreTolerance;  // dots per metre round the value
    };
    const Writer writers[] = {
        {"JPEG", "jpg", true, 0},
        {"JPEG as the save command writes it", "jpeg", true, 0},
        {"PNG", "png", false, 0.0254},
        {"TIFF", "tif", false, 0},
        {"BMP", "bmp", false, 0.0254},
    };
    int index = 0;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const QString source = Path(QStringLiteral("source%1.%2").arg(index).arg(QLatin1String(sourceExt[index])));
        ++index;
        s.make(source);
        TIEBitmap bmp;
        TImageIOParams read;
        QString error;
        ASSERT_TRUE(LoadImageFile(source, bmp, &read, &error)) << error.toStdString();
        EXPECT_NEAR(read.DpiX, s.dpiX, 0.03);
        EXPECT_NEAR(read.DpiY, s.dpiY, 0.03);
        for (size_t wi = 0; wi < std::size(writers); ++wi) {
            const Writer& w = writers[wi];
            SCOPED_TRACE(w.name);
            const QString target = Path(QStringLiteral("out%1_%2.%3").arg(index).arg(wi).arg(QLatin1String(w.ext)));
            TImageIOParams params = read;
            if (QLatin1String(w.ext) == QLatin1String("jpeg")) {
                TBitmap32 b32(bmp.Width(), bmp.Height());
                b32.Clear(Color32(120, 130, 140));
                ASSERT_TRUE(SaveBitmap32AsJpeg(target, b32, params, &error)) << error.toStdString();
            } else {
                ASSERT_TRUE(SaveImageFile(target, bmp, params, &error)) << error.toStdString();
            }
            TIEBitmap back;
            TImageIOParams again;
            ASSERT_TRUE(LoadImageFile(target, back, &again, &error)) << error.toStdString();
            const double wantX = w.wholeDpi ? std::round(read.DpiX) : read.DpiX;
            const double wantY = w.wholeDpi ? std::round(read.DpiY) : read.DpiY;
            const double tolerance = w.metreTolerance > 0 ? w.metreTolerance : 0.001;
            EXPECT_NEAR(again.DpiX, wantX, tolerance);
            EXPECT_NEAR(again.DpiY, wantY, tolerance);
        }
    }
}

namespace {

// A PNG chunk: length, type, data, CRC.
QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray c;
    const auto be32 = [&](uint32_t v) {
        for (int k = 3; k >= 0; --k)
            c.append(char(v >> (8 * k)));
    };
    be32(uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    c.append(body);
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return c;
}

// A w x h RGB PNG of black rows whose picture data goes on, after the rows,
// with `extraMegabytes` MB of compressed zeros (each about 1 KB in the file),
// in IDAT chunks of 64 KB. `rowsEnd` gets the offset in the file where the
// compressed rows end.
QByteArray InflateBombPng(int w, int h, int extraMegabytes, qint64& rowsEnd)
{
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray stream;
    std::vector<Bytef> buffer(1 << 20);
    const auto deflateAll = [&](const std::vector<Bytef>& in, int flush) {
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            stream.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    deflateAll(std::vector<Bytef>(size_t(w * 3 + 1) * h, 0), Z_FULL_FLUSH);
    const qsizetype rowsBytes = stream.size();
    deflateAll(std::vector<Bytef>(1 << 20, 0), Z_FULL_FLUSH);
    // Each block stands alone after a full flush: the same bytes repeated
    // give another megabyte of zeros each time.
    const QByteArray megabyte = stream.mid(rowsBytes);
    for (int i = 1; i < extraMegabytes; ++i)
        stream.append(megabyte);
    deflateAll({}, Z_FINISH);
    deflateEnd(&z);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    for (int k = 0; k < 4; ++k) {
        ihdr[k] = char(uint32_t(w) >> (24 - 8 * k));
        ihdr[4 + k] = char(uint32_t(h) >> (24 - 8 * k));
    }
    ihdr[8] = 8;   // bits
    ihdr[9] = 2;   // RGB
    png.append(PngChunk("IHDR", ihdr));
    rowsEnd = png.size() + 8 + rowsBytes;
    for (qsizetype at = 0; at < stream.size(); at += 1 << 16)
        png.append(PngChunk("IDAT", stream.mid(at, 1 << 16)));
    png.append(PngChunk("IEND", {}));
    return png;
}

}  // namespace

// A PNG whose picture data goes on for gigabytes after its rows opens, full
// size and reduced for a thumbnail, from the rows alone: the reader takes
// in at most a small piece of the file past the rows, never the rest.
TEST_F(ImageIOTest, PngPictureDataPastTheRowsIsNeverInflated)
{
    qint64 rowsEnd = 0;
    const QByteArray bomb = InflateBombPng(1000, 1000, 3000, rowsEnd);  // 3 MB standing for 3 GB
    ASSERT_GT(bomb.size(), 3'000'000);
    WriteBytes(Path("bomb.png"), bomb);
    for (const bool thumbnail : {false, true}) {
        SCOPED_TRACE(thumbnail ? "thumbnail" : "full");
        TImageLoadOptions options;
        if (thumbnail)
            options.RequestedWidth = options.RequestedHeight = 100;
        TIEBitmap back;
        QString error;
        ASSERT_TRUE(LoadImageFile(Path("bomb.png"), back, nullptr, &error, options)) << error.toStdString();
        EXPECT_EQ(back.Width(), thumbnail ? 100 : 1000);
        EXPECT_EQ(back.Pixel(back.Width() - 1, back.Height() - 1), 0u);
        EXPECT_LE(imageio::LastPngBytesRead(), rowsEnd + 64 * 1024);
    }
    // The same file cut inside its rows is damaged.
    WriteBytes(Path("cut.png"), bomb.left(rowsEnd - 1000));
    TIEBitmap back;
    QString error;
    EXPECT_FALSE(LoadImageFile(Path("cut.png"), back, nullptr, &error));
    EXPECT_EQ(error, DamagedImageMessage());
}

namespace {

// A 1200 x 900 photo-like picture: smooth fields of several colours crossing
// each other, with a little grain.
TIEBitmap PlasmaPhoto(int seed)
{
    const int w = 1200, h = 900;
    TIEBitmap b(w, h);
    uint32_t state = 12345u + uint32_t(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* d = b.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 3) {
            state = state * 1664525u + 1013904223u;
            const double fx = x / double(w), fy = y / double(h);
            const double grain = double(int(state >> 28) - 8) * 0.6;
            const double r = 128 + 90 * std::sin(6.1 * fx + 2.3 * fy + seed) + 30 * std::sin(3.0 * fx * fy) + grain;
            const double g = 128 + 80 * std::sin(4.7 * fy - 3.1 * fx + 1.7 * seed) + 35 * std::cos(2.5 * fx) + grain;
            const double bl = 128 + 85 * std::cos(5.3 * (fx + fy) + 0.5 * seed) + 30 * std::sin(3.5 * fy) + grain;
            d[0] = uint8_t(std::clamp(r, 0.0, 255.0));
            d[1] = uint8_t(std::clamp(g, 0.0, 255.0));
            d[2] = uint8_t(std::clamp(bl, 0.0, 255.0));
        }
    }
    return b;
}

double Psnr(const TIEBitmap& a, const TIEBitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.ScanLine(y);
        const uint8_t* q = b.ScanLine(y);
        for (int i = 0; i < a.Width() * 3; ++i)
            sum += double(int(p[i]) - int(q[i])) * double(int(p[i]) - int(q[i]));
    }
    const double mse = sum / (double(a.Width()) * a.Height() * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

}  // namespace

// A photo saved as GIF keeps its look: at least 30 dB against the source for
// smooth many-coloured photos, and the same file every time.
TEST_F(ImageIOTest, GifOfAPhotoStaysCloseToItAndIsTheSameEveryTime)
{
    for (const int seed : {0, 1}) {
        SCOPED_TRACE(seed);
        const TIEBitmap photo = PlasmaPhoto(seed);
        QString error;
        ASSERT_TRUE(SaveImageFile(Path("photo.gif"), photo, {}, &error)) << error.toStdString();
        TIEBitmap back;
        ASSERT_TRUE(LoadImageFile(Path("photo.gif"), back, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(back.Width(), photo.Width());
        const double psnr = Psnr(photo, back);
        std::printf("GIF of plasma photo %d: %.2f dB\n", seed, psnr);
        EXPECT_GE(psnr, 30.0);
        ASSERT_TRUE(SaveImageFile(Path("again.gif"), photo, {}, &error));
        EXPECT_EQ(ReadBytes(Path("again.gif")), ReadBytes(Path("photo.gif")));
    }
}

namespace {
QStringList g_logged;
void KeepLogged(QtMsgType, const QMessageLogContext&, const QString& text) { g_logged << text; }
}  // namespace

// A load called off (the open road's "Отмена") fails with its own reason,
// leaves no picture and logs no damage, in each reader that can take long;
// the same load not called off reads the picture.
TEST_F(ImageIOTest, ALoadCalledOffFailsWithoutAPicture)
{
    TIEBitmap picture(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.SetPixel(x, y, uint8_t(x * 4), uint8_t(y * 5), 77);
    for (const char* name : {"a.jpg", "a.png", "a.tif"}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        ASSERT_TRUE(SaveImageFile(path, picture, TImageIOParams{}, nullptr));
        std::atomic<bool> cancel{true};
        TImageLoadOptions options;
        options.Cancel = &cancel;
        TBitmap32 out;
        QString error;
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(KeepLogged);
        EXPECT_FALSE(LoadImageFile32(path, out, nullptr, &error, options));
        qInstallMessageHandler(previous);
        EXPECT_EQ(error, LoadCancelledMessage());
        EXPECT_TRUE(out.Empty());
        EXPECT_TRUE(g_logged.isEmpty()) << g_logged.join(QLatin1Char('|')).toStdString();
        cancel = false;
        error.clear();
        EXPECT_TRUE(LoadImageFile32(path, out, nullptr, &error, options)) << error.toStdString();
        EXPECT_EQ(out.Width(), 64);
        EXPECT_EQ(out.Height(), 48);
    }
}

// A smooth sky saved as GIF shows no bands: the dither keeps every 8 x 8
// block's mean on the ramp, no colour runs on for long along a row, and the
// columns climb through nearly as many levels as the original's. (Closeness
// alone does not show it: a dither that drops part of its error scores a
// higher PSNR while the sky bands.)
TEST_F(ImageIOTest, GifOfASmoothSkyShowsNoBands)
{
    const TIEBitmap sky = SkyRamp(512, 256);
    QString error;
    ASSERT_TRUE(SaveImageFile(Path("sky.gif"), sky, {}, &error)) << error.toStdString();
    TIEBitmap back;
    ASSERT_TRUE(LoadImageFile(Path("sky.gif"), back, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(back.Width(), sky.Width());
    ASSERT_EQ(back.Height(), sky.Height());
    std::printf("GIF of a sky: %.2f dB\n", Psnr(sky, back));
    ExpectNoBands(sky, back);
}
