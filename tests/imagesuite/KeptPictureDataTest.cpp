// What a file says about its pixels, wherever its format keeps it: the
// orientation of EXIF in JPEG, TIFF and each place a PNG keeps EXIF; alpha
// beside every colour model of TIFF; a colour profile written only into a
// file whose pixels it describes, put together from its JPEG chunks by
// their numbers; a PNG's gamma kept with its pixels; and the words for a
// well-formed file of a kind the program does not read. Expected values are
// worked out here by hand, and written files are looked at with other
// readers (Exiv2, libtiff, the bytes themselves).
#include "ImageTestUtil.h"

#include "platform/imagesuite/ImageIO.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>
#include <zlib.h>

using namespace imgtest;

namespace {

class KeptPictureData : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

QByteArray Be32(uint32_t v)
{
    QByteArray b;
    for (int k = 3; k >= 0; --k)
        b.append(char(v >> (8 * k)));
    return b;
}

// A PNG chunk: length, type, data, CRC.
QByteArray PngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return Be32(uint32_t(data.size())) + body +
           Be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// The PNG with chunks put right after its header chunk.
QByteArray WithPngChunks(const QByteArray& png, const QByteArray& chunks)
{
    QByteArray out = png;
    out.insert(8 + 25, chunks);
    return out;
}

// The chunks of a PNG as (type, data) pairs.
std::vector<std::pair<QByteArray, QByteArray>> PngChunks(const QByteArray& png)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    const auto* p = reinterpret_cast<const uint8_t*>(png.constData());
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qsizetype((uint32_t(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3]);
        out.emplace_back(png.mid(at + 4, 4), png.mid(at + 8, length));
        at += 12 + length;
    }
    return out;
}

QByteArray Deflate(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), 0);
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                       uLong(data.size())),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

// An EXIF block (a TIFF-structured stream) saying the orientation.
QByteArray ExifSaying(int orientation)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Image.Make"] = std::string("TestCam");
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// The text of a "Raw profile type exif" chunk as image converters write it:
// the name, the length, then the bytes in hexadecimal, 36 to a line.
QByteArray RawProfileText(const QByteArray& exif)
{
    const QByteArray bytes = QByteArray("Exif\0\0", 6) + exif;
    QByteArray text = "\nexif\n" + QByteArray::number(bytes.size()).rightJustified(8, ' ') + "\n";
    for (qsizetype at = 0; at < bytes.size(); at += 36)
        text += bytes.mid(at, 36).toHex() + "\n";
    return text;
}

// The orientation the EXIF of a written file says (1 where it says none).
long WrittenOrientation(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == exif.end() ? 1 : long(it->toLong(0));
}

QByteArray EncodedBy(const TIEBitmap& bmp, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(bmp.ToQImage().save(&buffer, format, 100));
    return out;
}

void WriteRgbTiff(const QString& path, const TIEBitmap& bmp, int orientation)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(bmp.Width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(bmp.Height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(orientation));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
    for (int y = 0; y < bmp.Height(); ++y)
        ASSERT_GE(TIFFWriteScanline(t, const_cast<uint8_t*>(bmp.ScanLine(y)), uint32_t(y), 0), 0);
    TIFFClose(t);
}

}  // namespace

