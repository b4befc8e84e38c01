// EMF (EMF+ included) through the EMF-to-SVG library and Qt's SVG renderer,
// WMF through the WMF library's raster device; both libraries run in the
// decoder process. Our own checks of the records run here first. Both give
// a picture with its alpha.
#include "platform/imagesuite/MetafileIO.h"

#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QtSvg/QSvgRenderer>

#include "platform/text/Encoding.h"
#include "shell/lang/QovLocalization.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "platform/rawproc/MetafileProcess.h"

namespace {

using imageio::TMetafileKind;

// A metafile is a list of drawing commands: a few megabytes already make a
// very complex picture. Larger files are refused before any parsing.
constexpr qsizetype kMaxMetafileBytes = qsizetype(metafilewire::kMaxMetafileBytes);
// The SVG text the EMF library writes for a file within that size.
constexpr size_t kMaxSvgBytes = 256u << 20;
// Records a drawing may hold (the decoder process checks a WMF's the same).
constexpr qint64 kMaxDrawingRecords = 500 * 1000;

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

// Drawing states saved and not yet restored. Each costs the drawing
// libraries a copy of the whole state; real drawings nest a few dozen deep.
constexpr int kMaxSavedStates = 10000;

// The deepest nesting of the WMF's saved states (META_SAVEDC, META_RESTOREDC
// with a relative or absolute level), walked as the library plays them.
int WmfSaveDepth(const QByteArray& d)
{
    qsizetype pos = U32(d, 0) == 0x9AC6CDD7u ? 22 : 0;
    if (pos + 18 > d.size())
        return 0;
    pos += qsizetype(U16(d, pos + 2)) * 2;
    int depth = 0, deepest = 0;
    for (qint64 count = 0; pos + 6 <= d.size() && count < kMaxEmfRecords; ++count) {
        const qint64 words = U32(d, pos);
        const uint16_t function = U16(d, pos + 4);
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        if (function == 0x001E) {
            deepest = std::max(deepest, ++depth);
        } else if (function == 0x0127 && words >= 4) {
            const int level = int16_t(U16(d, pos + 6));
            if (level < 0 && -level <= depth)
                depth += level;
            else if (level > 0 && level <= depth)
                depth = level - 1;
        }
        pos += qsizetype(words * 2);
    }
    return deepest;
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

// A drawing rendered larger than this is refused as oversized pictures are:
// its painting could not be bounded sensibly.
constexpr qint64 kMaxMetafilePixels = 40LL * 1000 * 1000;

// Refuses the render size (and the natural size, for a full-size load) the
// way the other readers refuse oversized pictures.
bool ChooseSize(int naturalWidth, int naturalHeight, const TImageLoadOptions& options, QSize& size, QString& error)
{
    if (naturalWidth <= 0 || naturalHeight <= 0) {
        error = DamagedImageMessage();
        return false;
    }
    // A small version (a thumbnail) says what opening the file would: a
    // drawing refused at its natural size is refused at any size.
    if ((options.RequestedWidth > 0 || options.RequestedHeight > 0) &&
        (naturalWidth > kMaxImageSide || naturalHeight > kMaxImageSide ||
         qint64(naturalWidth) * naturalHeight > kMaxMetafilePixels)) {
        error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(naturalWidth).arg(naturalHeight);
        return false;
    }
    size = imageio::MetafileRenderSize(naturalWidth, naturalHeight, options.RequestedWidth, options.RequestedHeight);
    if (qint64(size.width()) * size.height() > kMaxMetafilePixels) {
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

// EMF records this file reads or writes.
enum : uint32_t {
    kEmrEof = 14,
    kEmrSetTextColor = 24,
    kEmrSetBkColor = 25,
    kEmrMoveToEx = 27,
    kEmrExcludeClipRect = 29,
    kEmrIntersectClipRect = 30,
    kEmrSaveDc = 33,
    kEmrRestoreDc = 34,
    kEmrSelectObject = 37,
    kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39,
    kEmrDeleteObject = 40,
    kEmrLineTo = 54,
    kEmrBeginPath = 59,
    kEmrEndPath = 60,
    kEmrCloseFigure = 61,
    kEmrFillPath = 62,
    kEmrStrokeAndFillPath = 63,
    kEmrStrokePath = 64,
    kEmrSelectClipPath = 67,
    kEmrAbortPath = 68,
    kEmrComment = 70,
    kEmrExtSelectClipRgn = 75,
    kEmrExtCreatePen = 95,
};

// How a clip shape joins the clip in force (the region modes of the format).
enum : int { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

// The EMF library draws no clipping at all. The file handed to it is
// rewritten so that each change of the clip paints a shape in a colour of
// its own (a marker) that the painter below recognises and never draws: a
// new clip paints its shape, a return to an earlier clip (a restored state)
// paints a token shape in the earlier clip's colour.
struct TClipState {
    int parent = -1;   // the clip this one was made from; -1 for "no clip"
    int mode = 0;      // how its shape joins the parent's
};
struct TClipPlan {
    std::vector<TClipState> states;   // [0]: no clip
    QHash<QRgb, int> stateOfColor;    // marker colour (0xRRGGBB) -> state
};
// Each marker adds a dozen records (under 200 bytes) to the file, and each
// state a clip path the painter keeps: a drawing that changes its clip more
// often than this is refused as too complex.
constexpr int kMaxClipMarkers = 50000;

QRgb RgbOfColorRef(uint32_t colorRef)
{
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

struct TEmfOut {
    QByteArray bytes;
    qint64 records = 0;
    void Record(uint32_t type, std::initializer_list<uint32_t> params)
    {
        const uint32_t size = uint32_t(8 + 4 * params.size());
        Word(type);
        Word(size);
        for (uint32_t p : params)
            Word(p);
        ++records;
    }
    void Raw(const QByteArray& d, qsizetype at, qsizetype size)
    {
        bytes.append(d.constData() + at, size);
        ++records;
    }
    void Word(uint32_t v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        bytes.append(b, 4);
    }
};

// Checks the nesting of saved states and, where the file clips, writes the
// rewritten file and its plan (rewritten stays empty when nothing clips or
// the file carries EMF+ records, which bring their own clipping). False with
// a message for a nesting past kMaxSavedStates.
bool PlanEmfClipping(const QByteArray& d, QByteArray& rewritten, TClipPlan& plan, QString& error)
{
    rewritten.clear();
    const qint64 total = d.size();
    QSet<QRgb> used;
    bool clips = false, emfPlus = false;
    int depth = 0;
    for (qint64 pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos), size = U32(d, pos + 4);
        const auto colorAt = [&](qint64 offset) {
            if (offset + 4 <= size)
                used.insert(RgbOfColorRef(U32(d, pos + offset)));
        };
        switch (type) {
        case kEmrSaveDc:
            if (++depth > kMaxSavedStates) {
                error = imageio::MetafileTooComplexMessage();
                return false;
            }
            break;
        case kEmrRestoreDc:
            if (size >= 12) {
                const int level = I32(d, pos + 8);
                if (level < 0 && -qint64(level) <= depth)
                    depth += level;
                else if (level > 0 && level <= depth)
                    depth = level - 1;
            }
            break;
        case kEmrCreateBrushIndirect: colorAt(16); break;
        case kEmrCreatePen: colorAt(24); break;
        case kEmrExtCreatePen: colorAt(40); break;
        case kEmrSetTextColor:
        case kEmrSetBkColor: colorAt(8); break;
        case kEmrComment:
            if (size >= 16 && U32(d, pos + 12) == 0x2B464D45u)   // "EMF+"
                emfPlus = true;
            break;
        case kEmrIntersectClipRect:
        case kEmrExcludeClipRect:
        case kEmrSelectClipPath:
        case kEmrExtSelectClipRgn: clips = true; break;
        default: break;
        }
        if (type == kEmrEof)
            break;
        pos += size;
    }
    const uint32_t markerHandle = U16(d, 56);
    if (!clips || emfPlus || markerHandle >= 0xFFFF)
        return true;

    // Marker colours: a walk over all colours that skips those the file uses.
    QRgb candidate = 0x3B7A1D;
    const auto nextColor = [&] {
        do
            candidate = (candidate + 0x9E3779) & 0xFFFFFF;
        while (used.contains(candidate));
        return candidate;
    };
    std::vector<QRgb> colorOfState;
    const auto newState = [&](int parent, int mode) {
        if (colorOfState.size() >= 0xFFFFFF - size_t(used.size()))
            return -1;
        const QRgb color = nextColor();
        plan.states.push_back({parent, mode});
        colorOfState.push_back(color);
        plan.stateOfColor.insert(color, int(plan.states.size() - 1));
        return int(plan.states.size() - 1);
    };
    newState(-1, 0);

    TEmfOut out;
    int markers = 0;
    // The brush a marker paints with, on a state of its own.
    const auto markerBrush = [&](int state) {
        ++markers;
        const QRgb rgb = colorOfState[size_t(state)];
        const uint32_t colorRef = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        TEmfOut head;
        head.Record(kEmrSaveDc, {});
        head.Record(kEmrCreateBrushIndirect, {markerHandle, 0 /* solid */, colorRef, 0});
        head.Record(kEmrSelectObject, {markerHandle});
        head.Record(kEmrSelectObject, {0x80000008u});   // no pen
        return head;
    };
    const auto markerEnd = [&] {
        out.Record(kEmrFillPath, {0, 0, 0, 0});
        out.Record(kEmrRestoreDc, {uint32_t(-1)});
        out.Record(kEmrDeleteObject, {markerHandle});
    };
    // A marker with a rectangle for its shape.
    const auto rectMarker = [&](int state, int32_t l, int32_t t, int32_t r, int32_t b) {
        const TEmfOut head = markerBrush(state);
        out.bytes += head.bytes;
        out.records += head.records;
        out.Record(kEmrBeginPath, {});
        out.Record(kEmrMoveToEx, {uint32_t(l), uint32_t(t)});
        out.Record(kEmrLineTo, {uint32_t(r), uint32_t(t)});
        out.Record(kEmrLineTo, {uint32_t(r), uint32_t(b)});
        out.Record(kEmrLineTo, {uint32_t(l), uint32_t(b)});
        out.Record(kEmrCloseFigure, {});
        out.Record(kEmrEndPath, {});
        markerEnd();
    };

    std::vector<int> saved;
    int current = 0;
    bool inPath = false;          // between BEGINPATH and ENDPATH
    qsizetype pathStart = -1;     // where the path waiting for its use begins in out
    for (qint64 pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos), size = U32(d, pos + 4);
        const bool pathPending = pathStart >= 0;
        const auto restoreTo = [&](int state) {
            if (state == current)
                return;
            current = state;
            if (!inPath && !pathPending)
                rectMarker(state, 0, 0, 1, 1);
        };
        switch (type) {
        case kEmrSaveDc:
            saved.push_back(current);
            out.Raw(d, qsizetype(pos), qsizetype(size));
            break;
        case kEmrRestoreDc: {
            out.Raw(d, qsizetype(pos), qsizetype(size));
            const int level = size >= 12 ? I32(d, pos + 8) : 0;
            const qint64 count = qint64(saved.size());
            qint64 keep = -1;
            if (level < 0 && -qint64(level) <= count)
                keep = count + level;
            else if (level > 0 && level <= count)
                keep = level - 1;
            if (keep >= 0) {
                const int state = saved[size_t(keep)];
                saved.resize(size_t(keep));
                restoreTo(state);
            }
            break;
        }
        case kEmrBeginPath:
            inPath = true;
            pathStart = out.bytes.size();
            out.Raw(d, qsizetype(pos), qsizetype(size));
            break;
        case kEmrEndPath:
            inPath = false;
            out.Raw(d, qsizetype(pos), qsizetype(size));
            break;
        case kEmrAbortPath:
        case kEmrFillPath:
        case kEmrStrokePath:
        case kEmrStrokeAndFillPath:
            inPath = false;
            pathStart = -1;
            out.Raw(d, qsizetype(pos), qsizetype(size));
            break;
        case kEmrSelectClipPath: {
            const int mode = size >= 12 ? I32(d, pos + 8) : kRgnCopy;
            const int state = pathPending && !inPath && mode >= kRgnAnd && mode <= kRgnCopy
                                  ? newState(current, mode)
                                  : -1;
            if (state < 0) {
                out.Raw(d, qsizetype(pos), qsizetype(size));
                break;
            }
            // The path already written paints the marker: its brush goes in
            // ahead of it, and it is filled where the clip was selected.
            const TEmfOut head = markerBrush(state);
            out.bytes.insert(pathStart, head.bytes);
            out.records += head.records;
            markerEnd();
            pathStart = -1;
            current = state;
            break;
        }
        case kEmrIntersectClipRect:
        case kEmrExcludeClipRect: {
            out.Raw(d, qsizetype(pos), qsizetype(size));
            if (inPath || pathPending || size < 24)
                break;
            const int state = newState(current, type == kEmrIntersectClipRect ? kRgnAnd : kRgnDiff);
            if (state < 0)
                break;
            current = state;
            rectMarker(state, I32(d, pos + 8), I32(d, pos + 12), I32(d, pos + 16), I32(d, pos + 20));
            break;
        }
        case kEmrExtSelectClipRgn:
            out.Raw(d, qsizetype(pos), qsizetype(size));
            // Regions come in device units, which only the reference
            // device knows; an empty region with the copy mode takes the
            // clip away.
            if (size >= 16 && U32(d, pos + 8) == 0 && U32(d, pos + 12) == kRgnCopy)
                restoreTo(0);
            break;
        default:
            out.Raw(d, qsizetype(pos), qsizetype(size));
            break;
        }
        if (markers > kMaxClipMarkers) {
            error = imageio::MetafileTooComplexMessage();
            return false;
        }
        if (type == kEmrEof)
            break;
        pos += size;
    }
    // The header counts what the file now holds and the marker's handle.
    rewritten = out.bytes;
    qToLittleEndian<quint32>(quint32(rewritten.size()), rewritten.data() + 48);
    qToLittleEndian<quint32>(quint32(out.records), rewritten.data() + 52);
    qToLittleEndian<quint16>(quint16(markerHandle + 1), rewritten.data() + 56);
    return true;
}

// A file with EMF+ records carries each fill twice: as an EMF+ record,
// whose colour may be partly transparent, and after it as the plain
// records older readers draw, which have no transparency. The EMF library
// draws the plain ones, so a shape filled at 50 % would come opaque. Each
// brush the plain records make after a transparent EMF+ fill (up to the
// next EMF+ records) gets a colour of its own that the file does not use
// (a marker); the SVG the library writes is then given the real colour and
// its opacity wherever a marker stands.
struct TEmfTransparency {
    QHash<QRgb, QRgb> argbOfMarker;   // marker 0xRRGGBB -> the fill's 0xAARRGGBB
};

// EMF+ records that fill with a brush (its id or, with the flag 0x8000,
// its colour in the first word of the data).
bool IsEmfPlusFill(uint16_t type)
{
    switch (type) {
    case 0x400A:   // FillRects
    case 0x400C:   // FillPolygon
    case 0x400E:   // FillEllipse
    case 0x4010:   // FillPie
    case 0x4013:   // FillRegion
    case 0x4014:   // FillPath
    case 0x4016:   // FillClosedCurve
        return true;
    default:
        return false;
    }
}

void PlanEmfTransparency(const QByteArray& d, QByteArray& rewritten, TEmfTransparency& plan)
{
    rewritten.clear();
    const qint64 total = d.size();
    QSet<QRgb> used;
    QHash<uint32_t, QRgb> solidBrushes;   // EMF+ brush object id -> ARGB
    // Where each plain brush record stands and the ARGB it is to draw with.
    std::vector<std::pair<qint64, QRgb>> brushes;
    // The transparent fill whose plain records follow (alpha 255: none).
    QRgb pending = 0xFF000000u;
    for (qint64 pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos), size = U32(d, pos + 4);
        if (size < 8 || size > total - pos)
            break;
        if (type == kEmrCreateBrushIndirect && size >= 24) {
            used.insert(RgbOfColorRef(U32(d, pos + 16)));
            if (qAlpha(pending) < 255 && U32(d, pos + 12) == 0)   // a solid brush
                brushes.emplace_back(pos + 16, pending);
        } else if ((type == kEmrCreatePen && size >= 28) || (type == kEmrExtCreatePen && size >= 44)) {
            used.insert(RgbOfColorRef(U32(d, pos + (type == kEmrCreatePen ? 24 : 40))));
        } else if (type == kEmrComment && size >= 16 && U32(d, pos + 12) == 0x2B464D45u) {   // "EMF+"
            pending = 0xFF000000u;
            const qint64 end = pos + 8 + 4 + std::min<qint64>(U32(d, pos + 8), size - 12);
            for (qint64 at = pos + 16; at + 12 <= end;) {
                const uint16_t plusType = U16(d, at), flags = U16(d, at + 2);
                const qint64 plusSize = U32(d, at + 4);
                if (plusSize < 12 || plusSize > end - at)
                    break;
                if (plusType == 0x4008 && ((flags >> 8) & 0x7F) == 1 && plusSize >= 24 && U32(d, at + 16) == 0) {
                    // A brush object: version, type (0: solid), colour.
                    solidBrushes.insert(flags & 0xFF, U32(d, at + 20));
                } else if (IsEmfPlusFill(plusType) && plusSize >= 16) {
                    const uint32_t brush = U32(d, at + 12);
                    const std::optional<QRgb> argb =
                        (flags & 0x8000) ? std::optional<QRgb>(brush)
                                         : (solidBrushes.contains(brush & 0xFF) ? std::optional<QRgb>(solidBrushes.value(brush & 0xFF))
                                                                               : std::nullopt);
                    if (argb && qAlpha(*argb) < 255)
                        pending = *argb;
                }
                at += plusSize;
            }
        }
        if (type == kEmrEof)
            break;
        pos += size;
    }
    if (brushes.empty())
        return;
    rewritten = d;
    QHash<QRgb, QRgb> markerOfArgb;
    QRgb candidate = 0x5A1C3D;
    for (const auto& [at, argb] : brushes) {
        if (!markerOfArgb.contains(argb)) {
            do
                candidate = (candidate + 0x9E3779) & 0xFFFFFF;
            while (used.contains(candidate) || plan.argbOfMarker.contains(candidate));
            markerOfArgb.insert(argb, candidate);
            plan.argbOfMarker.insert(candidate, argb);
        }
        const QRgb marker = markerOfArgb.value(argb);
        const uint32_t colorRef = ((marker >> 16) & 0xFF) | (marker & 0xFF00) | ((marker & 0xFF) << 16);
        qToLittleEndian<quint32>(colorRef, rewritten.data() + at);
    }
}

// The SVG with each marker colour replaced by the fill's colour and its
// opacity.
QByteArray WithTransparency(const QByteArray& svg, const TEmfTransparency& plan)
{
    QByteArray out = svg;
    for (auto it = plan.argbOfMarker.cbegin(); it != plan.argbOfMarker.cend(); ++it) {
        const QByteArray marker = QByteArray::number(it.key() & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
        const QRgb argb = it.value();
        const QByteArray colour = QByteArray::number(argb & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
        const QByteArray opacity = QByteArray::number(qAlpha(argb) / 255.0, 'f', 4);
        for (const char* attribute : {"fill", "stroke"}) {
            const QByteArray name(attribute);
            out.replace(name + "=\"#" + marker + "\"", name + "=\"#" + colour + "\" " + name + "-opacity=\"" + opacity + "\"");
            out.replace(name + "=\"#" + marker.toLower() + "\"",
                        name + "=\"#" + colour + "\" " + name + "-opacity=\"" + opacity + "\"");
        }
    }
    return out;
}

// The EMF a WMF carries whole in its comment records, as drawing programs
// write it for readers that know EMF (comments "WMFC" of type 1, the EMF
// in chunks in order); empty when there is none or its chunks do not add
// up.
QByteArray EmbeddedEmf(const QByteArray& d)
{
    qsizetype pos = d.size() >= 4 && U32(d, 0) == 0x9AC6CDD7u ? 22 : 0;
    if (pos + 18 > d.size())
        return {};
    pos += qsizetype(U16(d, pos + 2)) * 2;
    QByteArray emf;
    qint64 declared = -1;
    for (qint64 count = 0; pos + 6 <= d.size() && count < kMaxEmfRecords; ++count) {
        const qint64 words = U32(d, pos);
        const uint16_t function = U16(d, pos + 4);
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        // META_ESCAPE with MFCOMMENT and its byte count, then the comment's
        // own header: "WMFC", type 1, version, checksum, flags, record
        // count, this chunk's size, the bytes still to come, the whole
        // EMF's size; the chunk follows at byte 44 of the record.
        if (function == 0x0626 && words * 2 >= 44 && U16(d, pos + 6) == 0x000F &&
            U32(d, pos + 10) == 0x43464D57u && U32(d, pos + 14) == 1) {
            const qint64 chunk = U32(d, pos + 32), remaining = U32(d, pos + 36), whole = U32(d, pos + 40);
            if (chunk > words * 2 - 44 || whole > kMaxMetafileBytes || (declared >= 0 && whole != declared))
                return {};
            declared = whole;
            emf.append(d.constData() + pos + 44, qsizetype(chunk));
            if (emf.size() > declared || qint64(emf.size()) + remaining != declared)
                return {};
        }
        pos += qsizetype(words * 2);
    }
    if (declared <= 0 || emf.size() != declared)
        return {};
    return emf;
}

// A paint device over a picture whose painter draws what it is given while
// the painting asked for stays within kMaxMetafilePaintedPixels (each shape
// pays the area its bounds cover on the picture) and nothing after it, and
// which applies the clipping the markers of a clip plan describe (drawing
// no marker). Qt's SVG renderer draws through it: a drawing that asks for
// more painting than any drawing needs stops drawing, and the renderer's
// walk over what is left costs next to nothing. Now and then it asks the
// wait handler whether to go on, so a long drawing can be stopped.
class TBoundedPaintEngine final : public QPaintEngine {
public:
    TBoundedPaintEngine(QImage& image, const std::function<bool()>& keepGoing, const TClipPlan* plan)
        : QPaintEngine(QPaintEngine::AllFeatures), m_image(image), m_keepGoing(keepGoing), m_plan(plan)
    {
        if (m_plan) {
            m_clips.assign(m_plan->states.size(), TClip{false, false, {}});
            m_clips[0] = TClip{};
        }
    }
    bool Exceeded() const { return m_exceeded; }
    bool Stopped() const { return m_stopped; }

    bool begin(QPaintDevice*) override
    {
        if (!m_painter.begin(&m_image))
            return false;
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        return true;
    }
    bool end() override { return m_painter.end(); }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform) {
            m_transform = state.transform();
            m_painter.setTransform(m_transform);
        }
        if (flags & DirtyPen)
            m_painter.setPen(state.pen());
        if (flags & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (flags & DirtyBrushOrigin)
            m_painter.setBrushOrigin(state.brushOrigin());
        if (flags & DirtyBackground)
            m_painter.setBackground(state.backgroundBrush());
        if (flags & DirtyBackgroundMode)
            m_painter.setBackgroundMode(state.backgroundMode());
        if (flags & DirtyFont)
            m_painter.setFont(state.font());
        if (flags & DirtyHints) {
            const QPainter::RenderHints hints = state.renderHints();
            m_painter.setRenderHints(~hints, false);
            m_painter.setRenderHints(hints, true);
        }
        if (flags & DirtyCompositionMode)
            m_painter.setCompositionMode(state.compositionMode());
        if (flags & DirtyOpacity)
            m_painter.setOpacity(state.opacity());
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            if (flags & DirtyClipPath) {
                m_ownClip = state.clipOperation() == Qt::NoClip
                                ? std::optional<QPainterPath>()
                                : std::optional<QPainterPath>(m_transform.map(state.clipPath()));
            } else if (flags & DirtyClipRegion) {
                QPainterPath region;
                region.addRegion(state.clipRegion());
                m_ownClip = state.clipOperation() == Qt::NoClip ? std::optional<QPainterPath>()
                                                                : std::optional<QPainterPath>(m_transform.map(region));
            }
            m_ownClipEnabled = state.isClipEnabled();
            ApplyClip();
        }
    }

    void drawPath(const QPainterPath& path) override
    {
        if (Go(path.controlPointRect()) && !Marker(path))
            m_painter.drawPath(path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (!Go(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), count))
            return;
        if (mode == PolylineMode) {
            m_painter.drawPolyline(points, count);
            return;
        }
        if (m_plan && IsMarkerBrush()) {
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
            path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
            if (Marker(path))
                return;
        }
        m_painter.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        QRectF bounds;
        for (int i = 0; i < count; ++i)
            bounds = bounds.united(rects[i]);
        if (!Go(bounds, count))
            return;
        if (m_plan && IsMarkerBrush()) {
            QPainterPath path;
            for (int i = 0; i < count; ++i)
                path.addRect(rects[i]);
            if (Marker(path))
                return;
        }
        m_painter.drawRects(rects, count);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        QRectF bounds;
        for (int i = 0; i < count; ++i)
            bounds = bounds.united(QRectF(lines[i].p1(), lines[i].p2()).normalized());
        if (Go(bounds, count))
            m_painter.drawLines(lines, count);
    }
    void drawEllipse(const QRectF& r) override
    {
        if (Go(r))
            m_painter.drawEllipse(r);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        if (Go(QRectF(), count))
            m_painter.drawPoints(points, count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override
    {
        if (Go(r, qint64(pixmap.width()) * pixmap.height()))
            m_painter.drawPixmap(r, pixmap, source);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        if (Go(r, qint64(image.width()) * image.height()))
            m_painter.drawImage(r, image, source, flags);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override
    {
        if (Go(r, qint64(pixmap.width()) * pixmap.height()))
            m_painter.drawTiledPixmap(r, pixmap, offset);
    }

private:
    // Pays for a shape of these bounds (in the painter's coordinates, the
    // pen's width around them) and `extra` pixels more; false once the
    // drawing has asked for more than it may, or was stopped.
    bool Go(const QRectF& bounds, qint64 extra = 0)
    {
        if (m_exceeded || m_stopped)
            return false;
        const double pen = m_painter.pen().style() == Qt::NoPen ? 0 : std::max(1.0, m_painter.pen().widthF());
        const QRectF onPicture =
            m_transform.mapRect(bounds.adjusted(-pen, -pen, pen, pen)).intersected(QRectF(m_image.rect()));
        // A shape only outlined costs its outline, a filled one its area.
        const bool outlineOnly = m_painter.brush().style() == Qt::NoBrush;
        const double area = !onPicture.isValid() ? 0
                            : outlineOnly ? 2 * (onPicture.width() + onPicture.height() + 2) * std::max(1.0, pen)
                                          : (onPicture.width() + 1) * (onPicture.height() + 1);
        m_painted += qint64(std::min(area, double(imageio::kMaxMetafilePaintedPixels))) + std::max<qint64>(extra, 0) + 16;
        if (m_painted > imageio::kMaxMetafilePaintedPixels)
            m_exceeded = true;
        if (m_keepGoing && ++m_shapes % 256 == 0 && !m_keepGoing())
            m_stopped = true;
        return !m_exceeded && !m_stopped;
    }

    bool IsMarkerBrush() const
    {
        const QBrush& brush = m_painter.brush();
        return brush.style() == Qt::SolidPattern && m_painter.pen().style() == Qt::NoPen &&
               m_plan->stateOfColor.contains(brush.color().rgb() & 0xFFFFFF);
    }

    // A marker's shape sets the clip of its state; true when it was one.
    bool Marker(const QPainterPath& path)
    {
        if (!m_plan || !IsMarkerBrush())
            return false;
        const int state = m_plan->stateOfColor.value(m_painter.brush().color().rgb() & 0xFFFFFF);
        if (state > 0 && !m_clips[size_t(state)].known) {
            const TClipState& s = m_plan->states[size_t(state)];
            const TClip& parent = m_clips[size_t(std::max(s.parent, 0))];
            QPainterPath shape = m_transform.map(path);
            shape.setFillRule(path.fillRule());
            m_clips[size_t(state)] = Combine(parent, shape, s.mode);
        }
        m_clip = state;
        ApplyClip();
        return true;
    }

    struct TClip {
        bool known = true;          // false until its marker was seen
        bool clipped = false;       // false: the whole page
        QPainterPath path;          // device pixels
    };

    static TClip Combine(const TClip& parent, const QPainterPath& shape, int mode)
    {
        QPainterPath page;
        page.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
        const QPainterPath base = parent.clipped ? parent.path : page;
        switch (mode) {
        case kRgnAnd: return {true, true, base.intersected(shape)};
        case kRgnOr: return parent.clipped ? TClip{true, true, base.united(shape)} : parent;
        case kRgnXor: return {true, true, base.united(shape).subtracted(base.intersected(shape))};
        case kRgnDiff: return {true, true, base.subtracted(shape)};
        default: return {true, true, shape};
        }
    }

    void ApplyClip()
    {
        const TClip* ours = m_plan && m_clip > 0 ? &m_clips[size_t(m_clip)] : nullptr;
        const bool own = m_ownClipEnabled && m_ownClip.has_value();
        if (!(ours && ours->clipped) && !own) {
            m_painter.setClipping(false);
            return;
        }
        QPainterPath clip;
        if (ours && ours->clipped && own)
            clip = ours->path.intersected(*m_ownClip);
        else
            clip = ours && ours->clipped ? ours->path : *m_ownClip;
        m_painter.setTransform(QTransform());
        m_painter.setClipPath(clip);
        m_painter.setTransform(m_transform);
    }

    QImage& m_image;
    QPainter m_painter;
    std::function<bool()> m_keepGoing;
    qint64 m_painted = 0;
    qint64 m_shapes = 0;
    bool m_exceeded = false;
    bool m_stopped = false;
    QTransform m_transform;
    const TClipPlan* m_plan;
    std::vector<TClip> m_clips;   // per state of the plan; [0]: no clip
    int m_clip = 0;
    std::optional<QPainterPath> m_ownClip;   // the SVG's own clip, device pixels
    bool m_ownClipEnabled = false;
};

class TBoundedPaintDevice final : public QPaintDevice {
public:
    TBoundedPaintDevice(QImage& image, const std::function<bool()>& keepGoing, const TClipPlan* plan)
        : m_image(image), m_engine(image, keepGoing, plan)
    {
    }
    ~TBoundedPaintDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    bool Exceeded() const { return m_engine.Exceeded(); }
    bool Stopped() const { return m_engine.Stopped(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_image.width();
        case PdmHeight: return m_image.height();
        case PdmWidthMM: return qRound(m_image.width() * 25.4 / kScreenDpi);
        case PdmHeightMM: return qRound(m_image.height() * 25.4 / kScreenDpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return int(kScreenDpi);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    QImage& m_image;
    mutable TBoundedPaintEngine m_engine;
};

// Where the libraries run: the decoder process unless a fuzz harness put
// them in its own.
std::mutex g_librariesMutex;
imageio::TMetafileLibraries& Libraries()
{
    static imageio::TMetafileLibraries libraries;
    return libraries;
}

imageio::TMetafileLibraries CurrentLibraries()
{
    const std::lock_guard lock(g_librariesMutex);
    imageio::TMetafileLibraries libraries = Libraries();
    if (!libraries.RenderWmf)
        libraries.RenderWmf = [](const QByteArray& file, const metafilewire::TMetafileRequest& request,
                                 const imageio::TMetafileLibraries::TSizeOk& sizeOk,
                                 metafilewire::TMetafilePicture& picture, QImage& out, QByteArray& texts,
                                 metafilewire::TMetafileRefusal& refusal) {
            TMetafileProcess process;
            return process.RenderWmf(file, request, sizeOk, picture, out, texts, refusal);
        };
    if (!libraries.EmfToSvg)
        libraries.EmfToSvg = [](const QByteArray& file, const metafilewire::TMetafileRequest& request,
                                QByteArray& svg) {
            TMetafileProcess process;
            return process.EmfToSvg(file, request, svg);
        };
    return libraries;
}

metafilewire::TMetafileRequest RequestFor(const TImageLoadOptions& options)
{
    metafilewire::TMetafileRequest request;
    request.limits = TMetafileProcess::Limits();
    request.requestedWidth = options.RequestedWidth;
    request.requestedHeight = options.RequestedHeight;
    request.maxPixels = kMaxMetafilePixels;
    request.maxSide = kMaxImageSide;
    request.maxOutputBytes = kMaxSvgBytes;
    return request;
}

// The program's words for what the libraries answered.
QString RefusalMessage(int cause, int width = 0, int height = 0)
{
    switch (cause) {
    case metafilewire::refusedTooComplex: return imageio::MetafileTooComplexMessage();
    case metafilewire::refusedTooLarge:
        if (width > 0 && height > 0)
            return QStringLiteral("Изображение слишком велико (%1 x %2)").arg(width).arg(height);
        return QStringLiteral("Изображение слишком велико");
    case metafilewire::refusedOutOfMemory: return QStringLiteral("Недостаточно памяти для изображения");
    case TMetafileProcess::Stopped: return imageio::MetafileStoppedMessage();
    default: return DamagedImageMessage();
    }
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
    const auto tooComplex = [&] {
        error = imageio::MetafileTooComplexMessage();
        return false;
    };
    if (records > kMaxDrawingRecords)
        return tooComplex();
    if (!EmfNaturalSize(data, naturalWidth, naturalHeight, error) ||
        !ChooseSize(naturalWidth, naturalHeight, options, size, error))
        return false;
    QByteArray clipped;
    TClipPlan plan;
    if (!PlanEmfClipping(data, clipped, plan, error))
        return false;
    const QByteArray& clippedOrNot = clipped.isEmpty() ? data : clipped;
    QByteArray transparent;
    TEmfTransparency transparency;
    PlanEmfTransparency(clippedOrNot, transparent, transparency);
    const QByteArray& drawn = transparent.isEmpty() ? clippedOrNot : transparent;

    QByteArray svg;
    if (const int cause = CurrentLibraries().EmfToSvg(drawn, RequestFor(options), svg)) {
        error = RefusalMessage(cause);
        return false;
    }
    if (!transparency.argbOfMarker.isEmpty())
        svg = WithTransparency(svg, transparency);
    if (svg.isEmpty() || size_t(svg.size()) > kMaxSvgBytes || !EmbeddedPicturesFit(svg.constData(), size_t(svg.size()))) {
        error = damaged;
        return false;
    }
    // The renderer builds a node for every element before it draws one.
    if (svg.count(char('<')) > imageio::kMaxSvgElements)
        return tooComplex();
    // The notice comes up, if the read has been long, before the renderer
    // reads the SVG (which it cannot break off).
    if (!TMetafileProcess::KeepWaiting()) {
        error = imageio::MetafileStoppedMessage();
        return false;
    }
    QSvgRenderer renderer(svg);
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
    TBoundedPaintDevice device(image, [] { return TMetafileProcess::KeepWaiting(); },
                               clipped.isEmpty() ? nullptr : &plan);
    {
        QPainter painter(&device);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    if (device.Stopped()) {
        error = imageio::MetafileStoppedMessage();
        return false;
    }
    if (device.Exceeded())
        return tooComplex();
    out = std::move(image);
    return true;
}

// Draws the Cyrillic text runs the decoder process left undrawn (each a
// metafilewire::TWmfTextRun and its bytes in the Cyrillic code page) over
// the page, at their base lines, in their fonts and colours.
void DrawWmfTexts(QImage& image, const QByteArray& texts)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype at = 0; at + qsizetype(sizeof(metafilewire::TWmfTextRun)) <= texts.size();) {
        metafilewire::TWmfTextRun run;
        std::memcpy(&run, texts.constData() + at, sizeof run);
        at += qsizetype(sizeof run);
        if (run.bytes > uint64_t(texts.size() - at))
            break;
        const QString text = DecodeCp1251(texts.mid(at, qsizetype(run.bytes)));
        at += qsizetype(run.bytes);
        if (!(std::isfinite(run.x) && std::isfinite(run.y) && std::isfinite(run.angle)) ||
            !(run.height >= 1 && run.height <= kMaxImageSide) || std::abs(run.x) > 1e6 || std::abs(run.y) > 1e6)
            continue;
        run.face[sizeof run.face - 1] = '\0';
        QFont font(QString::fromLatin1(run.face));
        font.setPixelSize(std::max(1, int(std::lround(run.height))));
        font.setWeight(run.weight >= 600 ? QFont::Bold : QFont::Normal);
        font.setItalic(run.italic != 0);
        font.setUnderline(run.underline != 0);
        font.setStrikeOut(run.strikeout != 0);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(run.rgb & 0xFFFFFF));
        painter.save();
        painter.translate(run.x, run.y);
        painter.rotate(-run.angle);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    }
}

// The WMF library takes a clip that was never set as "no clip" and gives a
// rectangle taken out of it nothing to be taken from, so the whole page
// stays painted. Ahead of each META_EXCLUDECLIPRECT the file gets a
// META_INTERSECTCLIPRECT over the whole coordinate range: it leaves a clip
// in force as it was and turns "no clip" into the whole page, from which
// the rectangle is then taken. The file's size in its header follows.
QByteArray WithExclusionsFromTheWholePage(const QByteArray& d)
{
    const qsizetype header = U32(d, 0) == 0x9AC6CDD7u ? 22 : 0;
    if (header + 18 > d.size())
        return d;
    qsizetype pos = header + qsizetype(U16(d, header + 2)) * 2;
    QByteArray out;
    qsizetype copied = 0;
    for (qint64 count = 0; pos + 6 <= d.size() && count < kMaxEmfRecords; ++count) {
        const qint64 words = U32(d, pos);
        const uint16_t function = U16(d, pos + 4);
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        if (function == 0x0415) {  // META_EXCLUDECLIPRECT
            out.append(d.constData() + copied, pos - copied);
            copied = pos;
            // META_INTERSECTCLIPRECT: bottom, right, top, left.
            for (const uint16_t word : {uint16_t(7), uint16_t(0), uint16_t(0x0416), uint16_t(0x7FFF),
                                        uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0x8000)}) {
                out.append(char(word & 0xFF));
                out.append(char(word >> 8));
            }
        }
        pos += qsizetype(words * 2);
    }
    if (copied == 0)
        return d;
    out.append(d.constData() + copied, d.size() - copied);
    // The header's file size, in 16-bit words.
    const uint32_t size = uint32_t(std::min<qint64>((out.size() - header) / 2, UINT32_MAX));
    for (int k = 0; k < 4; ++k)
        out[header + 6 + k] = char(size >> (8 * k));
    return out;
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
    int width = 0, height = 0;
    metafilewire::RenderSize(naturalWidth, naturalHeight, requestedWidth, requestedHeight, width, height);
    return {width, height};
}

QString imageio::MetafileTooComplexMessage()
{
    return MSG_DRAWING_TOO_COMPLEX;
}

QString imageio::MetafileStoppedMessage()
{
    return QStringLiteral("Открытие рисунка остановлено.");
}

void imageio::SetMetafileLibraries(const TMetafileLibraries& libraries)
{
    const std::lock_guard lock(g_librariesMutex);
    Libraries() = libraries;
}

bool imageio::ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                           const TImageLoadOptions& options, QString& error)
{
    out.Clear();
    const TMetafileKind kind = MetafileKindOf(data);
    if (kind == TMetafileKind::None || data.size() > kMaxMetafileBytes) {
        error = kind == TMetafileKind::None ? DamagedImageMessage()
                                            : QStringLiteral("Изображение слишком велико (%1 МБ)").arg(data.size() >> 20);
        return false;
    }
    // The wait the user may see, and may stop, covers the whole read.
    const TMetafileProcess::TWaitScope wait;
    QImage image;
    bool ok = false;
    // A WMF that carries its drawing whole as an EMF is drawn from that:
    // text in any script, transparency and the exact frame are there only.
    const QByteArray embedded = kind == TMetafileKind::Wmf ? EmbeddedEmf(data) : QByteArray();
    if (!embedded.isEmpty() && MetafileKindOf(embedded) == TMetafileKind::Emf) {
        ok = RenderEmf(embedded, options, image, error);
    } else if (kind == TMetafileKind::Emf) {
        ok = RenderEmf(data, options, image, error);
    } else {
        if (!WmfBitmapsSound(data)) {
            error = DamagedImageMessage();
            return false;
        }
        if (WmfSaveDepth(data) > kMaxSavedStates) {
            error = MetafileTooComplexMessage();
            return false;
        }
        int declaredWidth = 0, declaredHeight = 0;
        QSize declared;
        const bool placeable = PlaceableWmfSize(data, declaredWidth, declaredHeight);
        if (placeable && !ChooseSize(declaredWidth, declaredHeight, options, declared, error))
            return false;
        metafilewire::TMetafileRequest request = RequestFor(options);
        if (placeable) {
            request.frameWidth = declaredWidth;
            request.frameHeight = declaredHeight;
        }
        metafilewire::TMetafilePicture picture;
        metafilewire::TMetafileRefusal refusal;
        QByteArray texts;
        QString sizeError;
        const int cause = CurrentLibraries().RenderWmf(
            WithExclusionsFromTheWholePage(data), request,
            [&](const metafilewire::TMetafilePicture& chosen) {
                // The process works the size out as this program would; it
                // is checked here again, with the memory this machine has.
                QSize size;
                return ChooseSize(chosen.naturalWidth, chosen.naturalHeight, options, size, sizeError) &&
                       size == QSize(chosen.width, chosen.height);
            },
            picture, image, texts, refusal);
        ok = cause == 0 && !image.isNull();
        if (ok && !texts.isEmpty())
            DrawWmfTexts(image, texts);
        if (!ok)
            error = !sizeError.isEmpty() ? sizeError : RefusalMessage(cause, refusal.width, refusal.height);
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
