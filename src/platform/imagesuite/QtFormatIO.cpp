#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace imageio {
namespace {

// Qt's reader answers a failed allocation with a null picture and its
// words for damaged data. With no room for a picture of the size the file
// declares, it was memory that ran out, not the file: said as such.
void FailForMemoryIfNoRoom(const QSize& size)
{
    if (!size.isValid() || size.isEmpty())
        return;
    const QImage room(size, QImage::Format_ARGB32);
    if (room.isNull())
        throw std::bad_alloc();
}

void RaiseQtAllocationLimit()
{
    // Our own size guard decides what is too large; Qt's smaller default
    // would refuse ordinary big photos.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(2100); });
}

uint32_t U16(const QByteArray& d, qint64 at)
{
    return uint32_t(uint8_t(d[qsizetype(at)])) | (uint32_t(uint8_t(d[qsizetype(at + 1)])) << 8);
}
uint32_t U32(const QByteArray& d, qint64 at) { return U16(d, at) | (U16(d, at + 2) << 16); }

// Bytes of one stored row of w pixels of bpp bits, padded to 4 bytes.
qint64 DibRowBytes(qint64 w, qint64 bpp) { return (w * bpp + 31) / 32 * 4; }

bool Damaged(QString& error)
{
    error = DamagedImageMessage();
    return false;
}

// A well-formed file of a kind the program does not read: said as such,
// as the TIFF and PSD readers say it, never as a damaged file.
bool Unsupported(const char* format, QString& error)
{
    error = QStringLiteral("Этот вид файлов %1 не поддерживается.").arg(QLatin1String(format));
    return false;
}

// Walks an RLE4/RLE8 pixel stream: true when it reaches its end marker, or
// all of its rows, before the data runs out.
bool RleComplete(const QByteArray& d, qint64 pos, qint64 height, bool rle8)
{
    const qint64 size = d.size();
    qint64 y = 0;
    while (pos + 1 < size && y < height) {
        const uint8_t count = uint8_t(d[qsizetype(pos)]);
        const uint8_t code = uint8_t(d[qsizetype(pos + 1)]);
        pos += 2;
        if (count > 0)
            continue;  // a run of one value
        if (code == 0) {
            ++y;  // end of line
        } else if (code == 1) {
            return true;  // end of picture
        } else if (code == 2) {
            if (pos + 1 >= size)
                return false;
            y += uint8_t(d[qsizetype(pos + 1)]);
            pos += 2;
        } else {
            const qint64 bytes = rle8 ? code : (code + 1) / 2;
            pos += bytes + (bytes & 1);  // literal pixels, padded to a word
            if (pos > size)
                return false;
        }
    }
    return y >= height;
}

// Qt's readers hand back what they could read of a file that is cut short,
// without an error. These checks compare what the header declares with the
// bytes present, and refuse a declared size the program cannot hold, before
// Qt allocates anything.
bool CheckBmp(const QByteArray& d, QString& error)
{
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M')
        return Damaged(error);
    const qint64 offBits = U32(d, 10);
    const qint64 headerSize = U32(d, 14);
    qint64 w = 0, h = 0, bpp = 0, compression = 0;
    if (headerSize == 12) {
        w = U16(d, 18);
        h = U16(d, 20);
        bpp = U16(d, 24);
    } else {
        if (headerSize < 40 || d.size() < 14 + 40)
            return Damaged(error);
        w = qint32(U32(d, 18));
        h = qint32(U32(d, 22));
        bpp = U16(d, 28);
        compression = U32(d, 30);
    }
    h = h < 0 ? -h : h;
    // Depths and codings no reader here takes (64-bit colour, JPEG or PNG
    // inside, alpha bit fields beyond 16 bits) are well-formed files all the same.
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    if (!knownDepth || compression > 6 || compression == 4 || compression == 5 || (compression == 6 && bpp != 16))
        return Unsupported("BMP", error);
    if (!CheckImageSize(w, h, &error))
        return false;
    if (offBits > d.size())
        return Damaged(error);
    switch (compression) {
    case 0:  // plain rows
    case 3:  // rows with bit fields
    case 6:
        if (bpp <= 0 || offBits + DibRowBytes(w, bpp) * h > d.size())
            return Damaged(error);
        return true;
    case 1:
    case 2:
        if (!RleComplete(d, offBits, h, compression == 1))
            return Damaged(error);
        return true;
    default:
        return true;  // Qt refuses what it cannot read
    }
}

// A channel of `bits` bits (at most 16) widened or narrowed to 8 by bit
// replication: the full value stays full (31 of 5 bits is 255), as the
// formats' own decoders widen it.
uint8_t Widen(uint32_t v, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return uint8_t(v >> (bits - 8));
    uint32_t r = 0;
    int filled = 0;
    while (filled < 8) {
        r = (r << bits) | v;
        filled += bits;
    }
    return uint8_t(r >> (filled - 8));
}

struct TBitField {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit TBitField(uint32_t m) : mask(m & 0xFFFF)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        while (bits + shift < 32 && ((mask >> (shift + bits)) & 1))
            ++bits;
    }
    uint8_t Of(uint32_t pixel) const { return Widen((pixel & mask) >> shift, bits); }
};

