#include "platform/thumbs/ThumbDecode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"

namespace {

// The bytes of thumbnail decodes under way, shared by every thread.
class TDecodeBudget {
public:
    // Waits until cost fits beside the decodes under way (or none is).
    qint64 Acquire(qint64 cost)
    {
        cost = std::clamp<qint64>(cost, 1, kThumbnailDecodeBudgetBytes);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_free.wait(lock, [&] { return m_used + cost <= kThumbnailDecodeBudgetBytes; });
        m_used += cost;
        return cost;
    }
    void Release(qint64 cost)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_used -= cost;
        }
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    qint64 m_used = 0;
};

TDecodeBudget& DecodeBudget()
{
    static TDecodeBudget budget;
    return budget;
}

// PNG: whether the picture is stored interlaced (then it decodes whole).
bool PngInterlaced(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(29);
    return head.size() == 29 && head.mid(12, 4) == "IHDR" && head[28] != 0;
}

// JPEG: the picture's size and whether it is stored progressive (libjpeg
// then keeps the coefficients of the whole picture, about six bytes a pixel
// at most), from the markers before the frame header; the segments between
// (EXIF, profile) are skipped, not read. Unknown (no frame header where the
// markers lead, or past the first 16 MB) leaves size invalid.
struct TJpegFacts {
    QSize size;
    bool progressive = true;
};

TJpegFacts JpegFacts(const QString& path)
{
    TJpegFacts facts;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return facts;
    uint8_t b[10];
    qint64 at = 2;
    while (at < (qint64(16) << 20)) {
        if (!f.seek(at) || f.read(reinterpret_cast<char*>(b), 10) < 4)
            return facts;
        if (b[0] != 0xFF)
            return facts;
        const uint8_t marker = b[1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = (b[2] << 8) | b[3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // SOFn: length, precision, height, width.
            if (length < 8)
                return facts;
            facts.size = QSize((b[7] << 8) | b[8], (b[5] << 8) | b[6]);
            facts.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return facts;
        }
        if (length < 2)
            return facts;
        at += 2 + length;
    }
    return facts;
}

// What the reader of the file holds at its peak beside the file's bytes.
qint64 DecodedCost(const QString& path, TImageFileFormat format, int maxSide)
{
    const qint64 reduced = qint64(maxSide) * maxSide * 4 * 4;  // no more than twice the side each way
    QSize size;
    bool progressive = true;
    if (format == TImageFileFormat::Jpeg) {
        const TJpegFacts facts = JpegFacts(path);
        size = facts.size;
        progressive = facts.progressive;
    } else if (format == TImageFileFormat::Png || format == TImageFileFormat::Bmp ||
               format == TImageFileFormat::Gif || format == TImageFileFormat::Tiff) {
        size = QImageReader(path).size();
    }
    if (!size.isValid() || size.isEmpty())
        return kThumbnailDecodeBudgetBytes;  // unknown: it runs alone
    const qint64 pixels = qint64(size.width()) * size.height();
    switch (format) {
    case TImageFileFormat::Jpeg:
        return reduced + (progressive ? pixels * 6 : 0);
    case TImageFileFormat::Png:
        if (!PngInterlaced(path))
            return reduced + qint64(size.width()) * 16;
        return pixels * 8;
    case TImageFileFormat::Bmp:
    case TImageFileFormat::Gif:
        return pixels * 8;  // through Qt: its picture, then ours
    case TImageFileFormat::Tiff:
        // Reduced a strip or a tile at a time (a small picture whole).
        return reduced + std::min(pixels * 5, qint64(64) << 20);
    case TImageFileFormat::Targa:
    case TImageFileFormat::Ico:
    case TImageFileFormat::Pnm:
    case TImageFileFormat::Psd:
    case TImageFileFormat::Pdf:
    case TImageFileFormat::CameraRaw:
    case TImageFileFormat::Metafile:
    case TImageFileFormat::Unknown:
        return pixels * 5;
    }
    return pixels * 5;
}

// The memory a thumbnail decode of the file may hold at its peak: the file's
// bytes, read whole before any reader starts (a JPEG is read in pieces), and
// what the reader decodes.
qint64 DecodeCost(const QString& path, TImageFileFormat format, int maxSide)
{
    if (format == TImageFileFormat::CameraRaw)
        return 64LL * 1024 * 1024;
    return (format == TImageFileFormat::Jpeg ? 0 : QFileInfo(path).size()) + DecodedCost(path, format, maxSide);
}

// The picture reduced by the largest whole factor that keeps it no smaller
// than maxSide both ways, averaging each block, so that no full-size copy
// is made to shrink it.
QImage ReducedImage(const TIEBitmap& bitmap, int maxSide)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    const int factor = std::max(1, std::min(w / maxSide, h / maxSide));
    if (factor == 1)
        return bitmap.ToQImage();
    const int ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
    const bool alpha = bitmap.HasAlphaChannel();
    QImage image(ow, oh, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::vector<uint32_t> sums(size_t(ow) * 4);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int rows = std::min(factor, h - oy * factor);
        for (int r = 0; r < rows; ++r) {
            const int y = oy * factor + r;
            const uint8_t* s = bitmap.ScanLine(y);
            const uint8_t* a = alpha ? bitmap.AlphaScanLine(y) : nullptr;
            for (int x = 0; x < w; ++x, s += 3) {
                uint32_t* sum = sums.data() + size_t(x / factor) * 4;
                sum[0] += s[0];
                sum[1] += s[1];
                sum[2] += s[2];
                sum[3] += a ? a[x] : 255u;
            }
        }
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(oy));
        for (int ox = 0; ox < ow; ++ox) {
            const uint32_t n = uint32_t(std::min(factor, w - ox * factor) * rows);
            const uint32_t* sum = sums.data() + size_t(ox) * 4;
            d[ox] = qRgba(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n),
                          int((sum[3] + n / 2) / n));
        }
    }
    return image;
}

}  // namespace

