// Metafiles written record by record here, read back through the suite.
#include "ImageTestUtil.h"

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/MetafileIO.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <functional>
#include <vector>

using namespace imgtest;

namespace {

// Little-endian bytes.
struct TBytes {
    QByteArray b;
    TBytes& u16(int v)
    {
        const quint16 x = qToLittleEndian(quint16(v));
        b.append(reinterpret_cast<const char*>(&x), 2);
        return *this;
    }
    TBytes& u32(qint64 v)
    {
        const quint32 x = qToLittleEndian(quint32(v));
        b.append(reinterpret_cast<const char*>(&x), 4);
        return *this;
    }
    TBytes& f32(float v)
    {
        quint32 x;
        std::memcpy(&x, &v, 4);
        return u32(x);
    }
    TBytes& raw(const QByteArray& d)
    {
        b.append(d);
        return *this;
    }
};

constexpr quint32 kRed = 0x000000FF, kBlue = 0x00FF0000, kGreen = 0x0000FF00, kBlack = 0;   // COLORREF 00BBGGRR

// A 4 x 4 bitmap (BITMAPINFOHEADER and 24-bit rows) of one colour (0xRRGGBB).
QByteArray Dib(uint32_t rgb)
{
    TBytes d;
    d.u32(40).u32(4).u32(4).u16(1).u16(24).u32(0).u32(48).u32(3780).u32(3780).u32(0).u32(0);
    for (int i = 0; i < 16; ++i) {
        d.b.append(char(rgb & 0xFF));
        d.b.append(char((rgb >> 8) & 0xFF));
        d.b.append(char((rgb >> 16) & 0xFF));
    }
    return d.b;
}

// What each test draws, said once for both formats.
struct TDrawing {
    int width, height;   // pixels at 96 dpi
    std::function<void(struct TWriter&)> draw;
};

struct TWriter {
    virtual ~TWriter() = default;
    virtual void Brush(quint32 colorref) = 0;
    virtual void NoPen() = 0;
    virtual void Pen(quint32 colorref) = 0;
    virtual void Rectangle(int l, int t, int r, int b) = 0;
    virtual void Ellipse(int l, int t, int r, int b) = 0;
    virtual void Text(int x, int y, int pixelHeight, quint32 colorref, const QString& text) = 0;
    virtual void Bitmap(int l, int t, int w, int h, uint32_t rgb) = 0;
};

// EMF in MM_TEXT: logical units are pixels of a 96 dpi reference device.
struct TEmfWriter : TWriter {
    std::vector<QByteArray> records;
    int handles = 1;
    void Record(int type, const QByteArray& body)
    {
        TBytes r;
        r.u32(type).u32(8 + body.size()).raw(body);
        records.push_back(r.b);
    }
    int Select(int type, const QByteArray& body)
    {
        const int h = handles++;
        TBytes b;
        b.u32(h).raw(body);
        Record(type, b.b);
        Record(37, TBytes().u32(h).b);   // EMR_SELECTOBJECT
        return h;
    }
    void Brush(quint32 c) override { Select(39, TBytes().u32(0).u32(c).u32(0).b); }   // EMR_CREATEBRUSHINDIRECT
    void NoPen() override { Record(37, TBytes().u32(0x80000008).b); }                 // NULL_PEN
    void Pen(quint32 c) override { Select(38, TBytes().u32(0).u32(1).u32(0).u32(c).b); }   // EMR_CREATEPEN
    void Rectangle(int l, int t, int r, int b) override { Record(43, TBytes().u32(l).u32(t).u32(r).u32(b).b); }
    void Ellipse(int l, int t, int r, int b) override { Record(42, TBytes().u32(l).u32(t).u32(r).u32(b).b); }
    void Text(int x, int y, int px, quint32 c, const QString& text) override
    {
        TBytes font;   // LOGFONTW
        font.u32(-px).u32(0).u32(0).u32(0).u32(700).u32(0).u32(0);
        QByteArray face(64, '\0');
        const QString name = QStringLiteral("DejaVu Sans");
        std::memcpy(face.data(), name.utf16(), size_t(name.size()) * 2);
        font.raw(face);
        Select(82, font.b);                    // EMR_EXTCREATEFONTINDIRECTW
        Record(24, TBytes().u32(c).b);         // EMR_SETTEXTCOLOR
        Record(18, TBytes().u32(1).b);         // EMR_SETBKMODE transparent
        const int n = int(text.size());
        const int stringAt = 8 + 16 + 12 + 40;
        const int stringBytes = (n * 2 + 3) & ~3;
        TBytes b;
        b.u32(0).u32(0).u32(-1).u32(-1).u32(1).f32(1).f32(1);
        b.u32(x).u32(y).u32(n).u32(stringAt).u32(0).u32(0).u32(0).u32(-1).u32(-1).u32(stringAt + stringBytes);
        QByteArray s(stringBytes, '\0');
        std::memcpy(s.data(), text.utf16(), size_t(n) * 2);
        b.raw(s);
        for (int i = 0; i < n; ++i)
            b.u32(px * 7 / 10);
        Record(84, b.b);                       // EMR_EXTTEXTOUTW
    }
    void Bitmap(int l, int t, int w, int h, uint32_t rgb) override
    {
        const QByteArray dib = Dib(rgb);
        TBytes b;
        b.u32(l).u32(t).u32(l + w - 1).u32(t + h - 1);
        b.u32(l).u32(t).u32(0).u32(0).u32(4).u32(4);
        b.u32(80).u32(40).u32(120).u32(dib.size() - 40).u32(0).u32(0x00CC0020).u32(w).u32(h);
        b.raw(dib);
        Record(81, b.b);                       // EMR_STRETCHDIBITS
    }
    QByteArray File(int w, int h)
    {
        Record(14, TBytes().u32(0).u32(16).u32(20).b);   // EMR_EOF
        qint64 total = 88;
        for (const QByteArray& r : records)
            total += r.size();
        TBytes head;
        head.u32(1).u32(88);
        head.u32(0).u32(0).u32(w - 1).u32(h - 1);                                         // bounds, pixels
        head.u32(0).u32(0).u32(w * 2540 / 96).u32(h * 2540 / 96);                         // frame, 0.01 mm
        head.u32(0x464D4520).u32(0x10000).u32(total).u32(records.size() + 1).u16(handles).u16(0);
        head.u32(0).u32(0).u32(0).u32(960).u32(960).u32(254).u32(254);                    // 96 dpi device
        QByteArray out = head.b;
        for (const QByteArray& r : records)
            out += r;
        return out;
    }
};

// A placeable WMF at 96 units an inch whose window is its frame in pixels.
struct TWmfWriter : TWriter {
    std::vector<QByteArray> records;
    int objects = 0;
    void Record(int function, const QByteArray& params)
    {
        TBytes r;
        r.u32((6 + params.size()) / 2).u16(function).raw(params);
        records.push_back(r.b);
    }
    void CreateAndSelect(int function, const QByteArray& params)
    {
        Record(function, params);
        Record(0x012D, TBytes().u16(objects++).b);   // META_SELECTOBJECT
    }
    void Brush(quint32 c) override { CreateAndSelect(0x02FC, TBytes().u16(0).u32(c).u16(0).b); }
    void NoPen() override { CreateAndSelect(0x02FA, TBytes().u16(5).u16(0).u16(0).u32(0).b); }
    void Pen(quint32 c) override { CreateAndSelect(0x02FA, TBytes().u16(0).u16(1).u16(0).u32(c).b); }
    void Rectangle(int l, int t, int r, int b) override { Record(0x041B, TBytes().u16(b).u16(r).u16(t).u16(l).b); }
    void Ellipse(int l, int t, int r, int b) override { Record(0x0418, TBytes().u16(b).u16(r).u16(t).u16(l).b); }
    void Text(int x, int y, int px, quint32 c, const QString& text) override
    {
        TBytes font;   // LOGFONT with its face name
        font.u16(-px).u16(0).u16(0).u16(0).u16(700).u16(0).u16(0).u16(0).u16(0);
        font.raw(QByteArray("Helvetica").append(char(0)));
        if (font.b.size() % 2)
            font.b.append('\0');
        CreateAndSelect(0x02FB, font.b);
        Record(0x0209, TBytes().u32(c).b);        // META_SETTEXTCOLOR
        Record(0x0102, TBytes().u16(1).b);        // META_SETBKMODE transparent
        Record(0x012E, TBytes().u16(0x18).b);     // META_SETTEXTALIGN top-left... baseline
        QByteArray s = text.toLatin1();
        const int n = int(s.size());
        if (s.size() % 2)
            s.append('\0');
        Record(0x0521, TBytes().u16(n).raw(s).u16(y).u16(x).b);   // META_TEXTOUT
    }
    void Bitmap(int l, int t, int w, int h, uint32_t rgb) override
    {
        TBytes b;
        b.u32(0x00CC0020).u16(0).u16(4).u16(4).u16(0).u16(0).u16(h).u16(w).u16(t).u16(l).raw(Dib(rgb));
        Record(0x0F43, b.b);                      // META_STRETCHDIB
    }
    QByteArray File(int w, int h)
    {
        TBytes body;
        body.u32(5).u16(0x020B).u16(0).u16(0);    // META_SETWINDOWORG
        body.u32(5).u16(0x020C).u16(h).u16(w);    // META_SETWINDOWEXT
        for (const QByteArray& r : records)
            body.raw(r);
        body.u32(3).u16(0);                        // META_EOF
        TBytes placeable;
        placeable.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(w).u16(h).u16(96).u32(0);
        quint16 sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= qFromLittleEndian<quint16>(placeable.b.constData() + 2 * i);
        placeable.u16(sum);
        TBytes header;
        int maxRecord = 5;
        for (const QByteArray& r : records)
            maxRecord = std::max<int>(maxRecord, int(r.size() / 2));
        header.u16(1).u16(9).u16(0x0300).u32((18 + body.b.size()) / 2).u16(objects).u32(maxRecord).u16(0);
        return placeable.b + header.b + body.b;
    }
};

QByteArray Emf(const TDrawing& d)
{
    TEmfWriter w;
    d.draw(w);
    return w.File(d.width, d.height);
}

QByteArray Wmf(const TDrawing& d)
{
    TWmfWriter w;
    d.draw(w);
    return w.File(d.width, d.height);
}

class MetafileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

struct TFormat {
    const char* ext;
    QByteArray (*make)(const TDrawing&);
};
const TFormat kFormats[] = {{"emf", Emf}, {"wmf", Wmf}};

// A red rectangle and a blue ellipse apart on a 192 x 96 ground.
const TDrawing kShapes{192, 96, [](TWriter& w) {
                           w.NoPen();
                           w.Brush(kRed);
                           w.Rectangle(16, 16, 80, 80);
                           // Outlined in its own colour: the WMF library's raster
                           // device fills an ellipse only inside an outline.
                           w.Pen(kBlue);
                           w.Brush(kBlue);
                           w.Ellipse(104, 16, 176, 80);
                       }};

bool Near(uint32_t a, uint32_t b, int tolerance = 24)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace

// The shapes come at the frame's size with their colours, and the ground,
// the gap between them and the corners the ellipse leaves are transparent.
TEST_F(MetafileTest, ShapesOnATransparentGround)
{
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString path = Write(QStringLiteral("shapes.") + f.ext, f.make(kShapes));
        TIEBitmap pic;
        TImageIOParams params;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, pic, &params, &error)) << error.toStdString();
        EXPECT_EQ(params.FileType, TImageFileFormat::Metafile);
        // The WMF library sizes the picture by what is drawn in it; the EMF
        // by its frame.
        if (f.make == Emf) {
            EXPECT_EQ(pic.Width(), 192);
            EXPECT_EQ(pic.Height(), 96);
        }
        ASSERT_TRUE(pic.HasAlphaChannel());
        // Points in the drawing's own pixels, mapped to the picture.
        const auto px = [&](int x, int y) {
            if (f.make == Emf)
                return std::pair(x, y);
            // The drawn part (16..176 x 16..80) fills the WMF picture.
            return std::pair(int((x - 16) * pic.Width() / 160.0), int((y - 16) * pic.Height() / 64.0));
        };
        const auto [rx, ry] = px(48, 48);
        const auto [ex, ey] = px(140, 48);
        const auto [gx, gy] = px(92, 48);
        const auto [cx, cy] = px(108, 20);
        EXPECT_EQ(pic.Alpha(rx, ry), 255);
        EXPECT_TRUE(Near(pic.Pixel(rx, ry), 0xFF0000)) << std::hex << pic.Pixel(rx, ry);
        EXPECT_EQ(pic.Alpha(ex, ey), 255);
        EXPECT_TRUE(Near(pic.Pixel(ex, ey), 0x0000FF)) << std::hex << pic.Pixel(ex, ey);
        EXPECT_EQ(pic.Alpha(gx, gy), 0);
        EXPECT_EQ(pic.Alpha(cx, cy), 0);
        if (f.make == Emf) {
            EXPECT_EQ(pic.Alpha(4, 4), 0);
            EXPECT_EQ(pic.Alpha(188, 92), 0);
        }
    }
}