// One rule for every format: the orientation EXIF gives turns the picture
// upright, wherever the format keeps it (a PNG in its eXIf chunk or in a
// text chunk of the kind image converters write, plain, compressed or
// international); a save writes the upright pixels and says orientation 1.
TEST_F(KeptPictureData, OrientationTurnsThePictureUprightWhereverTheFormatKeepsIt)
{
    const uint32_t TL = 0xFF0000, TR = 0x00FF00, BL = 0x0000FF, BR = 0xFFFFFF;
    const uint32_t stored[4] = {TL, TR, BL, BR};
    const TIEBitmap src = Quadrants(64, 32, stored);
    // The corners (top-left, top-right, bottom-left, bottom-right) of the
    // upright picture for each orientation.
    const struct {
        int orientation;
        uint32_t corners[4];
    } turns[] = {{3, {BR, BL, TR, TL}}, {6, {BL, TL, BR, TR}}, {8, {TR, BR, TL, BL}}};
    const QByteArray png = EncodedBy(src, "PNG");
    const struct {
        const char* place;
        const char* ext;
        std::function<void(const QString&, int)> write;
    } places[] = {
        {"jpeg-app1", "jpg",
         [&](const QString& path, int o) {
             const QByteArray exif = QByteArray("Exif\0\0", 6) + ExifSaying(o);
             QByteArray jpeg = EncodedBy(src, "JPG");
             jpeg.insert(2, QByteArray("\xFF\xE1", 2) + QByteArray(1, char((exif.size() + 2) >> 8)) +
                                QByteArray(1, char((exif.size() + 2) & 0xFF)) + exif);
             WriteBytes(path, jpeg);
         }},
        {"tiff-tag", "tif", [&](const QString& path, int o) { WriteRgbTiff(path, src, o); }},
        {"png-eXIf", "png",
         [&](const QString& path, int o) { WriteBytes(path, WithPngChunks(png, PngChunk("eXIf", ExifSaying(o)))); }},
        {"png-zTXt", "png",
         [&](const QString& path, int o) {
             WriteBytes(path, WithPngChunks(png, PngChunk("zTXt", QByteArray("Raw profile type exif\0\0", 23) +
                                                                      Deflate(RawProfileText(ExifSaying(o))))));
         }},
        {"png-tEXt", "png",
         [&](const QString& path, int o) {
             WriteBytes(path, WithPngChunks(png, PngChunk("tEXt", QByteArray("Raw profile type exif\0", 22) +
                                                                      RawProfileText(ExifSaying(o)))));
         }},
        {"png-iTXt", "png",
         [&](const QString& path, int o) {
             WriteBytes(path, WithPngChunks(png, PngChunk("iTXt", QByteArray("Raw profile type exif\0\1\0\0\0", 26) +
                                                                      Deflate(RawProfileText(ExifSaying(o))))));
         }},
    };
    for (const auto& place : places)
        for (const auto& turn : turns) {
            SCOPED_TRACE(std::string(place.place) + " " + std::to_string(turn.orientation));
            const QString path = Path(QStringLiteral("%1-%2.%3").arg(QLatin1String(place.place)).arg(turn.orientation)
                                          .arg(QLatin1String(place.ext)));
            place.write(path, turn.orientation);
            TIEBitmap back;
            TImageIOParams params;
            QString error;
            ASSERT_TRUE(LoadImageFile(path, back, &params, &error)) << error.toStdString();
            const bool swapped = turn.orientation >= 5;
            ASSERT_EQ(back.Width(), swapped ? 32 : 64);
            ASSERT_EQ(back.Height(), swapped ? 64 : 32);
            const auto corners = [](const TIEBitmap& b, uint32_t got[4]) {
                const int w = b.Width(), h = b.Height();
                got[0] = b.Pixel(w / 4, h / 4);
                got[1] = b.Pixel(3 * w / 4, h / 4);
                got[2] = b.Pixel(w / 4, 3 * h / 4);
                got[3] = b.Pixel(3 * w / 4, 3 * h / 4);
            };
            uint32_t got[4];
            corners(back, got);
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(MaxChannelDiff(got[k], turn.corners[k]), 8) << "corner " << k;

            // Saved in its own format: upright pixels, orientation 1.
            const QString saved = Path(QStringLiteral("saved-%1-%2.%3").arg(QLatin1String(place.place))
                                           .arg(turn.orientation).arg(QLatin1String(place.ext)));
            ASSERT_TRUE(SaveImageFile(saved, back, params, &error)) << error.toStdString();
            EXPECT_EQ(WrittenOrientation(saved), 1);
            TIEBitmap again;
            ASSERT_TRUE(LoadImageFile(saved, again, nullptr, &error)) << error.toStdString();
            ASSERT_EQ(again.Width(), back.Width());
            corners(again, got);
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(MaxChannelDiff(got[k], turn.corners[k]), 8) << "saved corner " << k;
        }
}

