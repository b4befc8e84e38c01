// Pictures of the kinds that came out wrong or not at all open through the
// reader the open command uses, each compared with a value worked out by
// hand or with the same pixels in a kind the readers already get right.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

// The picture as the open command reads it.
TBitmap32 Open(const QString& path, const TImageLoadOptions& options = {})
{
    TBitmap32 out;
    QString error;
    TImageIOParams params;
    EXPECT_TRUE(LoadImageFile32(path, out, &params, &error, options)) << error.toStdString();
    return out;
}

struct TRgba {
    int r, g, b, a;
};

TRgba At(const TBitmap32& bmp, int x, int y)
{
    const TColor32 c = bmp.Pixel(x, y);
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
}

// Peak signal to noise of b against the reference a, over the colour
// channels; infinite when they are the same.
double Psnr(const TBitmap32& a, const TBitmap32& b)
{
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() == 0)
        return 0;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRgba p = At(a, x, y), q = At(b, x, y);
            sum += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
        }
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

struct TTiffLayout {
    uint16_t photometric;
    uint16_t bits;
    uint16_t spp;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extra = 0;  // an EXTRASAMPLE_ kind for the last sample, or none
    uint32_t tile = 0;   // tile side; 0 for strips
};

// A TIFF of w x h from sample(x, y, s), stored in the layout's bits.
void WriteTiff(const QString& path, int w, int h, const TTiffLayout& l,
               const std::function<double(int x, int y, int s)>& sample)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.spp);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (l.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (l.extra) {
        const uint16_t extra[1] = {l.extra};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const size_t bytes = l.bits / 8;
    const auto put = [&](uint8_t* at, double v) {
        if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            const float f = float(v);
            std::memcpy(at, &f, 4);
        } else if (bytes == 2) {
            const uint16_t u = uint16_t(std::lround(v));
            std::memcpy(at, &u, 2);
        } else {
            *at = uint8_t(std::lround(v));
        }
    };
    const size_t pixel = bytes * l.spp;
    if (l.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, l.tile);
        std::vector<uint8_t> tile(size_t(l.tile) * l.tile * pixel);
        for (uint32_t y0 = 0; y0 < uint32_t(h); y0 += l.tile)
            for (uint32_t x0 = 0; x0 < uint32_t(w); x0 += l.tile) {
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = y0; y < std::min(y0 + l.tile, uint32_t(h)); ++y)
                    for (uint32_t x = x0; x < std::min(x0 + l.tile, uint32_t(w)); ++x)
                        for (int s = 0; s < l.spp; ++s)
                            put(tile.data() + ((y - y0) * l.tile + (x - x0)) * pixel + s * bytes,
                                sample(int(x), int(y), s));
                ASSERT_GE(TIFFWriteTile(t, tile.data(), x0, y0, 0, 0), 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        std::vector<uint8_t> line(size_t(w) * pixel);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < l.spp; ++s)
                    put(line.data() + x * pixel + s * bytes, sample(x, y, s));
            ASSERT_GE(TIFFWriteScanline(t, line.data(), uint32_t(y), 0), 0);
        }
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// Ink amounts (0 none .. 255 full) of a CMYK test picture, at (x, y).
int Ink(int x, int y, int s) { return (x * 37 + y * 23 + s * 71) % 256; }

void PutBe16(QByteArray& b, int v)
{
    b.append(char(v >> 8));
    b.append(char(v));
}
void PutBe32(QByteArray& b, uint32_t v)
{
    PutBe16(b, int(v >> 16));
    PutBe16(b, int(v & 0xFFFF));
}

// A flat CMYK PSD of the Ink() picture, uncompressed, its channels holding
// 255 - ink as the format stores them.
QByteArray CmykPsd(int w, int h)
{
    QByteArray b("8BPS", 4);
    PutBe16(b, 1);
    b.append(6, '\0');
    PutBe16(b, 4);  // channels
    PutBe32(b, uint32_t(h));
    PutBe32(b, uint32_t(w));
    PutBe16(b, 8);
    PutBe16(b, 4);  // CMYK
    PutBe32(b, 0);  // colour mode data
    PutBe32(b, 0);  // image resources
    PutBe32(b, 0);  // layers
    PutBe16(b, 0);  // raw data
    for (int s = 0; s < 4; ++s)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.append(char(255 - Ink(x, y, s)));
    return b;
}