// Asked at W x H, a metafile comes W wide when W > H, else H high, in its
// proportions; with no size asked, at its natural size. The same through
// the conversion the clip-art and layers load with.
TEST_F(MetafileTest, RequestedSizeKeepsTheProportions)
{
    const struct {
        int w, h, expectW, expectH;
    } cases[] = {{300, 200, 300, 150}, {100, 200, 400, 200}, {50, 50, 100, 50}, {-1, -1, 192, 96}};
    const QString path = Write(QStringLiteral("shapes.emf"), Emf(kShapes));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TBitmap32 bmp;
        QString error;
        LoadPictureToBitmap32(&bmp, path, c.w, c.h, false, true, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(bmp.Width(), c.expectW);
        EXPECT_EQ(bmp.Height(), c.expectH);
        // Transparent outside the shapes, opaque red inside the rectangle.
        EXPECT_EQ(bmp.Pixel(1, 1) >> 24, 0u);
        const TColor32 inside = bmp.Pixel(c.expectW * 48 / 192, c.expectH / 2);
        EXPECT_EQ(inside >> 24, 0xFFu);
        EXPECT_TRUE(Near(inside & 0xFFFFFF, 0xFF0000));
    }
    // The WMF follows the same rule.
    const QString wmf = Write(QStringLiteral("shapes.wmf"), Wmf(kShapes));
    TIEBitmap natural, asked;
    TImageLoadOptions options;
    ASSERT_TRUE(LoadImageFile(wmf, natural, nullptr, nullptr));
    options.RequestedWidth = 300;
    options.RequestedHeight = 200;
    ASSERT_TRUE(LoadImageFile(wmf, asked, nullptr, nullptr, options));
    EXPECT_EQ(asked.Width(), 300);
    EXPECT_NEAR(asked.Height(), 300.0 * natural.Height() / natural.Width(), 1.0);
}

