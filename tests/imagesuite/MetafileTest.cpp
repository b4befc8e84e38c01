// Metafiles written record by record here, read back through the suite.
#include "ImageTestUtil.h"

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/MetafileIO.h"
#include "platform/rawproc/MetafileProcess.h"
#include "platform/rawproc/RawProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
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
    // The clip: the rectangle taken from it (intersect) or out of it (exclude).
    virtual void ClipRect(int l, int t, int r, int b, bool exclude) = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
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
    void ClipRect(int l, int t, int r, int b, bool exclude) override
    {
        Record(exclude ? 29 : 30, TBytes().u32(l).u32(t).u32(r).u32(b).b);   // EMR_EXCLUDE/INTERSECTCLIPRECT
    }
    void SaveState() override { Record(33, {}); }                           // EMR_SAVEDC
    void RestoreState() override { Record(34, TBytes().u32(-1).b); }        // EMR_RESTOREDC
    // A polygon path made the clip (EMR_SELECTCLIPPATH with a region mode).
    void ClipPath(const std::vector<QPoint>& points, int mode)
    {
        Record(59, {});                                                      // EMR_BEGINPATH
        Record(27, TBytes().u32(points[0].x()).u32(points[0].y()).b);       // EMR_MOVETOEX
        for (size_t i = 1; i < points.size(); ++i)
            Record(54, TBytes().u32(points[i].x()).u32(points[i].y()).b);   // EMR_LINETO
        Record(61, {});                                                      // EMR_CLOSEFIGURE
        Record(60, {});                                                      // EMR_ENDPATH
        Record(67, TBytes().u32(mode).b);                                    // EMR_SELECTCLIPPATH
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
    void ClipRect(int l, int t, int r, int b, bool exclude) override
    {
        Record(exclude ? 0x0415 : 0x0416, TBytes().u16(b).u16(r).u16(t).u16(l).b);
    }
    void SaveState() override { Record(0x001E, {}); }                       // META_SAVEDC
    void RestoreState() override { Record(0x0127, TBytes().u16(-1).b); }    // META_RESTOREDC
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
        // Both come at their frame, the ground around the shapes included.
        EXPECT_EQ(pic.Width(), 192);
        EXPECT_EQ(pic.Height(), 96);
        ASSERT_TRUE(pic.HasAlphaChannel());
        EXPECT_EQ(pic.Alpha(48, 48), 255);
        EXPECT_TRUE(Near(pic.Pixel(48, 48), 0xFF0000)) << std::hex << pic.Pixel(48, 48);
        EXPECT_EQ(pic.Alpha(140, 48), 255);
        EXPECT_TRUE(Near(pic.Pixel(140, 48), 0x0000FF)) << std::hex << pic.Pixel(140, 48);
        EXPECT_EQ(pic.Alpha(92, 48), 0);
        EXPECT_EQ(pic.Alpha(108, 20), 0);
        EXPECT_EQ(pic.Alpha(4, 4), 0);
        EXPECT_EQ(pic.Alpha(188, 92), 0);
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
    TIEBitmap asked;
    TImageLoadOptions options;
    options.RequestedWidth = 300;
    options.RequestedHeight = 200;
    ASSERT_TRUE(LoadImageFile(wmf, asked, nullptr, nullptr, options));
    EXPECT_EQ(asked.Width(), 300);
    EXPECT_EQ(asked.Height(), 150);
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

// The largest amount of this process's memory in use at once since the last
// ResetPeakMemory, in megabytes (/proc/self/status).
qint64 PeakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() >> 10;
    return -1;
}

bool ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}


// Saved drawing states nested that deep, with nothing drawn.
QByteArray NestedStates(TWriter&& w, int depth)
{
    for (int i = 0; i < depth; ++i)
        w.SaveState();
    if (auto* emf = dynamic_cast<TEmfWriter*>(&w))
        return emf->File(64, 64);
    return static_cast<TWmfWriter&>(w).File(64, 64);
}

// A frame of 100000 x 100000 pixels is refused before anything is drawn, as
// oversized pictures are; so is a 40-byte WMF declaring a huge frame, and so
// are frames within the side limit of every picture but larger in area than
// a drawing may be rendered (a header-only EMF of 20000 x 10000); saved states
// nested past any drawing's need are refused as too complex; cut and
// damaged files are refused with the damaged-file message. None of them
// takes memory on the scale of what it declares.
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
        {"frame-20000x10000.emf", TEmfWriter().File(20000, 10000), QStringLiteral("Изображение слишком велико (20000 x 10000)")},
        {"frame-7000x6000.emf", TEmfWriter().File(7000, 6000), QStringLiteral("Изображение слишком велико (7000 x 6000)")},
        {"frame-20000x10000.wmf", TWmfWriter().File(20000, 10000), QStringLiteral("Изображение слишком велико (20000 x 10000)")},
        {"frame-6500x6500.wmf", TWmfWriter().File(6500, 6500), QStringLiteral("Изображение слишком велико (6500 x 6500)")},
        {"nested-states.emf", NestedStates(TEmfWriter(), 20001), imageio::MetafileTooComplexMessage()},
        {"nested-states.wmf", NestedStates(TWmfWriter(), 20001), imageio::MetafileTooComplexMessage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name), c.bytes);
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(ResetPeakMemory());
        const qint64 before = PeakMemoryMb();
        EXPECT_FALSE(LoadImageFile(path, pic, nullptr, &error));
        EXPECT_LT(PeakMemoryMb() - before, 64);
        EXPECT_TRUE(pic.Empty());
        EXPECT_FALSE(error.isEmpty());
        if (!c.expect.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.expect)) << error.toStdString();
        }
    }
}