// 16-bit rows (5-5-5 when no bit fields are given), after CheckBmp: Qt's
// reader shifts such channels into 8 bits, so full white came out grey.
// False when this is not such a file, for Qt to read.
bool ReadBmp16(const QByteArray& d, TIEBitmap& out, TImageIOParams& params)
{
    if (d.size() < 54)
        return false;
    const qint64 offBits = U32(d, 10);
    const qint64 headerSize = U32(d, 14);
    const qint64 w = qint32(U32(d, 18));
    const qint64 h = qint32(U32(d, 22));
    const qint64 bpp = U16(d, 28);
    const qint64 compression = U32(d, 30);
    if (headerSize < 40 || bpp != 16 || !(compression == 0 || compression == 3 || compression == 6) || w <= 0 ||
        h == 0)
        return false;
    uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (compression != 0) {
        // The fields follow a 40-byte header and stand inside a longer one.
        const int count = compression == 6 || headerSize >= 56 ? 4 : 3;
        if (d.size() < 54 + 4 * count)
            return false;
        for (int i = 0; i < count; ++i)
            masks[i] = U32(d, 54 + 4 * i);
    }
    const TBitField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const qint64 rows = h < 0 ? -h : h;
    const qint64 stride = DibRowBytes(w, 16);
    if (offBits + stride * rows > d.size())
        return false;
    out.AllocateUninitialized(int(w), int(rows));
    const auto* base = reinterpret_cast<const uint8_t*>(d.constData()) + offBits;
    bool anyAlpha = false;
    std::vector<uint8_t> alphas(alpha.mask ? size_t(w) * size_t(rows) : 0);
    for (qint64 y = 0; y < rows; ++y) {
        // Bottom row first unless the height is negative.
        const uint8_t* s = base + stride * (h < 0 ? y : rows - 1 - y);
        uint8_t* p = out.ScanLine(int(y));
        for (qint64 x = 0; x < w; ++x, s += 2, p += 3) {
            const uint32_t v = uint32_t(s[0]) | (uint32_t(s[1]) << 8);
            p[0] = red.Of(v);
            p[1] = green.Of(v);
            p[2] = blue.Of(v);
            if (alpha.mask) {
                const uint8_t a = alpha.Of(v);
                alphas[size_t(y * w + x)] = a;
                anyAlpha = anyAlpha || a != 0;
            }
        }
    }
    // An alpha field left all zero by its writer means an opaque picture.
    if (anyAlpha)
        std::copy(alphas.begin(), alphas.end(), out.AlphaChannel());
    const qint64 ppmX = qint32(U32(d, 38)), ppmY = qint32(U32(d, 42));
    if (ppmX > 0 && ppmY > 0) {
        params.DpiX = ppmX * 0.0254;
        params.DpiY = ppmY * 0.0254;
    }
    return true;
}