namespace {

// A TIFF of 8 x 2 pixels whose every pixel holds `samples` (8 or 16 bits
// each), the last extra samples described by `extras`.
void WriteSampleTiff(const QString& path, uint16_t photometric, int bits, const std::vector<int>& samples,
                     const std::vector<uint16_t>& extras)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    const int w = 8, h = 2, spp = int(samples.size());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
    if (photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (!extras.empty())
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extras.size()), extras.data());
    std::vector<uint8_t> line(size_t(w * spp * bits / 8));
    for (int x = 0; x < w; ++x)
        for (int s = 0; s < spp; ++s) {
            if (bits == 8) {
                line[size_t(x * spp + s)] = uint8_t(samples[size_t(s)]);
            } else {
                const uint16_t v = uint16_t(samples[size_t(s)] * 257);
                std::memcpy(line.data() + size_t(x * spp + s) * 2, &v, 2);
            }
        }
    for (int y = 0; y < h; ++y)
        ASSERT_GE(TIFFWriteScanline(t, line.data(), uint32_t(y), 0), 0);
    TIFFClose(t);
}

}  // namespace

// Alpha beside every colour model: each picture comes out with its alpha,
// and laid on white it shows the colour worked out by hand.
TEST_F(KeptPictureData, AlphaIsKeptBesideEveryColourModel)
{
    constexpr uint16_t U = EXTRASAMPLE_UNASSALPHA, A = EXTRASAMPLE_ASSOCALPHA, S = EXTRASAMPLE_UNSPECIFIED;
    // On white: each channel c at alpha a shows (c a + 255 (255 - a)) / 255.
    const auto onWhite = [](int c, int a) { return (c * a + 255 * (255 - a) + 127) / 255; };
    const struct {
        const char* name;
        uint16_t photometric;
        int bits;
        std::vector<int> samples;
        std::vector<uint16_t> extras;
        int r, g, b, alpha;  // the colour and alpha the picture holds
    } rows[] = {
        {"rgb", PHOTOMETRIC_RGB, 8, {200, 100, 50, 128}, {U}, 200, 100, 50, 128},
        {"grey", PHOTOMETRIC_MINISBLACK, 8, {90, 64}, {U}, 90, 90, 90, 64},
        // Cyan and magenta inks leave the blue of white; no ink at all white.
        {"cmyk", PHOTOMETRIC_SEPARATED, 8, {255, 255, 0, 0, 128}, {U}, 0, 0, 255, 128},
        {"cmyk-black", PHOTOMETRIC_SEPARATED, 8, {0, 0, 0, 128, 200}, {U}, 127, 127, 127, 200},
        {"cmyk16", PHOTOMETRIC_SEPARATED, 16, {0, 255, 255, 0, 100}, {U}, 255, 0, 0, 100},
        // A spot colour before the alpha is no alpha itself.
        {"cmyk-spot", PHOTOMETRIC_SEPARATED, 8, {0, 255, 0, 0, 255, 60}, {S, U}, 255, 0, 255, 60},
        {"rgb-extra", PHOTOMETRIC_RGB, 8, {10, 20, 30, 250, 128}, {S, U}, 10, 20, 30, 128},
        // Stored multiplied by its alpha: 200 at 128 is stored as 100.
        {"grey16-assoc", PHOTOMETRIC_MINISBLACK, 16, {100, 0, 128}, {S, A}, 199, 199, 199, 128},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = Path(QStringLiteral("%1.tif").arg(QLatin1String(r.name)));
        WriteSampleTiff(path, r.photometric, r.bits, r.samples, r.extras);
        TIEBitmap back;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, back, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(back.Width(), 8);
        ASSERT_TRUE(back.HasAlphaChannel());
        for (const int x : {0, 7}) {
            const uint32_t p = back.Pixel(x, 1);
            const int a = back.Alpha(x, 1);
            EXPECT_EQ(a, r.alpha);
            EXPECT_NEAR(onWhite(int(p >> 16) & 0xFF, a), onWhite(r.r, r.alpha), 1);
            EXPECT_NEAR(onWhite(int(p >> 8) & 0xFF, a), onWhite(r.g, r.alpha), 1);
            EXPECT_NEAR(onWhite(int(p) & 0xFF, a), onWhite(r.b, r.alpha), 1);
        }
    }
}