QImage DecodeThumbnail(const QString& path, int maxSide, QSize* sourceSize, QString* error)
{
    maxSide = std::max(1, maxSide);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Файл не найден");
        return {};
    }
    TImageLoadOptions options;
    options.RequestedWidth = maxSide;
    options.RequestedHeight = maxSide;
    options.ApplyOrientation = true;
    options.RawPreview = true;
    const TImageFormatRow* named = ImageFormatRow(ImageFormatFromName(path));
    if (named && named->PreviewReader != TImageFileFormat::Unknown)
        options.ForceFormat = named->PreviewReader;
    // The other formats decode at full size before they are shrunk: the
    // readers refuse a larger picture from its declared size, before any
    // pixel is decoded.
    const TImageFileFormat content =
        options.ForceFormat != TImageFileFormat::Unknown ? options.ForceFormat : ImageFormatOfFile(path);
    // The size is read from the header below, by readers that allocate what
    // a PNG's chunks declare.
    if (!PngFileChunkLengthsFit(path)) {
        if (error)
            *error = DamagedImageMessage();
        return {};
    }
    // TIFF reads a large picture reduced; one it cannot reduce (no larger
    // than twice the thumbnail one way) is decoded whole, under this limit.
    const bool reduces = content == TImageFileFormat::Jpeg || content == TImageFileFormat::CameraRaw ||
                         (content == TImageFileFormat::Png && !PngInterlaced(path));
    if (!reduces)
        options.MaxPixels = kThumbnailMaxFullDecodePixels;
    TIEBitmap bitmap;
    TImageIOParams params;
    QString reason;
    QImage image;
    const qint64 cost = DecodeBudget().Acquire(DecodeCost(path, content, maxSide));
    if (content == TImageFileFormat::Jpeg) {
        // Decoded reduced from the file straight into 32-bit rows, upright,
        // and fitted into the side there.
        image = LoadJpegFittedInto(path, QSize(maxSide, maxSide), &reason, sourceSize);
        DecodeBudget().Release(cost);
        if (image.isNull() && error)
            *error = reason.isEmpty() ? QStringLiteral("Недостаточно памяти") : reason;
        return image;
    }
    try {
        const bool loaded = LoadImageFile(path, bitmap, &params, &reason, options);
        if (loaded && bitmap.Width() > 0 && bitmap.Height() > 0)
            image = ReducedImage(bitmap, maxSide);
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("Недостаточно памяти");
    }
    bitmap.Clear();
    DecodeBudget().Release(cost);
    if (image.isNull()) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("Недостаточно памяти") : reason;
        return {};
    }
    if (sourceSize) {
        QSize s(params.SourceWidth, params.SourceHeight);
        if (s.isEmpty())
            s = QSize(bitmap.Width(), bitmap.Height());
        else if (params.EXIF_Orientation >= 5 && params.EXIF_Orientation <= 8)
            s.transpose();
        *sourceSize = s;
    }
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {

quint32 BigEndian32(const QByteArray& b, int at)
{
    return (quint32(uint8_t(b[at])) << 24) | (quint32(uint8_t(b[at + 1])) << 16) | (quint32(uint8_t(b[at + 2])) << 8) |
           quint32(uint8_t(b[at + 3]));
}

// The sizes the formats without a header reader of Qt's declare in their
// first bytes.
std::optional<QSize> OwnHeaderSize(const QString& path, TImageFileFormat format)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(26);
    QSize size;
    if (format == TImageFileFormat::Psd && head.size() == 26 && head.startsWith("8BPS"))
        size = QSize(int(std::min<quint32>(BigEndian32(head, 18), INT_MAX)),
                     int(std::min<quint32>(BigEndian32(head, 14), INT_MAX)));
    else if (format == TImageFileFormat::Targa && head.size() >= 18)
        size = QSize(uint8_t(head[12]) | (uint8_t(head[13]) << 8), uint8_t(head[14]) | (uint8_t(head[15]) << 8));
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

}  // namespace