// The clip of every kind a drawing program writes is obeyed: a 300 x 300
// square clipped to the 100 x 100 one in its middle paints that much, a
// square taken out of the clip is left clear, a restored state brings the
// earlier clip back, and (EMF) a path made the clip cuts its shape out.
TEST_F(MetafileTest, DrawingsAreClipped)
{
    // The brush is chosen ahead of any saved state: restoring one brings
    // back the brush it had.
    const auto square = [](TWriter& w) { w.Rectangle(0, 0, 300, 300); };
    const auto corner = [](TWriter& w) { w.Rectangle(0, 250, 50, 300); };   // 2,500 px
    const struct {
        const char* name;
        std::function<void(TWriter&)> draw;
        int painted;
        QPoint inside, outside;
        bool emfOnly = false;
    } cases[] = {
        {"intersect", [&](TWriter& w) { w.ClipRect(100, 100, 200, 200, false); square(w); }, 10000, {150, 150}, {50, 50}},
        {"exclude", [&](TWriter& w) { w.ClipRect(100, 100, 200, 200, true); square(w); }, 80000, {50, 50}, {150, 150}},
        {"restored", [&](TWriter& w) {
             w.SaveState();
             w.ClipRect(100, 100, 200, 200, false);
             square(w);
             w.RestoreState();
             corner(w);
         }, 12500, {25, 275}, {50, 50}},
        {"path", [&](TWriter& w) {
             w.SaveState();
             static_cast<TEmfWriter&>(w).ClipPath({{150, 50}, {250, 150}, {150, 250}, {50, 150}}, 5);   // RGN_COPY
             square(w);
             w.RestoreState();
             corner(w);
         }, 22500, {150, 150}, {60, 60}, true},
        {"path and rectangle", [&](TWriter& w) {
             static_cast<TEmfWriter&>(w).ClipPath({{150, 50}, {250, 150}, {150, 250}, {50, 150}}, 5);
             w.ClipRect(150, 0, 300, 300, false);   // the diamond's right half
             square(w);
         }, 10000, {200, 150}, {100, 150}, true},
    };
    for (const auto& c : cases) {
        for (const TFormat& f : kFormats) {
            if (c.emfOnly && f.make != Emf)
                continue;
            SCOPED_TRACE(testing::Message() << c.name << "." << f.ext);
            TIEBitmap pic;
            QString error;
            const TDrawing drawing{300, 300, [&](TWriter& w) {
                                       w.NoPen();
                                       w.Brush(kRed);
                                       c.draw(w);
                                   }};
            ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("clip.") + f.ext, f.make(drawing)), pic, nullptr, &error))
                << error.toStdString();
            int painted = 0;
            for (int y = 0; y < pic.Height(); ++y)
                for (int x = 0; x < pic.Width(); ++x)
                    painted += pic.Alpha(x, y) > 127;
            EXPECT_NEAR(painted, c.painted, c.painted / 40 + 250);
            EXPECT_EQ(pic.Alpha(c.inside.x(), c.inside.y()), 255);
            EXPECT_TRUE(Near(pic.Pixel(c.inside.x(), c.inside.y()), 0xFF0000));
            EXPECT_EQ(pic.Alpha(c.outside.x(), c.outside.y()), 0);
        }
    }
}

// Drawings a drawing program exported: its clipped groups come clipped (a
// red square cut to the 100 x 100 in its middle, a blue square cut to a
// disc of radius 40 at 240, 60), and a WMF comes at the size of its page
// (640 x 480) as the EMF does, the shapes where the page has them.
TEST_F(MetafileTest, ExportedDrawingsComeClippedAndAtTheirPage)
{
    TIEBitmap clip;
    QString error;
    ASSERT_TRUE(LoadImageFile(QStringLiteral(QV_METAFILE_SEEDS "/emf_read/inkscape_clip.emf"), clip, nullptr, &error))
        << error.toStdString();
    int red = 0, blue = 0;
    for (int y = 0; y < clip.Height(); ++y)
        for (int x = 0; x < clip.Width(); ++x) {
            if (clip.Alpha(x, y) < 128)
                continue;
            red += Near(clip.Pixel(x, y), 0xD02020, 40);
            blue += Near(clip.Pixel(x, y), 0x2040D0, 40);
        }
    EXPECT_NEAR(red, 10000, 500);
    EXPECT_NEAR(blue, 5027, 300);
    const double scale = clip.Width() / 300.0;
    for (const QPoint clear : {QPoint(50, 50), QPoint(250, 250), QPoint(190, 10), QPoint(290, 110)})
        EXPECT_EQ(clip.Alpha(int(clear.x() * scale), int(clear.y() * scale)), 0) << clear.x() << "," << clear.y();

    for (const char* ext : {"wmf", "emf"}) {
        SCOPED_TRACE(ext);
        TIEBitmap page;
        ASSERT_TRUE(LoadImageFile(QStringLiteral(QV_METAFILE_SEEDS "/%1_read/inkscape_frame.%1").arg(QLatin1String(ext)),
                                  page, nullptr, &error))
            << error.toStdString();
        EXPECT_NEAR(page.Width(), 640, 3);
        EXPECT_EQ(page.Height(), 480);
        EXPECT_TRUE(Near(page.Pixel(200, 140), 0x20A040)) << std::hex << page.Pixel(200, 140);
        EXPECT_TRUE(Near(page.Pixel(470, 350), 0xFF8800)) << std::hex << page.Pixel(470, 350);
        for (const QPoint clear : {QPoint(50, 50), QPoint(350, 250), QPoint(600, 450), QPoint(90, 70)})
            EXPECT_EQ(page.Alpha(clear.x(), clear.y()), 0) << clear.x() << "," << clear.y();
    }
}

