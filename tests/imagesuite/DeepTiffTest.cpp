/*
 * Writes small TIFFs with libtiff and checks what LoadImageFile makes of them. A formula gives
 * each sample's 8-bit value; the writer scales it up to the deep sample type, and the test
 * compares the loaded pixel with the same formula. Writer and test must therefore agree on the
 * special first two columns, where floating-point files hold out-of-range and NaN samples. A
 * separate test stores metadata blocks in a TIFF and expects them back byte for byte.
 */
#include "ImageTestUtil.h"

#include "platform/imagesuite/ImageIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <tiffio.h>

using namespace imgtest;

namespace {

// The expected 8-bit value of pixel (x, y), channel c, of the test picture.
uint8_t Expected(int x, int y, int c) { return uint8_t((x * 11 + y * 7 + c * 60) % 256); }

// Writes a TIFF whose first page holds the test picture in deep samples
// (bits 16 unsigned, or 32/64 floating point), chunky or planar, and whose
// second page is a different, plain 8-bit picture.
template <typename T>
void WriteDeepTiff(const QString& path, int w, int h, int spp, bool planar)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    const bool isFloat = std::is_floating_point_v<T>;
    // TIFFSetField takes variable arguments and cannot convert them, so each value needs the width
    // libtiff expects for its tag.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(sizeof(T) * 8));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Eight rows in strips of three leave a short last strip of two, which the reader has to
    // handle.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3u);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (spp == 4) {
        // Unassociated alpha means the colours are not premultiplied, so the expected colours are
        // the same with and without alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const auto value = [](int v8, int x) -> T {
        if constexpr (std::is_floating_point_v<T>) {
            // Out-of-range and NaN samples in the first columns are clamped.
            if (x == 0)
                return T(v8 >= 128 ? 3.5 : -2.0);
            // Only dark samples become NaN; bright ones in this column stay ordinary. Alpha is 254
            // here, so it is never NaN.
            if (x == 1 && v8 < 128)
                return std::numeric_limits<T>::quiet_NaN();
            return T(v8 / 255.0);
        } else {
            // 255 * 257 = 65535, so the 8-bit range maps exactly onto 16 bits; 200 becomes 51400,
            // or 0xC8C8.
            return T(v8 * 257);
        }
    };
    const int planes = planar ? spp : 1;
    const int perPixel = planar ? 1 : spp;
    // One row of one plane when planar, or of all samples interleaved when chunky: 13 pixels of
    // RGBA take 52 samples.
    std::vector<T> line(size_t(w) * perPixel);
    // Planes are the outer loop because compressed scanlines must be written in order within a
    // strip, and each plane has strips of its own.
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    const int c = planar ? p : s;
                    line[size_t(x) * perPixel + s] = value(c == 3 ? 255 - x : Expected(x, y, c), x);
                }
            ASSERT_GE(TIFFWriteScanline(t, line.data(), uint32_t(y), uint16_t(p)), 0);
        }
    // This ends the first page and starts a directory with default fields, so the second page has
    // to set its tags again.
    ASSERT_TRUE(TIFFWriteDirectory(t));
    // A second page, all white: only the first is read.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 5u);
    // A size other than 13 x 8 makes reading the wrong page fail at the width check.
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 5u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint8_t> white(5, 255);
    for (uint32_t y = 0; y < 5; ++y)
        TIFFWriteScanline(t, white.data(), y, 0);
    TIFFWriteDirectory(t);
    TIFFClose(t);
}

}  // namespace

// 16-bit integer, 32- and 64-bit float samples, chunky and planar, grey and
// RGB with alpha: the first page comes in 8 bits, clamped, NaN black.
TEST(DeepTiff, DeepSamplesReadAsTheirFirstPageInEightBits)
{
    QTemporaryDir dir;
    const int w = 13, h = 8;
    struct Case {
        const char* name;
        int spp;
        bool planar;
        // Pointing at an instance of the writer template lets cases of different sample types
        // share one table.
        void (*write)(const QString&, int, int, int, bool);
        bool isFloat;
    };
    const Case cases[] = {
        {"u16-rgb-chunky", 3, false, &WriteDeepTiff<uint16_t>, false},
        {"u16-grey-planar", 1, true, &WriteDeepTiff<uint16_t>, false},
        {"f32-rgba-chunky", 4, false, &WriteDeepTiff<float>, true},
        {"f32-rgb-planar", 3, true, &WriteDeepTiff<float>, true},
        {"f64-rgb-planar", 3, true, &WriteDeepTiff<double>, true},
        {"f64-rgba-planar", 4, true, &WriteDeepTiff<double>, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tif"));
        c.write(path, w, h, c.spp, c.planar);
        TIEBitmap out;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, out, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(out.Width(), w);
        ASSERT_EQ(out.Height(), h);
        EXPECT_EQ(out.HasAlphaChannel(), c.spp == 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    // A grey file has one sample per pixel, so all three output channels are
                    // expected to equal channel 0.
                    const int e = Expected(x, y, c.spp >= 3 ? ch : 0);
                    int want = e;
                    // These branches mirror the writer. At (0, 2) blue is 134, stored as 3.5 and
                    // clamped to 255; at (1, 0) red is 11, stored as NaN and read as 0, while
                    // blue, 131, is read normally.
                    if (c.isFloat && x == 0)
                        want = e >= 128 ? 255 : 0;
                    else if (c.isFloat && x == 1 && e < 128)
                        want = 0;
                    // The shifts are 16, 8 and 0 for red, green and blue.
                    const uint8_t got = uint8_t(out.Pixel(x, y) >> (16 - 8 * ch));
                    ASSERT_NEAR(got, want, 1) << "x=" << x << " y=" << y << " c=" << ch;
                }
        if (c.spp == 4) {
            // The writer stores alpha as 255 - x, so column 5 holds 250.
            EXPECT_NEAR(out.Alpha(5, 3), 250, 1);
        }
    }
}

// A TIFF's colour profile, XMP packet and IPTC records are read for a save
// to keep.
TEST(DeepTiff, ProfileXmpAndIptcAreReadForTheSaveToKeep)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meta.tif"));
    // The IPTC bytes contain zeros, so the length 7 is given explicitly; without it the array
    // would end after two bytes. The profile is just 300 equal bytes, enough to show that the
    // reader passes the block on as stored.
    const QByteArray icc(300, '\x11'), xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"), iptc("\x1c\x02\x00\x00\x02\x00\x04", 7);
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    TIFFSetField(t, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
    TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc.size()), iptc.constData());
    const uint8_t row[2] = {10, 200};
    // The cast is needed because TIFFWriteScanline takes a non-const buffer.
    TIFFWriteScanline(t, const_cast<uint8_t*>(row), 0, 0);
    // Closing also writes the pending directory with its tags, so it must come before the load.
    TIFFClose(t);

    TIEBitmap out;
    TImageIOParams params;
    // The metadata comes back through the third argument, which the pixel test leaves null.
    ASSERT_TRUE(LoadImageFile(path, out, &params, nullptr));
    EXPECT_EQ(params.IccProfile, icc);
    EXPECT_EQ(params.XmpPacket, xmp);
    EXPECT_EQ(params.IptcData, iptc);
}
