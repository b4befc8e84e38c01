#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <zlib.h>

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
    const QByteArray idat = PngChunk("IDAT", qCompress(rows, 9).mid(4));  // the zlib stream without Qt's length
    if (!withPixels)
        return png + idat.left(8);  // the pixel chunk's length and type, then the end
    return png + idat + PngChunk("IEND", {});
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace qvtest
