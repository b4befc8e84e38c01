// EMF (EMF+ included) through the EMF-to-SVG library and Qt's SVG renderer;
// WMF through WmfRender.cpp. Both give a picture with its alpha.
#include "platform/imagesuite/MetafileIO.h"

#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QtSvg/QSvgRenderer>

#include <emf2svg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

using imageio::TMetafileKind;

// A metafile is a list of drawing commands: a few megabytes already make a
// very complex picture. Larger files are refused before any parsing.
constexpr qsizetype kMaxMetafileBytes = 32 << 20;
// The SVG text the EMF library writes for a file within that size.
constexpr size_t kMaxSvgBytes = 256u << 20;
// Renders abandoned by the time bound and still running; past this many a
// new metafile is refused at once rather than piling up more of them.
constexpr int kMaxAbandonedRenders = 2;
int g_abandonedRunning = 0;
std::mutex g_abandonedMutex;
std::condition_variable g_abandonedDone;

// An abandoned render still draws through Qt: the application waits a while
// for it before it takes Qt down, but never hangs its quitting on one.
void WaitForAbandonedRenders()
{
    std::unique_lock lock(g_abandonedMutex);
    g_abandonedDone.wait_for(lock, std::chrono::seconds(10), [] { return g_abandonedRunning == 0; });
}
// Neither library promises to be safe on two threads at once.
std::mutex g_emfMutex;
std::mutex g_wmfMutex;

uint16_t U16(const QByteArray& d, qsizetype at)
{
    return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8));
}

uint32_t U32(const QByteArray& d, qsizetype at)
{
    return uint32_t(uint8_t(d[at])) | (uint32_t(uint8_t(d[at + 1])) << 8) | (uint32_t(uint8_t(d[at + 2])) << 16) |
           (uint32_t(uint8_t(d[at + 3])) << 24);
}

int32_t I32(const QByteArray& d, qsizetype at) { return int32_t(U32(d, at)); }

constexpr double kScreenDpi = 96;

// Checks the record list before the library walks it: every record lies
// whole inside the file, the list ends with its end record, and the
// header's description and pixel format lie inside the header (the library
// reads them where the header says, unchecked).
constexpr qint64 kMaxEmfRecords = 4 * 1000 * 1000;

bool EmfRecordsSound(const QByteArray& d, qint64& records)
{
    const qint64 total = d.size();
    qint64 pos = 0;
    for (qint64 count = 0; count < kMaxEmfRecords; ++count) {
        records = count + 1;
        if (pos + 8 > total)
            return false;
        const uint32_t type = U32(d, pos);
        const qint64 size = U32(d, pos + 4);
        if (size < 8 || size % 4 != 0 || size > total - pos)
            return false;
        if (pos == 0) {
            if (type != 1 || size < 88)
                return false;
            const qint64 descriptionChars = U32(d, 60), descriptionAt = U32(d, 64);
            if (descriptionChars > 0 && (descriptionAt < 88 || descriptionAt + descriptionChars * 2 > size))
                return false;
            // With no length given the library reads the description up to
            // its terminating zero: that zero must lie inside the header.
            if (descriptionChars == 0 && descriptionAt != 0) {
                if (descriptionAt < 88 || descriptionAt % 2 != 0)
                    return false;
                qint64 at = descriptionAt;
                while (at + 2 <= size && (d[at] != 0 || d[at + 1] != 0))
                    at += 2;
                if (at + 2 > size)
                    return false;
            }
            if (size >= 100) {
                const qint64 formatBytes = U32(d, 88), formatAt = U32(d, 92);
                if (formatBytes > 0 && (formatAt < 100 || formatAt + formatBytes > size))
                    return false;
            }
        } else if (type == 1) {
            return false;
        }
        if (type == 14)
            return true;
        pos += size;
    }
    return false;
}