std::optional<QSize> ReadPictureHeaderSize(const QString& path)
{
    // Qt's reader reads every chunk before the picture to give the size.
    if (!IsRegularFile(path) || !PngFileChunkLengthsFit(path))
        return std::nullopt;
    const TImageFileFormat format = ImageFormatOfFile(path);
    const char* qtFormat = nullptr;
    switch (format) {
    case TImageFileFormat::Jpeg: qtFormat = "jpeg"; break;
    case TImageFileFormat::Png: qtFormat = "png"; break;
    case TImageFileFormat::Bmp: qtFormat = "bmp"; break;
    case TImageFileFormat::Gif: qtFormat = "gif"; break;
    case TImageFileFormat::Tiff: qtFormat = "tiff"; break;
    case TImageFileFormat::Pnm: qtFormat = "ppm"; break;
    case TImageFileFormat::Ico: qtFormat = "ico"; break;
    case TImageFileFormat::Psd:
    case TImageFileFormat::Targa: return OwnHeaderSize(path, format);
    // Known only by decoding.
    case TImageFileFormat::CameraRaw:
    case TImageFileFormat::Pdf:
    case TImageFileFormat::Metafile:
    case TImageFileFormat::Unknown: return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&file, qtFormat);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

std::optional<QSize> ReadPictureSize(const QString& path)
{
    if (!QFileInfo(path).isFile() || !PngFileChunkLengthsFit(path))
        return std::nullopt;
    if (const std::optional<QSize> size = ReadPictureHeaderSize(path))
        return size;
    QSize size;
    if (DecodeThumbnail(path, 64, &size).isNull() || size.isEmpty())
        return std::nullopt;
    return size;
}