// A line of text and a bitmap record are drawn in their colours.
TEST_F(MetafileTest, TextAndBitmapRecordsAreDrawn)
{
    const TDrawing text{256, 64, [](TWriter& w) { w.Text(8, 8, 40, kBlack, QStringLiteral("Hello")); }};
    const TDrawing bitmap{128, 128, [](TWriter& w) { w.Bitmap(32, 32, 64, 64, 0x00C000); }};
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("text.") + f.ext, f.make(text)), pic, nullptr, &error))
            << error.toStdString();
        int ink = 0, clear = 0;
        for (int y = 0; y < pic.Height(); ++y)
            for (int x = 0; x < pic.Width(); ++x) {
                if (pic.Alpha(x, y) == 0)
                    ++clear;
                else if (pic.Alpha(x, y) > 128 && Near(pic.Pixel(x, y), 0x000000, 60))
                    ++ink;
            }
        EXPECT_GT(ink, 100) << "dark opaque pixels of the letters";
        EXPECT_GT(clear, pic.Width() * pic.Height() / 4) << "ground between and around the letters";

        ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("bitmap.") + f.ext, f.make(bitmap)), pic, nullptr, &error))
            << error.toStdString();
        const int cx = pic.Width() / 2, cy = pic.Height() / 2;
        EXPECT_EQ(pic.Alpha(cx, cy), 255);
        EXPECT_TRUE(Near(pic.Pixel(cx, cy), 0x00C000)) << std::hex << pic.Pixel(cx, cy);
        if (f.make == Emf) {
            EXPECT_EQ(pic.Alpha(8, 8), 0);
            EXPECT_EQ(pic.Alpha(120, 120), 0);
        }
    }
}