// The natural size of an EMF in pixels at screen resolution: its frame
// (hundredths of a millimetre), or where the frame is empty its bounds
// (pixels of the device it was made on) scaled by that device's resolution.
bool EmfNaturalSize(const QByteArray& d, int& width, int& height, QString& error)
{
    const QString damaged = DamagedImageMessage();
    if (d.size() < 88 || U32(d, 0) != 1 || U32(d, 40) != 0x464D4520u) {
        error = damaged;
        return false;
    }
    const uint32_t headerSize = U32(d, 4);
    if (headerSize < 88 || headerSize > uint32_t(d.size())) {
        error = damaged;
        return false;
    }
    const double frameW = double(I32(d, 32)) - I32(d, 24);
    const double frameH = double(I32(d, 36)) - I32(d, 28);
    double w = 0, h = 0;
    if (frameW > 0 && frameH > 0) {
        w = frameW / 2540.0 * kScreenDpi;
        h = frameH / 2540.0 * kScreenDpi;
    } else {
        const double boundsW = double(I32(d, 16)) - I32(d, 8) + 1;
        const double boundsH = double(I32(d, 20)) - I32(d, 12) + 1;
        if (!(boundsW > 0 && boundsH > 0)) {
            error = damaged;
            return false;
        }
        const double devW = I32(d, 72), devH = I32(d, 76), mmW = I32(d, 80), mmH = I32(d, 84);
        const double scaleX = devW > 0 && mmW > 0 ? kScreenDpi / (devW / mmW * 25.4) : 1;
        const double scaleY = devH > 0 && mmH > 0 ? kScreenDpi / (devH / mmH * 25.4) : 1;
        w = boundsW * scaleX;
        h = boundsH * scaleY;
    }
    // Sizes beyond any picture stay beyond it, without overflowing an int.
    width = int(std::clamp(std::round(w), 1.0, 1e9));
    height = int(std::clamp(std::round(h), 1.0, 1e9));
    return true;
}

// The natural size a placeable WMF header declares (inches at its own
// units per inch), only to refuse oversized frames before the library runs.
bool PlaceableWmfSize(const QByteArray& d, int& width, int& height)
{
    if (d.size() < 22 || U32(d, 0) != 0x9AC6CDD7u)
        return false;
    const double w = std::abs(double(int16_t(U16(d, 10))) - int16_t(U16(d, 6)));
    const double h = std::abs(double(int16_t(U16(d, 12))) - int16_t(U16(d, 8)));
    const double unitsPerInch = U16(d, 14);
    if (unitsPerInch <= 0 || w <= 0 || h <= 0)
        return false;
    width = int(std::clamp(std::round(w / unitsPerInch * kScreenDpi), 1.0, 1e9));
    height = int(std::clamp(std::round(h / unitsPerInch * kScreenDpi), 1.0, 1e9));
    return true;
}

// Every record may paint the whole page, and a render abandoned by the time
// bound runs on until it is done: records times pixels is capped, so that
// even then it ends within minutes. A small preview of a drawing is held to
// the drawing's natural size, so that it never shows what cannot be opened.
constexpr double kMaxDrawingWork = 1e11;

// The records of a WMF, counted by their sizes (at most the cap on EMF
// records: the count only weighs the work).
qint64 WmfRecordCount(const QByteArray& d)
{
    qsizetype pos = U32(d, 0) == 0x9AC6CDD7u ? 22 : 0;
    if (pos + 18 > d.size())
        return 0;
    pos += qsizetype(U16(d, pos + 2)) * 2;
    qint64 count = 0;
    while (pos + 6 <= d.size() && count < kMaxEmfRecords) {
        const qint64 words = U32(d, pos);
        ++count;
        if (words < 3 || words * 2 > d.size() - pos)
            break;
        pos += qsizetype(words * 2);
    }
    return count;
}

// What one bitmap in a WMF record may take once unpacked.
constexpr qint64 kMaxWmfBitmapBytes = 64LL << 20;