// An ordinary drawing of thousands of shapes, each with a brush of its own,
// on a 2003 x 1500 page opens in both formats.
TEST_F(MetafileTest, ThousandsOfShapesOpen)
{
    const TDrawing many{2003, 1500, [](TWriter& w) {
                            w.NoPen();
                            for (int i = 0; i < 4000; ++i) {
                                w.Brush(quint32(i * 2654435761u) & 0xFFFFFF);
                                const int x = (i * 37) % 1900, y = (i * 53) % 1400;
                                w.Rectangle(x, y, x + 100, y + 80);
                            }
                        }};
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("many.") + f.ext, f.make(many)), pic, nullptr, &error))
            << error.toStdString();
        EXPECT_EQ(pic.Width(), 2003);
        EXPECT_EQ(pic.Height(), 1500);
        EXPECT_EQ(pic.Alpha(50, 40), 255);   // inside the first shape
        EXPECT_EQ(pic.Alpha(1990, 1490), 0);
    }
}

// A drawing that asks for more painting than any drawing needs (twenty
// thousand ellipses over a 6000 x 6000 page) is refused as too complex, and
// its render stops by itself: no thread or process is left drawing behind.
TEST_F(MetafileTest, DrawingTooComplexToFinishIsRefusedAndStops)
{
    const TDrawing heavy{6000, 6000, [](TWriter& w) {
                             w.Pen(kBlue);
                             w.Brush(kBlue);
                             for (int i = 0; i < 20000; ++i)
                                 w.Ellipse(0, 0, 6000, 6000);
                         }};
    const int threadsBefore = ThreadCount();
    for (const TFormat& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TIEBitmap pic;
        QString error;
        EXPECT_FALSE(LoadImageFile(Write(QStringLiteral("heavy.") + f.ext, f.make(heavy)), pic, nullptr, &error));
        EXPECT_EQ(error, imageio::MetafileTooComplexMessage());
        EXPECT_TRUE(pic.Empty());
        EXPECT_LE(ThreadCount(), threadsBefore);
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
}

namespace {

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
// are refused as damaged, with no render left running behind.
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
        EXPECT_FALSE(LoadImageFile(path, pic, nullptr, &error));
        EXPECT_EQ(error, DamagedImageMessage());
        EXPECT_TRUE(pic.Empty());
        EXPECT_LE(ThreadCount(), threadsBefore);
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
    // The same records with a sound bitmap are drawn.
    const QByteArray green = Dib(0x00C000);
    for (const QByteArray& sound : {WmfWithRecord(0x0F43, StretchDib(green)), WmfWithRecord(0x0B41, DibStretchBlt(green))}) {
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("sound.wmf"), sound), pic, nullptr, &error)) << error.toStdString();
        // The bitmap covers the top-left quarter of the 64 x 64 frame.
        EXPECT_TRUE(Near(pic.Pixel(16, 16), 0x00C000)) << std::hex << pic.Pixel(16, 16);
    }
}

namespace {

// A drawing of `records` records in all (headers and end included): a red
// square, then colour changes that draw nothing.
QByteArray ManyRecords(bool emf, int records)
{
    if (emf) {
        TEmfWriter w;
        w.NoPen();
        w.Brush(kRed);
        w.Rectangle(8, 8, 56, 56);
        // Header, end and the five records above.
        for (int i = int(w.records.size()) + 2; i < records; ++i)
            w.Record(24, TBytes().u32(kBlue).b);   // EMR_SETTEXTCOLOR
        return w.File(64, 64);
    }
    TWmfWriter w;
    w.NoPen();
    w.Brush(kRed);
    w.Rectangle(8, 8, 56, 56);
    // The window's origin and extent, the end, and the five records above.
    for (int i = int(w.records.size()) + 3; i < records; ++i)
        w.Record(0x0209, TBytes().u32(kBlue).b);   // META_SETTEXTCOLOR
    return w.File(64, 64);
}

// The WMF of kShapes with the size word of its rectangle record set to 0:
// the WMF library would play that record for ever.
QByteArray LoopingWmf()
{
    QByteArray bytes = Wmf(kShapes);
    // Placeable header, file header, window origin and extent, then the
    // pen, the brush and their selections.
    qsizetype pos = 22 + 18;
    for (int i = 0; i < 6; ++i)
        pos += qsizetype(qFromLittleEndian<quint32>(bytes.constData() + pos)) * 2;
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + pos + 4), 0x041B);   // META_RECTANGLE
    qToLittleEndian<quint32>(0, bytes.data() + pos);
    return bytes;
}