// The first bytes decide: a metafile under another name opens as one, with
// or without the placeable header.
TEST_F(MetafileTest, RecognisedByItsFirstBytes)
{
    const QByteArray wmf = Wmf(kShapes);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"renamed.jpg", Emf(kShapes)}, {"renamed.png", wmf}, {"plain.wmf", wmf.mid(22)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(ImageFormatOfFile(path), TImageFileFormat::Metafile);
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(path, pic, nullptr, &error)) << error.toStdString();
        EXPECT_GT(pic.Width(), 0);
        EXPECT_TRUE(pic.HasTransparency());
    }
}

// A frame of 100000 x 100000 pixels is refused before anything is drawn, as
// oversized pictures are; so is a 40-byte WMF declaring a huge frame; cut and
// damaged files are refused with the damaged-file message.
TEST_F(MetafileTest, HostileFilesAreRefused)
{
    TEmfWriter huge;
    QByteArray hugeEmf = huge.File(100000, 100000);
    TBytes tiny;   // placeable header of 32767 inches a side, then the WMF header
    tiny.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(32767).u16(32767).u16(1).u32(0).u16(0);
    tiny.u16(1).u16(9).u16(0x0300).u32(9).u16(0).u32(3).u16(0);
    ASSERT_EQ(tiny.b.size(), 40);
    const QByteArray shapes = Emf(kShapes);
    QByteArray badRecord = shapes;
    qToLittleEndian<quint32>(0x7FFFFFF0u, badRecord.data() + 88 + 4);   // first record's size
    // No description length, and its place past the header: the library
    // would read up to a zero it never finds.
    QByteArray openDescription = shapes;
    qToLittleEndian<quint32>(0u, openDescription.data() + 60);
    qToLittleEndian<quint32>(quint32(shapes.size()), openDescription.data() + 64);
    const struct {
        const char* name;
        QByteArray bytes;
        QString expect;
    } cases[] = {
        {"huge.emf", hugeEmf, QStringLiteral("Изображение слишком велико")},
        {"tiny.wmf", tiny.b, QStringLiteral("Изображение слишком велико")},
        {"cut.emf", shapes.left(60), DamagedImageMessage()},
        {"header-only.wmf", Wmf(kShapes).left(40), QString()},
        {"bad-record.emf", badRecord, QString()},
        {"open-description.emf", openDescription, DamagedImageMessage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap pic;
        QString error;
        EXPECT_FALSE(LoadImageFile(Write(QString::fromLatin1(c.name), c.bytes), pic, nullptr, &error));
        EXPECT_TRUE(pic.Empty());
        EXPECT_FALSE(error.isEmpty());
        if (!c.expect.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.expect)) << error.toStdString();
        }
    }
}