// Checks one device-independent bitmap of a WMF record (at `at`, `length`
// bytes to the record's end) the way the WMF library reads it: a header of
// 12 bytes or of 40 and more lying inside the record, a depth and
// compression it can unpack, a palette and (uncompressed) the rows it
// declares inside the record, and an unpacked size within reason. The
// library reads whatever a header declares without looking at the record's
// end: a header size under 40 makes it skip 2^64 bytes one at a time, and a
// header cut by the record's end reads as a size of four billion. The
// SETDIBTODEV record may state the bitmap's width and height itself.
bool WmfBitmapSound(const QByteArray& d, qsizetype at, qint64 length, uint16_t recordWidth, uint16_t recordHeight)
{
    if (length < 4)
        return false;
    const qint64 headerSize = U32(d, at);
    uint32_t width = 0, height = 0, colors = 0, compression = 0;
    uint16_t bitCount = 0;
    qint64 paletteEntry = 4;
    qint64 masks = 0;
    if (headerSize == 12) {
        if (length < 12)
            return false;
        width = U16(d, at + 4);
        height = U16(d, at + 6);
        bitCount = U16(d, at + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40 || headerSize > length)
            return false;
        width = U32(d, at + 4);
        height = U32(d, at + 8);
        bitCount = U16(d, at + 14);
        compression = U32(d, at + 16);
        colors = U32(d, at + 32);
        // The library reads its colour masks as three words, and with a
        // longer header a further 48 bytes of colour space.
        if (compression == 3)
            masks = headerSize > 40 ? 54 : 6;
    }
    const bool depthKnown = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                            bitCount == 32;
    const bool packingKnown = compression == 0 || (compression == 1 && bitCount == 8) ||
                              (compression == 2 && bitCount == 4) ||
                              (compression == 3 && (bitCount == 16 || bitCount == 32));
    if (!depthKnown || !packingKnown)
        return false;
    // The library keeps the low 16 bits of each side.
    const qint64 bitmapWidth = recordWidth ? recordWidth : uint16_t(width);
    const qint64 bitmapHeight = recordHeight ? recordHeight : uint16_t(height);
    if (bitmapWidth == 0 || bitmapHeight == 0)
        return false;
    qint64 paletteSize = 0;
    if (colors != 0 || bitCount <= 8) {
        paletteSize = colors;
        if (bitCount <= 8)
            paletteSize = std::min<qint64>(paletteSize, qint64(1) << bitCount);
    }
    const qint64 unpackedBits = compression == 2 ? 8 : bitCount;   // 4-bit runs unpack to a byte a pixel
    const qint64 rowBytes = 4 * ((bitmapWidth * unpackedBits + 31) / 32);
    const qint64 bitsBytes = rowBytes * bitmapHeight;
    if (bitsBytes > kMaxWmfBitmapBytes)
        return false;
    const qint64 before = headerSize + masks + paletteSize * paletteEntry;
    if (before > length)
        return false;
    // Run-length packed rows are read up to the record's end; plain rows
    // must all be there.
    return compression == 1 || compression == 2 || before + bitsBytes <= length;
}

// Walks the records of a WMF as the library plays them and checks the
// bitmap each bitmap record carries.
bool WmfBitmapsSound(const QByteArray& d)
{
    qsizetype pos = U32(d, 0) == 0x9AC6CDD7u ? 22 : 0;
    if (pos + 18 > d.size())
        return true;   // no records: the library refuses the file itself
    pos += qsizetype(U16(d, pos + 2)) * 2;
    for (qint64 count = 0; pos + 6 <= d.size() && count < kMaxEmfRecords; ++count) {
        const qint64 words = U32(d, pos);
        const uint16_t function = U16(d, pos + 4);
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        const qint64 params = words - 3;   // parameter words
        // Where each bitmap record's bitmap starts, in parameter words.
        qint64 offset = -1;
        uint16_t recordWidth = 0, recordHeight = 0;
        switch (function) {
        case 0x0940:   // DIBBITBLT; nine parameters carry no bitmap
            offset = params == 9 ? -1 : 8;
            break;
        case 0x0B41:   // DIBSTRETCHBLT
            offset = 10;
            break;
        case 0x0F43:   // STRETCHDIB
            offset = 11;
            break;
        case 0x0D33:   // SETDIBTODEV
            offset = 9;
            if (params > 2) {
                recordWidth = U16(d, pos + 6 + 4);
                recordHeight = U16(d, pos + 6 + 2);
            }
            break;
        case 0x0142:   // DIBCREATEPATTERNBRUSH
            offset = 2;
            break;
        default:
            break;
        }
        if (offset >= 0) {
            if (params < offset ||
                !WmfBitmapSound(d, pos + 6 + qsizetype(offset) * 2, (params - offset) * 2, recordWidth, recordHeight))
                return false;
        }
        pos += qsizetype(words * 2);
    }
    return true;
}

// A drawing rendered larger than this takes longer than the time bound
// allows, and the render could not be stopped while it holds its memory;
// such sizes are refused as oversized pictures are.
constexpr qint64 kMaxMetafilePixels = 40LL * 1000 * 1000;

// Refuses the render size (and the natural size, for a full-size load) the
// way the other readers refuse oversized pictures.
bool ChooseSize(int naturalWidth, int naturalHeight, qint64 records, const TImageLoadOptions& options, QSize& size,
                QString& error)
{
    if (naturalWidth <= 0 || naturalHeight <= 0) {
        error = DamagedImageMessage();
        return false;
    }
    // A small version (a thumbnail) says what opening the file would: a
    // drawing refused at its natural size is refused at any size.
    const auto tooMuch = [records](qint64 w, qint64 h) {
        return w * h > kMaxMetafilePixels ||
               double(w) * double(h) * double(std::max<qint64>(records, 1)) > kMaxDrawingWork;
    };
    if ((options.RequestedWidth > 0 || options.RequestedHeight > 0) &&
        (naturalWidth > kMaxImageSide || naturalHeight > kMaxImageSide || tooMuch(naturalWidth, naturalHeight))) {
        error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(naturalWidth).arg(naturalHeight);
        return false;
    }
    size = imageio::MetafileRenderSize(naturalWidth, naturalHeight, options.RequestedWidth, options.RequestedHeight);
    if (qint64(size.width()) * size.height() > kMaxMetafilePixels ||
        double(size.width()) * size.height() * double(std::max<qint64>(records, 1)) > kMaxDrawingWork) {
        error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(size.width()).arg(size.height());
        return false;
    }
    return CheckImageSize(size.width(), size.height(), &error);
}

