/*
 * Builds the sample files that tests hand to readers, and measures how much memory a piece of work
 * takes. PNG files are assembled by hand from chunks, the JPEG sample comes from Qt's writer, and
 * the gradient photo goes through the program's own saving code. BlankPng is the base of LyingPng,
 * and PeakRssGrowthKb takes both its readings from StatusKb. The helpers with fatal assertions
 * return void, as GoogleTest requires.
 */
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace qvtest {

namespace {

QByteArray BigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

}  // namespace

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    // The checksum covers the type and the data but not the length, which counts the data alone.
    const QByteArray body = QByteArray(type, 4) + data;
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    return BigEndian32(quint32(data.size())) + body + BigEndian32(crc);
}

QByteArray BlankPng(int width, int height, bool withPixels)
{
    // Bit depth 1, grey, no interlace.
    const QByteArray header = BigEndian32(quint32(width)) + BigEndian32(quint32(height)) +
                              QByteArray("\x01\x00\x00\x00\x00", 5);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header);
    // Each row: the filter byte, then the packed bits.
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    // A 4 x 4 picture has rows of 1 + 11 / 8 = 2 bytes, so 8 bytes are packed.
    const QByteArray idat = PngChunk("IDAT", qCompress(rows, 9).mid(4));  // the zlib stream without Qt's length
    if (!withPixels)
        return png + idat.left(8);  // the pixel chunk's length and type, then the end
    return png + idat + PngChunk("IEND", {});
}

QByteArray LyingPng(const char* chunkType, quint32 declared)
{
    const QByteArray good = BlankPng(4, 4);
    // The search finds the type, which lies 4 bytes behind the start of its chunk.
    const int idat = good.indexOf("IDAT") - 4;
    QByteArray lying = PngChunk(chunkType, QByteArray("Comment\0\0x\x9c", 11));
    // The length lies outside the checksum, so the checksum still matches the bytes held.
    lying.replace(0, 4, BigEndian32(declared));
    return good.left(idat) + lying + good.mid(idat);
}

long StatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

long PeakRssGrowthKb(const std::function<void()>& work)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux set VmHWM back to the present resident size, so that an earlier peak
    // does not count.
    EXPECT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1);
    reset.close();
    const long before = StatusKb("VmRSS:");
    work();
    return StatusKb("VmHWM:") - before;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Rewrites the JFIF header of a JPEG file to state the resolution in dots
// per centimetre.
void SetJfifCentimetres(const QString& path, int perCmX, int perCmY)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    ASSERT_GT(data.size(), 18);
    // The size test above keeps the indices up to 17 in range. Densities are stored high byte
    // first: 118 becomes 00 76.
    ASSERT_EQ(data.mid(2, 2), QByteArray("\xFF\xE0", 2));
    ASSERT_EQ(data.mid(6, 5), QByteArray("JFIF\0", 5));
    data[13] = 2;
    data[14] = char(perCmX >> 8);
    data[15] = char(perCmX & 0xFF);
    data[16] = char(perCmY >> 8);
    data[17] = char(perCmY & 0xFF);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(data), data.size());
}

bool WriteGradientPhoto(const QString& path, int w, int h)
{
    TBitmap32 photo(w, h);
    for (int y = 0; y < photo.Height(); ++y) {
        TColor32* row = photo.ScanLine(y);
        // The casts keep the low byte, so the gradient starts again after 256 pixels: x = 300
        // gives red 44.
        for (int x = 0; x < photo.Width(); ++x)
            row[x] = Color32(uint8_t(x), uint8_t(y), 90);
    }
    return SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr);
}

QByteArray JpegBytes(const QColor& color)
{
    QImage img(48, 36, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 90);
    return bytes;
}

bool WriteNative(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The descriptor is closed after a short write too, since close stands before ok.
    return ::close(fd) == 0 && ok;
}

}  // namespace qvtest