bool CheckIco(const QByteArray& d, QString& error)
{
    if (d.size() < 6)
        return Damaged(error);
    const qint64 count = U16(d, 4);
    if (count == 0 || 6 + 16 * count > d.size())
        return Damaged(error);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = 6 + 16 * i;
        const qint64 bytes = U32(d, entry + 8);
        const qint64 offset = U32(d, entry + 12);
        if (offset + bytes > d.size() || bytes < 8)
            return Damaged(error);
        if (d.mid(qsizetype(offset), 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            // A PNG inside: its chunks must fit in its entry, its own reader
            // sees its end.
            if (!PngChunkLengthsFit(d.mid(qsizetype(offset), qsizetype(bytes))))
                return Damaged(error);
            continue;
        }
        if (bytes < 40)
            return Damaged(error);
        const qint64 header = U32(d, offset);
        const qint64 w = qint32(U32(d, offset + 4));
        const qint64 h = qint32(U32(d, offset + 8)) / 2;  // the colour rows, then the mask rows
        const qint64 bpp = U16(d, offset + 14);
        const qint64 used = U32(d, offset + 32);
        if (header < 40 || bpp <= 0 || bpp > 32)
            return Damaged(error);
        if (!CheckImageSize(w, h, &error))
            return false;
        const qint64 palette = bpp <= 8 ? (used > 0 && used < (qint64(1) << bpp) ? used : qint64(1) << bpp) * 4 : 0;
        if (header + palette + (DibRowBytes(w, bpp) + DibRowBytes(w, 1)) * h > bytes)
            return Damaged(error);
    }
    return true;
}