// The pictures the SVG may carry, all together: the renderer decodes each
// whole when it reads the SVG, whatever size the picture declares.
constexpr qint64 kMaxEmbeddedPixels = 64LL * 1000 * 1000;

// The SVG the EMF library wrote may hold only pictures of its own (data
// addresses), of a size that fits: a reference to anything else (a file on
// this machine) in a hostile metafile's text, or a small compressed picture
// declaring a huge size, is refused before the renderer reads it.
bool EmbeddedPicturesFit(const char* svg, size_t length)
{
    static const char kHref[] = "href=";
    const char* end = svg + length;
    qint64 pixels = 0;
    for (const char* p = svg; p < end;) {
        const char* hit = static_cast<const char*>(memmem(p, size_t(end - p), kHref, sizeof kHref - 1));
        if (!hit)
            return true;
        const char* value = hit + sizeof kHref - 1;
        const char quote = value < end ? *value : 0;
        if (quote == '"' || quote == '\'')
            ++value;
        if (size_t(end - value) < 5 || std::memcmp(value, "data:", 5) != 0)
            return false;
        const char* stop = static_cast<const char*>(std::memchr(value, quote == '\'' ? '\'' : '"', size_t(end - value)));
        if (!stop)
            return false;
        const char* comma = static_cast<const char*>(std::memchr(value, ',', size_t(stop - value)));
        if (!comma)
            return false;
        QByteArray encoded = QByteArray::fromRawData(comma + 1, qsizetype(stop - comma - 1));
        QByteArray bytes = QByteArray::fromBase64(encoded);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
            return false;
        pixels += qint64(size.width()) * size.height();
        if (pixels > kMaxEmbeddedPixels)
            return false;
        p = stop;
    }
    return true;
}

bool RenderEmf(const QByteArray& data, const TImageLoadOptions& options, QImage& out, QString& error)
{
    const QString damaged = DamagedImageMessage();
    int naturalWidth = 0, naturalHeight = 0;
    QSize size;
    qint64 records = 0;
    if (!EmfRecordsSound(data, records)) {
        error = damaged;
        return false;
    }
    if (!EmfNaturalSize(data, naturalWidth, naturalHeight, error) ||
        !ChooseSize(naturalWidth, naturalHeight, records, options, size, error))
        return false;

    char* svg = nullptr;
    size_t svgLength = 0;
    {
        std::lock_guard lock(g_emfMutex);
        generatorOptions generator{};
        char noNamespace[] = "";
        generator.nameSpace = noNamespace;
        generator.verbose = false;
        generator.emfplus = true;
        generator.svgDelimiter = true;
        // The library takes the buffer as writable but only reads it.
        const int converted = emf2svg(const_cast<char*>(data.constData()), size_t(data.size()), &svg, &svgLength,
                                      &generator);
        if (converted != 1 || !svg) {
            std::free(svg);
            error = damaged;
            return false;
        }
    }
    const std::unique_ptr<char, decltype(&std::free)> svgOwner(svg, &std::free);
    if (svgLength == 0 || svgLength > kMaxSvgBytes || !EmbeddedPicturesFit(svg, svgLength)) {
        error = damaged;
        return false;
    }
    QSvgRenderer renderer(QByteArray::fromRawData(svg, qsizetype(svgLength)));
    if (!renderer.isValid()) {
        error = damaged;
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    out = std::move(image);
    return true;
}

}  // namespace

TMetafileKind imageio::MetafileKindOf(const QByteArray& head)
{
    if (head.size() >= 44 && U32(head, 0) == 1 && U32(head, 40) == 0x464D4520u)
        return TMetafileKind::Emf;
    if (head.size() >= 4 && U32(head, 0) == 0x9AC6CDD7u)
        return TMetafileKind::Wmf;
    // The plain header: type 1 (memory) or 2 (disk), nine words long,
    // version 1.0 or 3.0, and a parameter count of zero.
    if (head.size() >= 18) {
        const uint16_t type = U16(head, 0), words = U16(head, 2), version = U16(head, 4);
        if ((type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300) && U16(head, 16) == 0)
            return TMetafileKind::Wmf;
    }
    return TMetafileKind::None;
}