namespace {

// Threads of this process (/proc/self/status).
int ThreadCount()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// A BITMAPINFOHEADER of 40 bytes with the given fields.
QByteArray DibHeader(qint64 headerSize, qint64 w, qint64 h, int bitCount, int compression = 0, qint64 colors = 0)
{
    TBytes d;
    d.u32(headerSize).u32(w).u32(h).u16(1).u16(bitCount).u32(compression).u32(0).u32(3780).u32(3780).u32(colors).u32(0);
    return d.b;
}

// A 64 x 64 WMF with one record of that function and parameters.
QByteArray WmfWithRecord(int function, const QByteArray& params)
{
    TWmfWriter w;
    w.Record(function, params);
    return w.File(64, 64);
}

// The parameters of the bitmap records ahead of their bitmap.
QByteArray StretchDib(const QByteArray& dib)
{
    return TBytes().u32(0x00CC0020).u16(0).u16(4).u16(4).u16(0).u16(0).u16(32).u16(32).u16(0).u16(0).raw(dib).b;
}
QByteArray DibStretchBlt(const QByteArray& dib)
{
    return TBytes().u32(0x00CC0020).u16(4).u16(4).u16(0).u16(0).u16(32).u16(32).u16(0).u16(0).raw(dib).b;
}
QByteArray SetDibToDev(const QByteArray& dib)
{
    return TBytes().u16(0).u16(4).u16(0).u16(0).u16(0).u16(4).u16(4).u16(0).u16(0).raw(dib).b;
}

}  // namespace