namespace {

// A colour profile of the colour space, its header as the standard lays it
// out (size, version, class, space, connection space, signature, the D50
// white), no tags, `payload` bytes of filler after it.
QByteArray Profile(const char* space, int payload = 0)
{
    QByteArray p(128, 0);
    p += Be32(0);  // tag count
    p += QByteArray(payload, 0);
    for (int i = 0; i < payload; ++i)
        p[132 + i] = char(i * 7 + 3);
    p.replace(0, 4, Be32(uint32_t(p.size())));
    p.replace(8, 4, Be32(0x02100000));
    p.replace(12, 4, "mntr");
    p.replace(16, 4, space);
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    p.replace(68, 12, Be32(0x0000F6D6) + Be32(0x00010000) + Be32(0x0000D32D));
    return p;
}

// A JPEG's APP2 segment holding chunk `seq` of `count` of a profile.
QByteArray IccSegment(const QByteArray& part, int seq, int count)
{
    const QByteArray body = QByteArray("ICC_PROFILE\0", 12) + char(seq) + char(count) + part;
    return QByteArray("\xFF\xE2", 2) + char((body.size() + 2) >> 8) + char((body.size() + 2) & 0xFF) + body;
}

// The profile a JPEG's APP2 segments hold, put together by their numbers
// (empty when there is none).
QByteArray JpegIcc(const QByteArray& jpeg)
{
    std::vector<std::pair<int, QByteArray>> parts;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
        const int marker = uint8_t(jpeg[at + 1]);
        const int length = (uint8_t(jpeg[at + 2]) << 8) | uint8_t(jpeg[at + 3]);
        if (marker == 0xDA)
            break;
        const QByteArray body = jpeg.mid(at + 4, length - 2);
        if (marker == 0xE2 && body.startsWith(QByteArray("ICC_PROFILE\0", 12)))
            parts.emplace_back(uint8_t(body[12]), body.mid(14));
        at += 2 + length;
    }
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray all;
    for (const auto& p : parts)
        all += p.second;
    return all;
}

}  // namespace

// A profile goes into a written file only when it describes RGB, the
// pixels every writer stores: a CMYK or grey one is left out of JPEG, TIFF,
// PSD and PNG alike (nothing is converted), an RGB one kept in each.
TEST_F(KeptPictureData, AProfileIsWrittenOnlyIntoAFileOfItsColourSpace)
{
    const TIEBitmap picture = Pattern(24, 16);
    // Where each format keeps the profile, looked for in its bytes.
    const auto holds = [](const QString& ext, const QByteArray& bytes, const QByteArray& profile) {
        if (ext == u"jpg")
            return JpegIcc(bytes) == profile;
        if (ext == u"png") {
            for (const auto& [type, data] : PngChunks(bytes))
                if (type == "iCCP")
                    return true;
            return false;
        }
        return bytes.contains(profile);
    };
    for (const char* space : {"RGB ", "CMYK", "GRAY"})
        for (const char* ext : {"jpg", "tif", "psd", "png"}) {
            SCOPED_TRACE(std::string(space) + " into " + ext);
            TImageIOParams params;
            params.IccProfile = Profile(space, 40);
            const QString path = Path(QStringLiteral("%1.%2").arg(QLatin1String(space).trimmed(), QLatin1String(ext)));
            QString error;
            ASSERT_TRUE(SaveImageFile(path, picture, params, &error)) << error.toStdString();
            EXPECT_EQ(holds(QLatin1String(ext), ReadBytes(path), params.IccProfile), std::strcmp(space, "RGB ") == 0);
        }
}

// A JPEG profile in chunks is put together by their numbers, whatever
// their order in the file, and kept on save; with a chunk missing it is
// left out whole.
TEST_F(KeptPictureData, JpegProfileChunksArePutTogetherByTheirNumbers)
{
    const QByteArray profile = Profile("RGB ", 600);
    const QByteArray parts[3] = {profile.left(250), profile.mid(250, 250), profile.mid(500)};
    const QByteArray jpeg = EncodedBy(Pattern(24, 16), "JPG");
    const struct {
        const char* name;
        std::vector<int> order;  // the chunks stored, by number
        bool kept;
    } rows[] = {{"in-order", {1, 2, 3}, true}, {"2-1-3", {2, 1, 3}, true}, {"3-2-1", {3, 2, 1}, true},
                {"missing-2", {1, 3}, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray segments;
        for (int n : r.order)
            segments += IccSegment(parts[n - 1], n, 3);
        QByteArray file = jpeg;
        file.insert(2, segments);
        const QString path = Path(QStringLiteral("%1.jpg").arg(QLatin1String(r.name)));
        WriteBytes(path, file);
        TIEBitmap back;
        TImageIOParams params;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, back, &params, &error)) << error.toStdString();
        EXPECT_EQ(params.IccProfile, r.kept ? profile : QByteArray());
        const QString saved = Path(QStringLiteral("saved-%1.jpg").arg(QLatin1String(r.name)));
        ASSERT_TRUE(SaveImageFile(saved, back, params, &error)) << error.toStdString();
        EXPECT_EQ(JpegIcc(ReadBytes(saved)), r.kept ? profile : QByteArray());
    }
}