// A 16-bit BMP of one row of the given pixels, with bit fields (masks) or
// without (5-5-5).
QByteArray Bmp16(const std::vector<uint16_t>& pixels, const uint32_t* masks)
{
    const int w = int(pixels.size());
    const int stride = (w * 2 + 3) / 4 * 4;
    const int offBits = 14 + 40 + (masks ? 12 : 0);
    QByteArray b(offBits + stride, '\0');
    auto le32 = [&](int at, uint32_t v) { qToLittleEndian<quint32>(v, b.data() + at); };
    auto le16 = [&](int at, uint16_t v) { qToLittleEndian<quint16>(v, b.data() + at); };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, uint32_t(b.size()));
    le32(10, uint32_t(offBits));
    le32(14, 40);
    le32(18, uint32_t(w));
    le32(22, 1);
    le16(26, 1);
    le16(28, 16);
    le32(30, masks ? 3 : 0);
    le32(34, uint32_t(stride));
    if (masks)
        for (int i = 0; i < 3; ++i)
            le32(54 + 4 * i, masks[i]);
    for (int x = 0; x < w; ++x)
        le16(offBits + 2 * x, pixels[size_t(x)]);
    return b;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Colour stored multiplied by its alpha is divided by it once: grey 64 at
// alpha 128, stored as 32, is grey 64 again (159 on white, not 143), read
// whole and as a reduced copy.
TEST(DecodedKinds, AssociatedAlphaTiffIsDividedOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("assoc.tif"));
    WriteTiff(path, 64, 48, {PHOTOMETRIC_RGB, 8, 4, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA},
              [](int x, int, int s) { return s == 3 ? 128 : x < 32 ? 32 : 64; });
    TImageLoadOptions reduced;
    reduced.RequestedWidth = 16;
    reduced.RequestedHeight = 12;
    for (const TImageLoadOptions& options : {TImageLoadOptions{}, reduced}) {
        SCOPED_TRACE(options.RequestedWidth);
        const TBitmap32 bmp = Open(path, options);
        ASSERT_GT(bmp.Width(), 0);
        for (const auto& [x, grey] : {std::pair{0, 64}, std::pair{bmp.Width() - 1, 128}}) {
            const TRgba p = At(bmp, x, 0);
            EXPECT_NEAR(p.r, grey, 1);
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.r, p.b);
            EXPECT_EQ(p.a, 128);
            const int onWhite = (p.r * p.a + 255 * (255 - p.a) + 127) / 255;
            EXPECT_NEAR(onWhite, (grey * 128 + 255 * 127 + 127) / 255, 1) << "on white";
        }
    }
}

// Tiled 32-bit floats and 16-bit CMYK open as their striped and 8-bit kin
// do: the floats exactly, the CMYK within rounding (at least 40 dB, no
// channel off by more than one).
TEST(DecodedKinds, TiledFloatAndDeepCmykOpenAsTheirKin)
{
    QTemporaryDir dir;
    const int w = 37, h = 21;  // no whole number of 16 x 16 tiles
    const auto value = [](int x, int y, int s) { return (x * 11 + y * 7 + s * 60) % 256; };
    const QString striped = dir.filePath(QStringLiteral("striped.tif"));
    const QString tiled = dir.filePath(QStringLiteral("tiled.tif"));
    const TTiffLayout floats{PHOTOMETRIC_RGB, 32, 3, SAMPLEFORMAT_IEEEFP};
    TTiffLayout floatTiles = floats;
    floatTiles.tile = 16;
    WriteTiff(striped, w, h, floats, [&](int x, int y, int s) { return value(x, y, s) / 255.0; });
    WriteTiff(tiled, w, h, floatTiles, [&](int x, int y, int s) { return value(x, y, s) / 255.0; });
    const TBitmap32 fromTiles = Open(tiled);
    ASSERT_EQ(fromTiles.Width(), w);
    EXPECT_EQ(Psnr(Open(striped), fromTiles), INFINITY);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(fromTiles.Pixel(x, y), 0xFF000000u | uint32_t(value(x, y, 0) << 16) |
                                                 uint32_t(value(x, y, 1) << 8) | uint32_t(value(x, y, 2)))
                << x << "," << y;
    // A reduced copy (a thumbnail's) averages each 3 x 3 block of the tiles.
    TImageLoadOptions reduced;
    reduced.RequestedWidth = 12;
    reduced.RequestedHeight = 7;
    const TBitmap32 small = Open(tiled, reduced);
    ASSERT_EQ(small.Width(), 13);
    ASSERT_EQ(small.Height(), 7);
    for (int oy = 0; oy < 7; ++oy)
        for (int ox = 0; ox < 13; ++ox) {
            int sum[3] = {}, n = 0;
            for (int y = oy * 3; y < std::min(h, oy * 3 + 3); ++y)
                for (int x = ox * 3; x < std::min(w, ox * 3 + 3); ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += value(x, y, c);
            const TRgba p = At(small, ox, oy);
            ASSERT_EQ(p.r, (sum[0] + n / 2) / n) << ox << "," << oy;
            ASSERT_EQ(p.g, (sum[1] + n / 2) / n) << ox << "," << oy;
            ASSERT_EQ(p.b, (sum[2] + n / 2) / n) << ox << "," << oy;
        }
    {
        // A tile whose coded data is damaged (the first tile's follows the
        // header): refused as damaged, not shown half read.
        QFile f(tiled);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        bytes.replace(8, 24, QByteArray(24, char(0xFF)));
        const QString damaged = dir.filePath(QStringLiteral("damaged.tif"));
        Write(damaged, bytes);
        TBitmap32 none;
        QString error;
        EXPECT_FALSE(LoadImageFile32(damaged, none, nullptr, &error, {}));
        EXPECT_EQ(error, QStringLiteral("Файл TIFF повреждён."));
    }

    const QString cmyk8 = dir.filePath(QStringLiteral("cmyk8.tif"));
    const QString cmyk16 = dir.filePath(QStringLiteral("cmyk16.tif"));
    TTiffLayout deepTiles{PHOTOMETRIC_SEPARATED, 16, 4};
    deepTiles.tile = 16;
    WriteTiff(cmyk8, w, h, {PHOTOMETRIC_SEPARATED, 8, 4}, Ink);
    WriteTiff(cmyk16, w, h, deepTiles, [](int x, int y, int s) { return Ink(x, y, s) * 257; });
    const TBitmap32 eight = Open(cmyk8), sixteen = Open(cmyk16);
    ASSERT_EQ(sixteen.Width(), w);
    EXPECT_GE(Psnr(eight, sixteen), 40.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TRgba a = At(eight, x, y), b = At(sixteen, x, y);
            ASSERT_LE(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}), 1) << x << "," << y;
        }
}