// Bitmap records whose bitmap lies about itself (a header size the WMF
// library would skip forever, a header, palette or rows past the record's
// end, a depth or packing it cannot unpack, an unpacked size of gigabytes)
// are refused as damaged at once: well inside the time bound, and with no
// render left running behind.
TEST_F(MetafileTest, LyingBitmapRecordsAreRefusedAtOnce)
{
    const QByteArray rows(48, '\x40');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"header-size-zero.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(0, 4, 4, 24) + rows))},
        {"header-size-13.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(13, 4, 4, 24) + rows))},
        {"header-past-record.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(0x10000, 4, 4, 24) + rows))},
        {"header-cut-by-record.wmf", WmfWithRecord(0x0B41, DibStretchBlt(QByteArray(2, '\0')))},
        {"palette-past-record.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(40, 4, 4, 24, 0, 0x40000000) + rows))},
        {"rows-past-record.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(40, 4000, 4000, 24) + rows))},
        {"unknown-depth.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(40, 4, 4, 7) + rows))},
        {"runs-on-24-bit.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(40, 4, 4, 24, 1) + rows))},
        {"runs-of-gigabytes.wmf", WmfWithRecord(0x0F43, StretchDib(DibHeader(40, 65535, 65535, 8, 1) + rows))},
        {"brush-header-size-zero.wmf", WmfWithRecord(0x0142, TBytes().u16(5).u16(0).raw(DibHeader(0, 4, 4, 24)).raw(rows).b)},
        {"to-device-header-size-zero.wmf", WmfWithRecord(0x0D33, SetDibToDev(DibHeader(0, 4, 4, 24) + rows))},
    };
    const int threadsBefore = ThreadCount();
    ASSERT_GT(threadsBefore, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name), c.bytes);
        TIEBitmap pic;
        QString error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(LoadImageFile(path, pic, nullptr, &error));
        EXPECT_LT(clock.elapsed(), imageio::kMetafileRenderMillis / 2);
        EXPECT_EQ(error, DamagedImageMessage());
        EXPECT_TRUE(pic.Empty());
        // The render's thread ends once it has answered.
        QDeadlineTimer deadline(5000);
        while (ThreadCount() > threadsBefore && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        EXPECT_LE(ThreadCount(), threadsBefore);
    }
    // The same records with a sound bitmap are drawn.
    const QByteArray green = Dib(0x00C000);
    for (const QByteArray& sound : {WmfWithRecord(0x0F43, StretchDib(green)), WmfWithRecord(0x0B41, DibStretchBlt(green))}) {
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("sound.wmf"), sound), pic, nullptr, &error)) << error.toStdString();
        EXPECT_TRUE(Near(pic.Pixel(pic.Width() / 2, pic.Height() / 2), 0x00C000)) << std::hex << pic.Pixel(pic.Width() / 2, pic.Height() / 2);
    }
}