// Netpbm: the header's numbers (with # comments), then binary rows or
// numbers written out.
bool CheckPnm(const QByteArray& d, QString& error)
{
    // PAM and the floating-point PFM share the family's first letter.
    if (d.size() >= 3 && d[0] == 'P' && (d[1] == '7' || d[1] == 'F' || d[1] == 'f') &&
        (d[2] == '\n' || d[2] == '\r' || d[2] == ' ' || d[2] == '\t' || (d[1] == 'F' && d[2] == '4')))
        return Unsupported(d[1] == '7' ? "PAM" : "PFM", error);
    if (d.size() < 2 || d[0] != 'P' || d[1] < '1' || d[1] > '6')
        return true;  // not ours to judge: Qt refuses it
    const int kind = d[1] - '0';
    qint64 pos = 2;
    const qint64 size = d.size();
    auto skipBlanks = [&] {
        while (pos < size) {
            const char c = d[qsizetype(pos)];
            if (c == '#') {
                while (pos < size && d[qsizetype(pos)] != '\n' && d[qsizetype(pos)] != '\r')
                    ++pos;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&](qint64& out) {
        skipBlanks();
        if (pos >= size || d[qsizetype(pos)] < '0' || d[qsizetype(pos)] > '9')
            return false;
        out = 0;
        while (pos < size && d[qsizetype(pos)] >= '0' && d[qsizetype(pos)] <= '9') {
            out = std::min<qint64>(out * 10 + (d[qsizetype(pos)] - '0'), qint64(1) << 40);
            ++pos;
        }
        return true;
    };
    qint64 w = 0, h = 0, maxval = 1;
    if (!number(w) || !number(h) || (kind != 1 && kind != 4 && !number(maxval)))
        return Damaged(error);
    if (!CheckImageSize(w, h, &error))
        return false;
    if (maxval <= 0 || maxval > 65535)
        return Damaged(error);
    const qint64 samples = w * h * (kind == 3 || kind == 6 ? 3 : 1);
    if (kind >= 4) {
        ++pos;  // the one blank that ends the header
        const qint64 need = kind == 4 ? (w + 7) / 8 * h : samples * (maxval > 255 ? 2 : 1);
        return pos + need <= size ? true : Damaged(error);
    }
    // Written out: count the values (P1 digits may stand without blanks).
    qint64 found = 0;
    while (found < samples) {
        skipBlanks();
        if (pos >= size)
            return Damaged(error);
        const char c = d[qsizetype(pos)];
        if (c < '0' || c > '9')
            return Damaged(error);
        if (kind == 1)
            ++pos;
        else
            while (pos < size && d[qsizetype(pos)] >= '0' && d[qsizetype(pos)] <= '9')
                ++pos;
        ++found;
    }
    return true;
}

}  // namespace

bool ReadWithQt(const QByteArray& data, const char* format, TIEBitmap& out, TImageIOParams& params,
                QString& error)
{
    RaiseQtAllocationLimit();
    const QByteArray kind(format);
    if (kind == "bmp" && !CheckBmp(data, error))
        return false;
    if (kind == "bmp" && ReadBmp16(data, out, params))
        return true;
    if (kind == "ico" && !CheckIco(data, error))
        return false;
    if ((kind == "ppm" || kind == "pgm" || kind == "pbm") && !CheckPnm(data, error))
        return false;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    // Icons hold several pictures: take the largest.
    int best = -1;
    qint64 bestArea = -1;
    QSize bestSize;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count && i < 256; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QSize s = reader.size();
        if (s.isValid() && !CheckImageSize(s.width(), s.height(), &error))
            return false;
        if (qint64(s.width()) * s.height() > bestArea) {
            bestArea = qint64(s.width()) * s.height();
            best = i;
            bestSize = s;
        }
    }
    if (count > 1) {
        buffer.seek(0);
        QImageReader again(&buffer, format);
        again.setAutoTransform(false);
        if (best > 0)
            again.jumpToImage(best);
        const QImage img = again.read();
        if (img.isNull()) {
            FailForMemoryIfNoRoom(bestSize);
            error = LibraryFailure(DamagedImageMessage(), again.errorString());
            return false;
        }
        out.FromQImage(img);
    } else {
        buffer.seek(0);
        QImageReader single(&buffer, format);
        single.setAutoTransform(false);
        const QImage img = single.read();
        if (img.isNull()) {
            FailForMemoryIfNoRoom(bestSize);
            error = LibraryFailure(DamagedImageMessage(), single.errorString());
            return false;
        }
        if (!CheckImageSize(img.width(), img.height(), &error))
            return false;
        out.FromQImage(img);
        if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
            params.DpiX = img.dotsPerMeterX() * 0.0254;
            params.DpiY = img.dotsPerMeterY() * 0.0254;
        }
    }
    return !out.Empty();
}

bool WriteWithQt(const TIEBitmap& bmp, const char* format, const TImageIOParams& params, QByteArray& out,
                 QString& error)
{
    QImage img = bmp.ToQImage();
    if (params.DpiX > 0 && params.DpiY > 0) {
        img.setDotsPerMeterX(qRound(params.DpiX / 0.0254));
        img.setDotsPerMeterY(qRound(params.DpiY / 0.0254));
    }
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(img)) {
        error = LibraryFailure(QStringLiteral("Не удалось записать изображение."), writer.errorString());
        return false;
    }
    return true;
}

// One page exactly the picture's size at its resolution.
bool WritePdf(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    double dpi = params.DpiX > 0 ? params.DpiX : 96.0;
    // Keep the page within the 200-inch side that PDF viewers accept.
    dpi = std::max(dpi, std::max(bmp.Width(), bmp.Height()) / 200.0);
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Quarvelink"));
        pdf.setResolution(qRound(dpi));
        const QSizeF points(bmp.Width() * 72.0 / qRound(dpi), bmp.Height() * 72.0 / qRound(dpi));
        pdf.setPageSize(QPageSize(points, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            error = QStringLiteral("Не удалось создать PDF");
            return false;
        }
        painter.drawImage(QRect(0, 0, bmp.Width(), bmp.Height()), bmp.ToQImage());
        painter.end();
    }
    if (out.isEmpty()) {
        error = QStringLiteral("Не удалось создать PDF");
        return false;
    }
    return true;
}

}  // namespace imageio