struct TAnswer {
    bool opened = false;
    QString error;
    TIEBitmap picture;
};

TAnswer Open(const QString& path)
{
    TAnswer a;
    a.opened = LoadImageFile(path, a.picture, nullptr, &a.error);
    return a;
}

}  // namespace

// A file is refused for what it holds: a record whose size is 0 (on which
// the WMF library loops) as damaged, more records than any drawing needs as
// too complex, while a drawing just inside that bound opens. No process or
// thread is left behind, and a third looping file is refused the same way
// as the first.
TEST_F(MetafileTest, RecordListsAreJudgedByWhatTheyHold)
{
    const int threadsBefore = ThreadCount();
    const QString tooComplex = imageio::MetafileTooComplexMessage();
    const struct {
        const char* name;
        QByteArray bytes;
        QString error;   // empty: opens
    } cases[] = {
        {"loop-1.wmf", LoopingWmf(), DamagedImageMessage()},
        {"loop-2.wmf", LoopingWmf(), DamagedImageMessage()},
        {"loop-3.wmf", LoopingWmf(), DamagedImageMessage()},
        {"records-499990.wmf", ManyRecords(false, 499990), QString()},
        {"records-500010.wmf", ManyRecords(false, 500010), tooComplex},
        {"records-499990.emf", ManyRecords(true, 499990), QString()},
        {"records-500010.emf", ManyRecords(true, 500010), tooComplex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TAnswer a = Open(Write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(a.opened, c.error.isEmpty());
        EXPECT_EQ(a.error, c.error.isEmpty() ? QString() : c.error);
        if (a.opened) {
            EXPECT_EQ(a.picture.Width(), 64);
            EXPECT_TRUE(Near(a.picture.Pixel(32, 32), 0xFF0000)) << std::hex << a.picture.Pixel(32, 32);
            EXPECT_EQ(a.picture.Alpha(2, 2), 0);
        }
        EXPECT_LE(ThreadCount(), threadsBefore);
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
}

// A drawing whose window origin or extent record lost its function word (a
// record of function 0 that is not the end record, which the WMF library
// plays past) is refused as damaged by the record walks, as the seed it
// came from is for its broken bitmap: the walks see every record the
// library plays, and the process does not run into its processor-time
// bound on the bitmap, as it did after a minute of drawing.
TEST_F(MetafileTest, ARecordWithoutFunctionIsRefusedBeforeThePlay)
{
    metafilewire::TMetafileRequest request;
    request.limits.cpuSeconds = 5;
    const struct {
        const char* seed;
        int expect;
    } cases[] = {
        {"window_origin_without_function.wmf", metafilewire::refusedDamaged},
        {"window_extent_without_function.wmf", metafilewire::refusedDamaged},
        {"bitmap_header_size_zero.wmf", metafilewire::refusedDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        QFile f(QStringLiteral(QV_METAFILE_SEEDS "/wmf_read/") + QLatin1String(c.seed));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TMetafileAnswer answer;
        EXPECT_EQ(TMetafileProcess().Render(metafilewire::cmdWmfRender, f.readAll(), request,
                                            [](const metafilewire::TMetafilePicture&) { return true; }, answer),
                  c.expect);
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
}

// The same drawings get the same answers when the machine is busy: the
// decoder process run at the lowest priority beside three threads that keep
// the processor busy gives what it gives on an idle machine, for drawings
// just inside and just past the bounds.
TEST_F(MetafileTest, DrawingsGetTheSameAnswerOnABusyMachine)
{
    const auto pages = [](int count) {
        return TDrawing{1000, 1000, [count](TWriter& w) {
                            w.NoPen();
                            w.Brush(kBlue);
                            for (int i = 0; i < count; ++i)
                                w.Rectangle(0, 0, 1000, 1000);
                        }};
    };
    // 450 and 600 times a page of 1 MP: just inside and past the painting
    // a drawing may ask for.
    const TDrawing heavy = pages(600);
    const TDrawing nearBound = pages(450);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"records-499990.wmf", ManyRecords(false, 499990)},
        {"records-500010.wmf", ManyRecords(false, 500010)},
        {"records-499990.emf", ManyRecords(true, 499990)},
        {"shapes.wmf", Wmf(kShapes)},
        {"shapes.emf", Emf(kShapes)},
        {"heavy.wmf", Wmf(heavy)},
        {"heavy.emf", Emf(heavy)},
        {"near-bound.wmf", Wmf(nearBound)},
        {"near-bound.emf", Emf(nearBound)},
    };
    std::vector<TAnswer> idle;
    for (const auto& c : cases)
        idle.push_back(Open(Write(QString::fromLatin1(c.name), c.bytes)));
    EXPECT_FALSE(idle[5].opened);   // 600 MP of painting
    EXPECT_EQ(idle[5].error, imageio::MetafileTooComplexMessage());
    EXPECT_TRUE(idle[7].opened) << idle[7].error.toStdString();   // 450 MP
    EXPECT_TRUE(idle[8].opened) << idle[8].error.toStdString();

    // The decoder process at the lowest priority, through a script that
    // starts it so.
    const QString program = TRawDecoderProcess::Program();
    const QString slow = dir.filePath(QStringLiteral("slow-decoder"));
    {
        QFile script(slow);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec nice -n 19 '" + QFile::encodeName(program) + "' \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    TRawDecoderProcess::SetProgram(slow);
    std::atomic<bool> busy{true};
    // Up to three spinners, leaving two cores to the decoder and whatever
    // else runs: on a machine of two, spinners on both cores left the
    // decoder at the lowest priority so little time that these drawings took
    // over eight minutes.
    const int spinnerCount = std::clamp(QThread::idealThreadCount() - 2, 0, 3);
    std::vector<std::thread> spinners;
    for (int i = 0; i < spinnerCount; ++i)
        spinners.emplace_back([&busy] {
            volatile unsigned x = 0;
            while (busy.load(std::memory_order_relaxed))
                x = x * 1664525u + 1013904223u;
        });
    std::vector<TAnswer> loaded;
    for (const auto& c : cases)
        loaded.push_back(Open(dir.filePath(QString::fromLatin1(c.name))));
    busy = false;
    for (std::thread& t : spinners)
        t.join();
    TRawDecoderProcess::SetProgram(program);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(loaded[i].opened, idle[i].opened);
        EXPECT_EQ(loaded[i].error, idle[i].error);
        EXPECT_TRUE(loaded[i].picture == idle[i].picture);
    }
    EXPECT_EQ(qvtest::ChildProcesses(), 0);
}

// The decoder process works under the limits the program sets: with its
// address space cut to 64 MB a 4000 x 4000 drawing cannot be drawn there,
// and is refused without a process left behind; the next drawing opens.
TEST_F(MetafileTest, DecoderProcessLimitsEndADrawingThatOutgrowsThem)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "The sanitizers reserve terabytes of address space: no address limit in this build";
#endif
    const metafilewire::TMetafileLimits saved = TMetafileProcess::Limits();
    metafilewire::TMetafileLimits tight = saved;
    tight.addressSpaceBytes = 64ull << 20;
    TMetafileProcess::SetLimits(tight);
    const TDrawing large{4000, 4000, [](TWriter& w) {
                             w.NoPen();
                             w.Brush(kRed);
                             w.Rectangle(0, 0, 4000, 4000);
                         }};
    const TAnswer a = Open(Write(QStringLiteral("large.wmf"), Wmf(large)));
    TMetafileProcess::SetLimits(saved);
    EXPECT_FALSE(a.opened);
    EXPECT_FALSE(a.error.isEmpty());
    EXPECT_EQ(qvtest::ChildProcesses(), 0);
    EXPECT_TRUE(Open(Write(QStringLiteral("shapes.wmf"), Wmf(kShapes))).opened);
}

// A drawing that keeps the decoder process painting past the processor
// time the program allows it (450 pages of paint, inside the painting
// bound) ends the process at that bound: the process is gone and the answer
// is that it died. With the time it needs the same drawing is drawn.
TEST_F(MetafileTest, DecoderProcessEndsAtItsProcessorTimeBound)
{
    const TDrawing heavy{1000, 1000, [](TWriter& w) {
                             w.NoPen();
                             w.Brush(kBlue);
                             for (int i = 0; i < 450; ++i)
                                 w.Rectangle(0, 0, 1000, 1000);
                         }};
    const QByteArray bytes = Wmf(heavy);
    for (const uint32_t seconds : {1u, 60u}) {
        SCOPED_TRACE(seconds);
        metafilewire::TMetafileRequest request;
        request.limits.cpuSeconds = seconds;
        TMetafileAnswer answer;
        TMetafileProcess process;
        const int got = process.Render(
            metafilewire::cmdWmfRender, bytes, request, [](const metafilewire::TMetafilePicture&) { return true; },
            answer);
        EXPECT_EQ(got, seconds == 1 ? int(TMetafileProcess::Died) : 0);
        EXPECT_EQ(answer.image.isNull(), seconds == 1);
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
}

// A drawing exported as WMF and as EMF by an office drawing program, 8 x 6
// cm (302 x 227 px at 96 dpi): a blue square at 0.5..3.5 cm (19..132 px),
// a red square at 50 % over it at 2..5 cm (76..189 px), and the green line
// "Привет, мир!" in 24 pt below them at 4.2 cm. The WMF carries the same
// drawing as an EMF in its comment records; its own records hold the text
// in the Cyrillic code page and no transparency. Both formats come as the
// program that drew them shows them: the frame's size, the red square half
// transparent (blue showing through where they overlap), all the letters.
TEST_F(MetafileTest, OfficeDrawingsKeepTheirTextTransparencyAndSize)
{
    for (const char* ext : {"wmf", "emf"}) {
        SCOPED_TRACE(ext);
        TIEBitmap pic;
        QString error;
        ASSERT_TRUE(LoadImageFile(QStringLiteral(QV_METAFILE_SEEDS "/%1_read/libreoffice_draw.%1").arg(QLatin1String(ext)),
                                  pic, nullptr, &error))
            << error.toStdString();
        EXPECT_EQ(pic.Width(), 302);
        EXPECT_EQ(pic.Height(), 227);
        EXPECT_EQ(pic.Alpha(40, 40), 255);
        EXPECT_TRUE(Near(pic.Pixel(40, 40), 0x0000FF)) << std::hex << pic.Pixel(40, 40);
        // Red alone, half transparent.
        EXPECT_NEAR(pic.Alpha(160, 160), 128, 3);
        EXPECT_TRUE(Near(pic.Pixel(160, 160), 0xFF0000)) << std::hex << pic.Pixel(160, 160);
        // Red at half over blue: an even mix, opaque.
        EXPECT_EQ(pic.Alpha(100, 100), 255);
        EXPECT_TRUE(Near(pic.Pixel(100, 100), 0x800080)) << std::hex << pic.Pixel(100, 100);
        EXPECT_EQ(pic.Alpha(250, 40), 0);
        // "Привет" (left of the comma, x 28..140) in green ink.
        int ink = 0;
        for (int y = 165; y < 205; ++y)
            for (int x = 28; x < 140; ++x)
                ink += pic.Alpha(x, y) > 128 && Near(pic.Pixel(x, y), 0x008000, 60);
        EXPECT_GT(ink, 400);
    }
}

// The same WMF without its EMF copy (the comment no longer says "WMFC"), as
// a program that writes none leaves it: its own records draw the squares
// (as polypolygons) and the text, whose letters are in the Cyrillic code
// page; the WMF library's device would take each for a Latin letter. The
// letters are drawn all the same, below the squares, in green.
TEST_F(MetafileTest, CyrillicTextOfAPlainWmfIsDrawn)
{
    QFile seed(QStringLiteral(QV_METAFILE_SEEDS "/wmf_read/libreoffice_draw.wmf"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    QByteArray bytes = seed.readAll();
    const qsizetype comment = bytes.indexOf("WMFC");
    ASSERT_GT(comment, 0);
    bytes[comment] = 'X';
    TIEBitmap pic;
    QString error;
    ASSERT_TRUE(LoadImageFile(Write(QStringLiteral("plain.wmf"), bytes), pic, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(pic.Width(), 302);
    EXPECT_EQ(pic.Height(), 227);
    EXPECT_TRUE(Near(pic.Pixel(40, 40), 0x0000FF)) << std::hex << pic.Pixel(40, 40);
    EXPECT_TRUE(Near(pic.Pixel(160, 160), 0xFF0000)) << std::hex << pic.Pixel(160, 160);
    int ink = 0;
    for (int y = 150; y < 227; ++y)
        for (int x = 28; x < 140; ++x)
            ink += pic.Alpha(x, y) > 128 && Near(pic.Pixel(x, y), 0x008000, 60);
    EXPECT_GT(ink, 400);
}

namespace {

// One EMF+ record as its header declares it: type, flags, Size, DataSize,
// then what follows in the file.
QByteArray EmfPlusRecord(int type, int flags, qint64 size, qint64 dataSize, const QByteArray& data)
{
    return TBytes().u16(type).u16(flags).u32(size).u32(dataSize).raw(data).b;
}
// The EMF+ header record every EMF+ stream starts with.
QByteArray EmfPlusHeader()
{
    return EmfPlusRecord(0x4001, 0, 28, 16, TBytes().u32(0xDBC01002).u32(0).u32(96).u32(96).b);
}
// The data of an EMF+ comment: its byte count, "EMF+", the records.
QByteArray EmfPlusComment(const QByteArray& records)
{
    return TBytes().u32(4 + records.size()).u32(0x2B464D45).raw(records).b;
}
// kShapes as an EMF whose first record is this comment (EMR_COMMENT).
QByteArray ShapesAfterComment(const QByteArray& comment)
{
    TEmfWriter w;
    w.Record(70, comment);
    kShapes.draw(w);
    return w.File(kShapes.width, kShapes.height);
}

}  // namespace

// Comments whose EMF+ records lie about their sizes (a record longer than
// the comment holding it, a record's data longer than the record, a record
// cut before its header ends, a comment's data longer than its own record)
// are refused as damaged before the EMF library reads them: it would read
// past the file. The decoder process that refused them is gone, and the
// next drawing opens; the same comment with sizes that fit opens too.
TEST_F(MetafileTest, EmfPlusRecordsThatLieAboutTheirSizeAreRefused)
{
    // FillRects in a solid green: colour, count, one rectangle.
    const QByteArray fill = TBytes().u32(0xFF00C000).u32(1).f32(0).f32(0).f32(10).f32(10).b;
    const QByteArray fits = EmfPlusRecord(0x400A, 0x8000, 12 + fill.size(), fill.size(), fill);
    const struct {
        const char* name;
        QByteArray bytes;
    } lies[] = {
        {"record-past-comment.emf",
         ShapesAfterComment(EmfPlusComment(EmfPlusHeader() + EmfPlusRecord(0x400A, 0x8000, 0x1000, fill.size(), fill)))},
        {"data-past-record.emf",
         ShapesAfterComment(EmfPlusComment(EmfPlusHeader() + EmfPlusRecord(0x400A, 0x8000, 12 + fill.size(), 0x1000, fill)))},
        {"header-cut.emf", ShapesAfterComment(EmfPlusComment(EmfPlusHeader() + QByteArray(8, '\0')))},
        {"comment-past-record.emf",
         ShapesAfterComment(TBytes().u32(0x10000).u32(0x2B464D45).raw(EmfPlusHeader()).raw(fits).b)},
    };
    const QString sound = Write(QStringLiteral("sound.emf"), ShapesAfterComment(EmfPlusComment(EmfPlusHeader() + fits)));
    for (const auto& c : lies) {
        SCOPED_TRACE(c.name);
        const TAnswer lie = Open(Write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_FALSE(lie.opened);
        EXPECT_EQ(lie.error, DamagedImageMessage());
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
        const TAnswer next = Open(sound);
        EXPECT_TRUE(next.opened) << next.error.toStdString();
        EXPECT_EQ(next.picture.Width(), kShapes.width);
    }
}

namespace {

// An answer frame of the decoder process's channel.
QByteArray Frame(uint32_t kind, const QByteArray& payload)
{
    rawwire::THeader h;
    h.kind = kind;
    h.size = uint64_t(payload.size());
    return QByteArray(reinterpret_cast<const char*>(&h), sizeof h) + payload;
}
template <typename T>
QByteArray Bytes(const T& value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}
QByteArray SizeFrame(int width, int height)
{
    metafilewire::TMetafilePicture picture;
    picture.naturalWidth = picture.width = width;
    picture.naturalHeight = picture.height = height;
    return Frame(metafilewire::okMetafileSize, Bytes(picture));
}
QByteArray PixelsFrame(int width, int height, uint64_t extra = 0)
{
    return Frame(metafilewire::okWmfPicture, QByteArray(qsizetype(uint64_t(width) * height * 4 + extra), '\x7F'));
}
QByteArray SvgOfSize(qsizetype bytes)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                     "<rect width=\"8\" height=\"8\" fill=\"#FF0000\"/></svg>";
    svg.append(QByteArray(bytes - svg.size(), ' '));
    return svg;
}
QByteArray ClipsFrame(uint64_t count)
{
    std::vector<metafilewire::TEmfClip> clips(count);
    for (uint64_t i = 0; i < count; ++i)
        clips[i] = {i == 0 ? -1 : 0, i == 0 ? 0 : 1, uint32_t(i + 1)};
    return Frame(metafilewire::okEmfClips,
                 QByteArray(reinterpret_cast<const char*>(clips.data()), qsizetype(count * sizeof(metafilewire::TEmfClip))));
}

}  // namespace

// Every size the decoder process answers is held to its bound before the
// program takes it: a stand-in for the process answers, after the size of
// the drawing, each kind of answer one past its bound (the SVG past the
// request's bound, the text runs, the clip states, more pixels than the
// size announced, a size past the request's caps, a size record of the
// wrong length, an answer of no known kind). Each is refused without a
// process left behind; the same answers within their bounds are taken.
TEST_F(MetafileTest, AnswersPastTheirBoundsAreRefused)
{
    metafilewire::TMetafileRequest request;
    request.maxOutputBytes = 4096;
    request.maxPixels = 64 * 64;
    const QByteArray texts(qsizetype(metafilewire::kMaxWmfTextBytes), '\0');
    const int died = TMetafileProcess::Died;
    const struct {
        const char* name;
        QByteArray answer;
        int expect;
    } cases[] = {
        {"svg-within", SizeFrame(8, 8) + Frame(metafilewire::okEmfSvg, SvgOfSize(4096)), 0},
        {"svg-past", SizeFrame(8, 8) + Frame(metafilewire::okEmfSvg, SvgOfSize(4097)), died},
        {"texts-within", SizeFrame(8, 8) + Frame(metafilewire::okWmfTexts, texts) + PixelsFrame(8, 8), 0},
        {"texts-past", SizeFrame(8, 8) + Frame(metafilewire::okWmfTexts, texts + '\0') + PixelsFrame(8, 8), died},
        {"clips-within",
         SizeFrame(8, 8) + ClipsFrame(metafilewire::kMaxEmfClips) + Frame(metafilewire::okEmfSvg, SvgOfSize(200)), 0},
        {"clips-past",
         SizeFrame(8, 8) + ClipsFrame(metafilewire::kMaxEmfClips + 1) + Frame(metafilewire::okEmfSvg, SvgOfSize(200)),
         died},
        {"pixels-within", SizeFrame(64, 64) + PixelsFrame(64, 64), 0},
        {"pixels-past", SizeFrame(64, 64) + PixelsFrame(64, 64, 4), died},
        {"size-past-caps", SizeFrame(65, 64) + PixelsFrame(65, 64), metafilewire::refusedTooLarge},
        {"size-record-short", Frame(metafilewire::okMetafileSize, QByteArray(8, '\0')), died},
        {"unknown-answer", SizeFrame(8, 8) + Frame(7, QByteArray(16, '\0')), died},
    };
    const QString program = TRawDecoderProcess::Program();
    const QString stand = dir.filePath(QStringLiteral("stand-in"));
    {
        QFile script(stand);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Answers what lies in the file, then reads the request to its end.
        script.write("#!/bin/sh\ncat \"$(dirname \"$0\")/answer\" >&3\nexec cat <&3 >/dev/null\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    TRawDecoderProcess::SetProgram(stand);
    const QByteArray file = Emf(kShapes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(QStringLiteral("answer"), c.answer);
        TMetafileProcess process;
        TMetafileAnswer answer;
        const int got = process.Render(
            metafilewire::cmdEmfToSvg, file, request, [](const metafilewire::TMetafilePicture&) { return true; },
            answer);
        EXPECT_EQ(got, c.expect);
        if (got != 0) {
            EXPECT_TRUE(answer.svg.isEmpty() && answer.image.isNull() && answer.texts.isEmpty() && answer.clips.empty());
        }
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
    TRawDecoderProcess::SetProgram(program);
}

// An SVG of many paths, each a small triangle, on an 8 x 8 page.
QByteArray SvgOfPaths(int paths)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">\n";
    svg.reserve(paths * 40 + 100);
    for (int i = 0; i < paths; ++i)
        svg += "<path d=\"M0 0L8 8L" + QByteArray::number(i % 8) + " 0\" fill=\"red\"/>\n";
    return svg + "</svg>";
}

// An SVG carrying one picture of width x height (a blank one-bit PNG, a
// few kilobytes) drawn over its 8 x 8 page.
QByteArray SvgWithPicture(int width, int height)
{
    QImage blank(width, height, QImage::Format_Mono);
    blank.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "PNG");
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
           "height=\"8\"><image width=\"8\" height=\"8\" xlink:href=\"data:image/png;base64," +
           png.toBase64() + "\"/></svg>";
}

// An EMF's SVG answer is judged by what reading and drawing it would cost
// before the renderer reads it: 300,000 small paths in 12 MB (inside the
// answer's byte bound and the element cap), or a picture of 59 MP (inside
// the pictures' pixel bound), are refused as too complex without the
// program's memory growing by the hundreds of megabytes the renderer would
// take; 3,000 paths, or a picture of 1 MP, are drawn.
TEST_F(MetafileTest, AnSvgAnswerIsBoundedByItsCostBeforeItIsRead)
{
    const QString program = TRawDecoderProcess::Program();
    const QString stand = dir.filePath(QStringLiteral("stand-in"));
    {
        QFile script(stand);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ncat \"$(dirname \"$0\")/answer\" >&3\nexec cat <&3 >/dev/null\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    TRawDecoderProcess::SetProgram(stand);
    const QString emf = Write(QStringLiteral("drawing.emf"), Emf(kShapes));
    const struct {
        const char* what;
        QByteArray svg;
        bool opens;
    } cases[] = {
        {"300,000 paths", SvgOfPaths(300000), false},
        {"3,000 paths", SvgOfPaths(3000), true},
        {"a picture of 59 MP", SvgWithPicture(7700, 7700), false},
        {"a picture of 1 MP", SvgWithPicture(1000, 1000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(QStringLiteral("answer"), SizeFrame(8, 8) + Frame(metafilewire::okEmfSvg, c.svg));
        ASSERT_TRUE(ResetPeakMemory());
        const qint64 before = PeakMemoryMb();
        const TAnswer a = Open(emf);
        EXPECT_LT(PeakMemoryMb() - before, 200);
        EXPECT_EQ(a.opened, c.opens);
        if (!c.opens) {
            EXPECT_EQ(a.error, imageio::MetafileTooComplexMessage());
        }
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
    }
    TRawDecoderProcess::SetProgram(program);
}

// The decoder process as it ships, under tight limits, over every metafile
// the fuzzing keeps as a seed: asked for a 4000-pixel version in 64 MB of
// address space, each drawing is drawn, refused, or ends the process at its
// limit; none leaves a process behind, and the process that follows draws
// the next drawing.
TEST_F(MetafileTest, SeedsAtTheDecoderProcessLimitsEndItAndItIsReplaced)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "The sanitizers reserve terabytes of address space: no address limit in this build";
#endif
    QStringList seeds;
    for (const char* folder : {"emf_read", "wmf_read"}) {
        const QDir d(QStringLiteral(QV_METAFILE_SEEDS "/%1").arg(QLatin1String(folder)));
        for (const QString& name : d.entryList(QDir::Files, QDir::Name))
            seeds << d.filePath(name);
    }
    ASSERT_GT(seeds.size(), 10);
    metafilewire::TMetafileRequest tight;
    tight.limits.addressSpaceBytes = 64ull << 20;
    tight.limits.cpuSeconds = 2;
    tight.requestedWidth = tight.requestedHeight = 4000;
    int endedAtTheLimit = 0;
    for (const QString& path : seeds) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const imageio::TMetafileKind kind = imageio::MetafileKindOf(bytes);
        if (kind == imageio::TMetafileKind::None)
            continue;
        TMetafileAnswer answer;
        const int got = TMetafileProcess().Render(
            kind == imageio::TMetafileKind::Emf ? metafilewire::cmdEmfToSvg : metafilewire::cmdWmfRender, bytes, tight,
            [](const metafilewire::TMetafilePicture&) { return true; }, answer);
        endedAtTheLimit += got == TMetafileProcess::Died;
        if (got != 0) {
            EXPECT_TRUE(answer.image.isNull() && answer.svg.isEmpty());
        }
        EXPECT_EQ(qvtest::ChildProcesses(), 0);
        const TAnswer next = Open(Write(QStringLiteral("shapes.wmf"), Wmf(kShapes)));
        EXPECT_TRUE(next.opened) << next.error.toStdString();
    }
    // The drawings the library paints at 4000 pixels cannot be painted there.
    EXPECT_GT(endedAtTheLimit, 0);
}