// A CMYK PSD turns as the JPEG and TIFF readers turn CMYK: each colour is
// what its ink and the black leave of white.
TEST(DecodedKinds, CmykPsdOpens)
{
    QTemporaryDir dir;
    const int w = 29, h = 17;
    const QString psd = dir.filePath(QStringLiteral("cmyk.psd"));
    Write(psd, CmykPsd(w, h));
    const TBitmap32 bmp = Open(psd);
    ASSERT_EQ(bmp.Width(), w);
    ASSERT_EQ(bmp.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = 255 - Ink(x, y, 3);
            const TRgba p = At(bmp, x, y);
            const int want[3] = {((255 - Ink(x, y, 0)) * k + 127) / 255, ((255 - Ink(x, y, 1)) * k + 127) / 255,
                                 ((255 - Ink(x, y, 2)) * k + 127) / 255};
            ASSERT_EQ(p.r, want[0]) << x << "," << y;
            ASSERT_EQ(p.g, want[1]) << x << "," << y;
            ASSERT_EQ(p.b, want[2]) << x << "," << y;
        }
    const QString tif = dir.filePath(QStringLiteral("cmyk.tif"));
    WriteTiff(tif, w, h, {PHOTOMETRIC_SEPARATED, 8, 4}, Ink);
    EXPECT_GE(Psnr(Open(tif), bmp), 40.0) << "the same inks in a TIFF";
}

// L*a*b* (D50, as colour management takes it) comes out as the sRGB colour
// it was made from: greys in 8-bit samples, primaries in 16-bit ones (their
// published D50 values), signed and offset (ICC) coding alike.
TEST(DecodedKinds, LabTiffOpensAsItsSrgbColour)
{
    QTemporaryDir dir;
    struct Case {
        double L, a, b;
        int r, g, bl;
    };
    // Greys: L* of sRGB 128 is 53.585 (stored 137 of 255, L* 53.73);
    // of sRGB 64, 27.09 (69 of 255, 27.06).
    const Case greys[] = {{100, 0, 0, 255, 255, 255}, {0, 0, 0, 0, 0, 0}, {137 / 2.55, 0, 0, 128, 128, 128},
                          {69 / 2.55, 0, 0, 64, 64, 64}};
    const Case colours[] = {{54.29, 80.81, 69.89, 255, 0, 0},
                            {87.82, -79.29, 80.99, 0, 255, 0},
                            {29.57, 68.30, -112.03, 0, 0, 255},
                            {97.61, -15.75, 93.39, 255, 255, 0},
                            {100, 0, 0, 255, 255, 255}};
    for (const uint16_t photometric : {uint16_t(PHOTOMETRIC_CIELAB), uint16_t(PHOTOMETRIC_ICCLAB)}) {
        for (const int bits : {8, 16}) {
            SCOPED_TRACE(testing::Message() << (photometric == PHOTOMETRIC_CIELAB ? "CIELab " : "ICCLab ") << bits);
            const std::vector<Case> cases = bits == 8 ? std::vector<Case>(std::begin(greys), std::end(greys))
                                                      : std::vector<Case>(std::begin(colours), std::end(colours));
            const QString path = dir.filePath(QStringLiteral("lab%1-%2.tif").arg(photometric).arg(bits));
            const double full = bits == 8 ? 255 : 65535, unit = bits == 8 ? 1 : 256;
            WriteTiff(path, int(cases.size()), 1, {photometric, uint16_t(bits), 3}, [&](int x, int, int s) {
                const Case& c = cases[size_t(x)];
                if (s == 0)
                    return c.L * full / 100;
                const double v = (s == 1 ? c.a : c.b) * unit;
                if (photometric == PHOTOMETRIC_ICCLAB)
                    return v + 128 * unit;
                return v < 0 ? v + full + 1 : v;  // two's complement
            });
            const TBitmap32 bmp = Open(path);
            ASSERT_EQ(bmp.Width(), int(cases.size()));
            for (size_t i = 0; i < cases.size(); ++i) {
                const TRgba p = At(bmp, int(i), 0);
                EXPECT_NEAR(p.r, cases[i].r, 1) << i;
                EXPECT_NEAR(p.g, cases[i].g, 1) << i;
                EXPECT_NEAR(p.b, cases[i].bl, 1) << i;
            }
        }
    }
}