QSize imageio::MetafileRenderSize(int naturalWidth, int naturalHeight, int requestedWidth, int requestedHeight)
{
    if (requestedWidth <= 0 || requestedHeight <= 0 || naturalWidth <= 0 || naturalHeight <= 0)
        return {naturalWidth, naturalHeight};
    const auto clampSide = [](double v) { return int(std::clamp(std::round(v), 1.0, 1e9)); };
    if (requestedWidth > requestedHeight)
        return {requestedWidth, clampSide(double(requestedWidth) * naturalHeight / naturalWidth)};
    return {clampSide(double(requestedHeight) * naturalWidth / naturalHeight), requestedHeight};
}

bool imageio::RenderMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                             const TImageLoadOptions& options, QString& error)
{
    out.Clear();
    const TMetafileKind kind = MetafileKindOf(data);
    if (kind == TMetafileKind::None || data.size() > kMaxMetafileBytes) {
        error = kind == TMetafileKind::None ? DamagedImageMessage()
                                            : QStringLiteral("Изображение слишком велико (%1 МБ)").arg(data.size() >> 20);
        return false;
    }
    QImage image;
    bool ok = false;
    if (kind == TMetafileKind::Emf) {
        ok = RenderEmf(data, options, image, error);
    } else {
        if (!WmfBitmapsSound(data)) {
            error = DamagedImageMessage();
            return false;
        }
        const qint64 records = WmfRecordCount(data);
        int declaredWidth = 0, declaredHeight = 0;
        QSize declared;
        if (PlaceableWmfSize(data, declaredWidth, declaredHeight) &&
            !ChooseSize(declaredWidth, declaredHeight, records, options, declared, error))
            return false;
        std::lock_guard lock(g_wmfMutex);
        ok = RenderWmfToImage(
            data,
            [&](int naturalWidth, int naturalHeight, QSize& size, QString& sizeError) {
                return ChooseSize(naturalWidth, naturalHeight, records, options, size, sizeError);
            },
            image, error);
    }
    if (!ok)
        return false;
    out.FromQImage(image);
    if (!out.HasAlphaChannel())
        out.AlphaChannel();
    params.FileType = TImageFileFormat::Metafile;
    params.DpiX = params.DpiY = kScreenDpi;
    return true;
}

bool imageio::ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                           const TImageLoadOptions& options, QString& error)
{
    struct TJob {
        QByteArray data;
        TImageLoadOptions options;
        TIEBitmap out;
        TImageIOParams params;
        QString error;
        bool ok = false;
        bool done = false;
        bool abandoned = false;
        std::mutex mutex;
        std::condition_variable finished;
    };
    out.Clear();
    static std::once_flag waitAtExit;
    std::call_once(waitAtExit, [] { qAddPostRoutine(WaitForAbandonedRenders); });
    {
        std::lock_guard lock(g_abandonedMutex);
        if (g_abandonedRunning >= kMaxAbandonedRenders) {
            error = DamagedImageMessage();
            return false;
        }
    }
    auto job = std::make_shared<TJob>();
    job->data = data;
    job->options = options;
    try {
        std::thread([job] {
            bool ok = false;
            try {
                const TLoadLimitScope limit(job->options.MaxPixels);
                ok = RenderMetafile(job->data, job->out, job->params, job->options, job->error);
            } catch (const std::bad_alloc&) {
                job->error = QStringLiteral("Недостаточно памяти для изображения");
            } catch (...) {
                job->error = DamagedImageMessage();
            }
            std::lock_guard lock(job->mutex);
            job->ok = ok;
            job->done = true;
            if (job->abandoned) {
                std::lock_guard abandonedLock(g_abandonedMutex);
                --g_abandonedRunning;
                g_abandonedDone.notify_all();
            }
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    std::unique_lock lock(job->mutex);
    if (!job->finished.wait_for(lock, std::chrono::milliseconds(kMetafileRenderMillis), [&] { return job->done; })) {
        // The render cannot be stopped from outside; it is left to finish on
        // its own thread, which frees what it made.
        job->abandoned = true;
        {
            std::lock_guard abandonedLock(g_abandonedMutex);
            ++g_abandonedRunning;
        }
        error = DamagedImageMessage();
        return false;
    }
    if (!job->ok) {
        error = job->error;
        return false;
    }
    out = std::move(job->out);
    params.FileType = job->params.FileType;
    params.DpiX = job->params.DpiX;
    params.DpiY = job->params.DpiY;
    return true;
}