// A PNG's gamma, chromaticities and sRGB intent say how its values are
// meant: a PNG written of its pixels carries them as they were.
TEST_F(KeptPictureData, PngGammaAndChromaticitiesGoWithThePixels)
{
    const QByteArray png = EncodedBy(Pattern(24, 16), "PNG");
    QByteArray chrm;
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        chrm += Be32(v);
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> chunks;
    } rows[] = {
        {"gamma-1", {{"gAMA", Be32(100000)}}},
        {"gamma-and-white", {{"gAMA", Be32(45455)}, {"cHRM", chrm}}},
        {"srgb", {{"sRGB", QByteArray(1, 1)}, {"gAMA", Be32(45455)}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray added;
        for (const auto& [type, data] : r.chunks)
            added += PngChunk(type.constData(), data);
        const QString path = Path(QStringLiteral("%1.png").arg(QLatin1String(r.name)));
        WriteBytes(path, WithPngChunks(png, added));
        TIEBitmap back;
        TImageIOParams params;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, back, &params, &error)) << error.toStdString();
        const QString saved = Path(QStringLiteral("saved-%1.png").arg(QLatin1String(r.name)));
        ASSERT_TRUE(SaveImageFile(saved, back, params, &error)) << error.toStdString();
        const auto written = PngChunks(ReadBytes(saved));
        for (const auto& [type, data] : r.chunks) {
            const auto it = std::find_if(written.begin(), written.end(), [&](const auto& c) { return c.first == type; });
            ASSERT_NE(it, written.end()) << type.constData();
            EXPECT_EQ(it->second, data) << type.constData();
        }
        TIEBitmap again;
        ASSERT_TRUE(LoadImageFile(saved, again, nullptr, &error));
        EXPECT_EQ(again.Pixel(5, 7), back.Pixel(5, 7));  // the stored values, unchanged
    }
}

// Well-formed files of kinds the program does not read are said to be
// unsupported, as the TIFF and PSD readers say it, never damaged.
TEST_F(KeptPictureData, KindsTheProgramDoesNotReadAreSaidToBeUnsupported)
{
    // A BMP file header and an info header of `headerSize` bytes.
    const auto bmp = [](int headerSize, int bpp, int compression, int rowBytes) {
        const auto le32 = [](uint32_t v) { return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24); };
        const auto le16 = [](uint16_t v) { return QByteArray(1, char(v)) + char(v >> 8); };
        const uint32_t offBits = uint32_t(14 + headerSize);
        QByteArray info = le32(uint32_t(headerSize)) + le32(2) + le32(2) + le16(1) + le16(uint16_t(bpp)) +
                          le32(uint32_t(compression)) + le32(uint32_t(rowBytes * 2)) + le32(2835) + le32(2835) +
                          le32(0) + le32(0);
        if (headerSize > 40)  // red, green, blue and alpha masks
            info += le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF) + le32(0xFF000000);
        return QByteArray("BM") + le32(offBits + uint32_t(rowBytes * 2)) + le32(0) + le32(offBits) + info +
               QByteArray(rowBytes * 2, char(0x40));
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"alphabitfields.bmp", bmp(56, 32, 6, 8)},
        {"sixtyfour.bmp", bmp(40, 64, 0, 16)},
        {"pam.ppm", QByteArray("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n") + QByteArray(12, 'x')},
        {"pfm.ppm", QByteArray("PF\n2 2\n-1.0\n") + QByteArray(48, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = Path(QString::fromLatin1(r.name));
        WriteBytes(path, r.bytes);
        TIEBitmap back;
        QString error;
        EXPECT_FALSE(LoadImageFile(path, back, nullptr, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("не поддерживается"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("повреждён"))) << error.toStdString();
    }
}