// 16-bit BMP channels are widened by bit replication: full stays full.
TEST(DecodedKinds, SixteenBitBmpScalesItsChannels)
{
    QTemporaryDir dir;
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    struct Case {
        const char* name;
        const uint32_t* masks;
        uint16_t pixel;
        int r, g, b;
    };
    const Case cases[] = {
        {"565 white", masks565, 0xFFFF, 255, 255, 255},
        {"565 red", masks565, 0xF800, 255, 0, 0},
        {"565 green", masks565, 0x07E0, 0, 255, 0},
        {"565 mid", masks565, (16 << 11) | (32 << 5) | 16, 132, 130, 132},
        {"565 lowest", masks565, (1 << 11) | (2 << 5) | 1, 8, 8, 8},
        {"555 white", nullptr, 0x7FFF, 255, 255, 255},
        {"555 blue", nullptr, 0x001F, 0, 0, 255},
    };
    std::vector<uint16_t> row;
    for (const Case& c : cases)
        row.push_back(c.pixel);
    for (const uint32_t* masks : {static_cast<const uint32_t*>(masks565), static_cast<const uint32_t*>(nullptr)}) {
        const QString path = dir.filePath(masks ? QStringLiteral("565.bmp") : QStringLiteral("555.bmp"));
        Write(path, Bmp16(row, masks));
        const TBitmap32 bmp = Open(path);
        ASSERT_EQ(bmp.Width(), int(row.size()));
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].masks != masks)
                continue;
            SCOPED_TRACE(cases[i].name);
            const TRgba p = At(bmp, int(i), 0);
            EXPECT_EQ(p.r, cases[i].r);
            EXPECT_EQ(p.g, cases[i].g);
            EXPECT_EQ(p.b, cases[i].b);
            EXPECT_EQ(p.a, 255);
        }
    }
}

// Named on the command line (as the desktop hands a file over), a ".pnm"
// opens, and a name the program cannot open (a camera kind it does not
// read, a cursor) is said not to be a picture rather than dropped.
TEST(DecodedKindsCommandLine, PnmOpensAndOtherNamesAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString pnm = dir.filePath(QStringLiteral("photo.pnm"));
    Write(pnm, QByteArray("P6\n3 2\n255\n") + QByteArray(18, char(200)));
    const QString tiffBytes = dir.filePath(QStringLiteral("made.tif"));
    WriteTiff(tiffBytes, 4, 4, {PHOTOMETRIC_RGB, 8, 3}, [](int, int, int) { return 90; });
    const QString kdc = dir.filePath(QStringLiteral("camera.kdc"));
    ASSERT_TRUE(QFile::copy(tiffBytes, kdc));
    const QString cur = dir.filePath(QStringLiteral("pointer.cur"));
    Write(cur, QByteArray("\0\0\2\0\1\0", 6) + QByteArray(40, '\0'));
    for (const QString& path : {pnm, kdc, cur}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const bool opens = path == pnm;
        qvtest::PrepareProgramRun();
        qvtest::ScriptedDialogs dialogs;
        if (!opens)
            dialogs.Message(IDOK);
        auto form = std::make_unique<TMainForm>(path);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return StartupFinished && (form->HasPicture() || !dialogs.Seen().empty()); },
                                    30000));
        if (opens) {
            EXPECT_EQ(form->CurrentFileName, QFileInfo(path).absoluteFilePath());
            EXPECT_EQ(form->ImgView->Bitmap().Width(), 3);
            EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
        } else {
            EXPECT_FALSE(form->HasPicture());
            EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
        }
        ImageModified = false;
        form.reset();
    }
}
