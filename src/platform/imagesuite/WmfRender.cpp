// WMF through the WMF library's own raster device. Its headers define
// macros that break Qt's, so Qt comes first and this file speaks to the rest
// of the program only through MetafileIO.h.
#include "platform/imagesuite/MetafileIO.h"

#include <QDebug>
#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <algorithm>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
}

namespace {

// What the library may allocate for one file (bitmaps in records included):
// past it an allocation fails and the library gives up on the file.
constexpr size_t kWmfHeapCap = 256u << 20;

// Every block carries its size in front, so the total can be kept.
struct TWmfHeap {
    size_t used = 0;
};
constexpr size_t kBlockHead = 16;

void* HeapMalloc(void* context, size_t size)
{
    auto* heap = static_cast<TWmfHeap*>(context);
    if (size > kWmfHeapCap || heap->used + size > kWmfHeapCap)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHead));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + kBlockHead;
}

void HeapFree(void* context, void* mem)
{
    if (!mem)
        return;
    auto* heap = static_cast<TWmfHeap*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHead;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heap->used -= size;
    std::free(block);
}

void* HeapRealloc(void* context, void* mem, size_t size)
{
    if (!mem)
        return HeapMalloc(context, size);
    auto* heap = static_cast<TWmfHeap*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHead;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > kWmfHeapCap || heap->used - old + size > kWmfHeapCap)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHead));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    heap->used = heap->used - old + size;
    return grown + kBlockHead;
}

// The raster device paints its page white before the first record and has
// no alpha of its own to give. Each file is played twice, once on that white
// page and once on a page made black; a pixel's alpha and colour follow
// from the two (where nothing is painted it is white in one and black in the
// other: fully transparent; where something opaque is painted the two agree;
// antialiased edges lie between).
thread_local void (*t_deviceBegin)(wmfAPI*) = nullptr;
thread_local void* t_page = nullptr;

void BlackDeviceBegin(wmfAPI* api)
{
    t_deviceBegin(api);
    if (api->err != wmf_E_None)
        return;
    wmf_gd_t* device = WMF_GD_GetData(api);
    // The device's private data starts with its page; the page handed out
    // is checked against it once the play is over.
    void* gdData = device->gd_data;
    t_page = gdData ? *static_cast<void**>(gdData) : nullptr;
    if (int* pixels = t_page ? wmf_gd_image_pixels(t_page) : nullptr)
        std::memset(pixels, 0, size_t(device->width) * size_t(device->height) * sizeof(int));
    else
        t_page = nullptr;
}

// The raster device outlines ellipses but leaves them unfilled; an ellipse
// is handed to the device as the polygon that traces it instead, which it
// fills and outlines as the metafile asks.
thread_local void (*t_drawPolygon)(wmfAPI*, wmfPolyLine_t*) = nullptr;

void EllipseAsPolygon(wmfAPI* api, wmfDrawArc_t* arc)
{
    constexpr int kPoints = 128;
    wmfD_Coord points[kPoints + 1];
    const double cx = (double(arc->TL.x) + arc->BR.x) / 2, cy = (double(arc->TL.y) + arc->BR.y) / 2;
    const double rx = (double(arc->BR.x) - arc->TL.x) / 2, ry = (double(arc->BR.y) - arc->TL.y) / 2;
    for (int i = 0; i <= kPoints; ++i) {
        const double a = 2 * M_PI * (i % kPoints) / kPoints;
        points[i].x = float(cx + rx * std::cos(a));
        points[i].y = float(cy + ry * std::sin(a));
    }
    wmfPolyLine_t polygon{arc->dc, points, kPoints + 1};
    t_drawPolygon(api, &polygon);
}

// The library asks, now and then while it reads the records, whether to go
// on: not once the clock has passed the deadline.
struct TClock {
    std::chrono::steady_clock::time_point deadline;
    bool exceeded = false;
};

int KeepGoing(void* context, float)
{
    auto* clock = static_cast<TClock*>(context);
    if (std::chrono::steady_clock::now() > clock->deadline)
        clock->exceeded = true;
    return clock->exceeded ? 1 : 0;
}

struct TWmfSession {
    wmfAPI* api = nullptr;
    TWmfHeap heap;
    ~TWmfSession()
    {
        if (api)
            wmf_api_destroy(api);
    }
};

struct TPngSink {
    QByteArray bytes;
    qsizetype cap = 0;
    bool overflow = false;
};

int CollectPng(void* context, char* buffer, int length)
{
    auto* sink = static_cast<TPngSink*>(context);
    if (length <= 0)
        return length;
    if (sink->bytes.size() + length > sink->cap) {
        sink->overflow = true;
        return 0;
    }
    sink->bytes.append(buffer, length);
    return length;
}

// True when a placeable file keeps the library's own mapping, one unit the
// inch its header gives: the library then measures in points, so what is
// drawn has its true size and proportions. Files that set a mapping mode of
// their own are measured in units of that mode, which only the frame the
// header declares turns into a size.
bool MeasuredInPoints(const QByteArray& d)
{
    const auto u16 = [&](qsizetype at) { return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); };
    const auto u32 = [&](qsizetype at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    if (d.size() < 40 || u32(0) != 0x9AC6CDD7u)
        return false;
    qsizetype pos = 22 + qsizetype(u16(24)) * 2;
    while (pos + 6 <= d.size()) {
        const qint64 words = u32(pos);
        const uint16_t function = u16(pos + 4);
        if (function == 0x0103)   // META_SETMAPMODE
            return false;
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        pos += qsizetype(words * 2);
    }
    return true;
}

// Opens the file in a new session and scans it for its bounds.
bool Open(TWmfSession& session, const QByteArray& data, TClock& clock, wmfD_Rect& bbox)
{
    wmfAPI_Options options{};
    options.context = &session.heap;
    options.malloc = HeapMalloc;
    options.realloc = HeapRealloc;
    options.free = HeapFree;
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                                WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&session.api, flags, &options) != wmf_E_None)
        return false;
    wmf_status_function(session.api, &clock, KeepGoing);
    // The library reads from the buffer and never writes to it.
    if (wmf_mem_open(session.api, reinterpret_cast<unsigned char*>(const_cast<char*>(data.constData())),
                     long(data.size())) != wmf_E_None)
        return false;
    bbox = {};
    return wmf_scan(session.api, 0, &bbox) == wmf_E_None && bbox.BR.x > bbox.TL.x && bbox.BR.y > bbox.TL.y &&
           std::isfinite(bbox.BR.x - bbox.TL.x) && std::isfinite(bbox.BR.y - bbox.TL.y);
}

// Plays the part box of the file (in the library's units) onto a page of the
// given size; the page comes back as PNG.
bool Play(const QByteArray& data, const wmfD_Rect& box, QSize size, bool blackPage, TClock& clock, QImage& page)
{
    TWmfSession session;
    wmfD_Rect bbox{};
    if (!Open(session, data, clock, bbox))
        return false;
    bbox = box;
    wmfAPI* api = session.api;
    wmf_gd_t* device = WMF_GD_GetData(api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG))
        return false;
    TPngSink sink;
    sink.cap = qsizetype(size.width()) * size.height() * 4 + (1 << 20);
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &sink;
    device->sink.function = CollectPng;
    device->bbox = bbox;
    device->width = unsigned(size.width());
    device->height = unsigned(size.height());
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    t_deviceBegin = functions->device_begin;
    t_page = nullptr;
    if (blackPage)
        functions->device_begin = BlackDeviceBegin;
    t_drawPolygon = functions->draw_polygon;
    if (t_drawPolygon)
        functions->draw_ellipse = EllipseAsPolygon;
    const wmf_error_t played = wmf_play(api, 0, &bbox);
    functions->device_begin = t_deviceBegin;
    if (played != wmf_E_None || sink.overflow || (blackPage && !t_page))
        return false;
    page = QImage::fromData(sink.bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    return page.size() == size;
}

// The file with a rectangle record put in ahead of its end record.
QByteArray WithRectangle(const QByteArray& d, int16_t l, int16_t t, int16_t r, int16_t b)
{
    const auto u16 = [&](qsizetype at) { return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); };
    const auto u32 = [&](qsizetype at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    qsizetype pos = 22 + qsizetype(u16(24)) * 2;
    while (pos + 6 <= d.size()) {
        const qint64 words = u32(pos);
        if (u16(pos + 4) == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        pos += qsizetype(words * 2);
    }
    pos = std::min(pos, d.size());
    QByteArray rect;
    for (const uint16_t word : {uint16_t(7), uint16_t(0), uint16_t(0x041B), uint16_t(b), uint16_t(r), uint16_t(t),
                                uint16_t(l)}) {
        rect.append(char(word & 0xFF));
        rect.append(char(word >> 8));
    }
    QByteArray out = d;
    out.insert(pos, rect);
    return out;
}

// The frame a placeable header declares (in the file's own units) as a box
// in the library's units. The library's mapping is found by scanning the
// file with a rectangle over the whole coordinate range (which takes in
// everything drawn) and with one at a corner of that range (which tells
// which way each axis runs).
bool PlaceableFrameBox(const QByteArray& d, TClock& clock, wmfD_Rect& box)
{
    if (d.size() < 40 || uint8_t(d[0]) != 0xD7 || uint8_t(d[1]) != 0xCD || uint8_t(d[2]) != 0xC6 ||
        uint8_t(d[3]) != 0x9A)
        return false;
    const auto i16 = [&](qsizetype at) { return int16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); };
    const double left = i16(6), top = i16(8), right = i16(10), bottom = i16(12);
    wmfD_Rect whole{}, corner{};
    {
        TWmfSession session;
        if (!Open(session, WithRectangle(d, -32768, -32768, 32767, 32767), clock, whole))
            return false;
    }
    {
        TWmfSession session;
        if (!Open(session, WithRectangle(d, -32768, -32768, -32767, -32767), clock, corner))
            return false;
    }
    const auto axis = [](double wholeLow, double wholeHigh, double cornerLow, double cornerHigh, double a, double b,
                         float& low, float& high) {
        const double scale = (wholeHigh - wholeLow) / 65535;
        const bool rising = std::abs(cornerLow - wholeLow) <= std::abs(cornerHigh - wholeHigh);
        const auto map = [&](double v) { return rising ? wholeLow + scale * (v + 32768) : wholeHigh - scale * (v + 32768); };
        low = float(std::min(map(a), map(b)));
        high = float(std::max(map(a), map(b)));
        return std::isfinite(scale) && scale > 0 && high > low;
    };
    return axis(whole.TL.x, whole.BR.x, corner.TL.x, corner.BR.x, left, right, box.TL.x, box.BR.x) &&
           axis(whole.TL.y, whole.BR.y, corner.TL.y, corner.BR.y, top, bottom, box.TL.y, box.BR.y);
}

}  // namespace

bool imageio::RenderWmfToImage(const QByteArray& data, const TMetafileSizeChoice& chooseSize,
                               std::chrono::steady_clock::time_point deadline, QImage& out, QString& error)
{
    const QString damaged = DamagedImageMessage();
    TClock clock{deadline};
    const auto failed = [&] {
        error = clock.exceeded ? MetafileTooComplexMessage() : damaged;
        return false;
    };
    QSize size;
    wmfD_Rect box{};
    {
        TWmfSession session;
        wmfD_Rect bbox{};
        if (!Open(session, data, clock, bbox))
            return failed();
        box = bbox;
        unsigned int naturalWidth = 0, naturalHeight = 0;
        int frameWidth = 0, frameHeight = 0;
        const auto u16 = [&](qsizetype at) { return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8)); };
        const double unitsPerInch = data.size() >= 22 ? u16(14) : 0;
        if (unitsPerInch > 0) {
            frameWidth = int(std::round(std::abs(double(int16_t(u16(10))) - int16_t(u16(6))) / unitsPerInch * 96));
            frameHeight = int(std::round(std::abs(double(int16_t(u16(12))) - int16_t(u16(8))) / unitsPerInch * 96));
        }
        wmfD_Rect frame{};
        if (frameWidth > 0 && frameHeight > 0 && PlaceableFrameBox(data, clock, frame)) {
            box = frame;
            naturalWidth = unsigned(frameWidth);
            naturalHeight = unsigned(frameHeight);
        } else if (clock.exceeded) {
            return failed();
        } else if (MeasuredInPoints(data)) {
            const double w = std::round(double(bbox.BR.x - bbox.TL.x) * 96 / 72);
            const double h = std::round(double(bbox.BR.y - bbox.TL.y) * 96 / 72);
            naturalWidth = unsigned(std::clamp(w, 1.0, 1e9));
            naturalHeight = unsigned(std::clamp(h, 1.0, 1e9));
        } else if (wmf_display_size(session.api, &naturalWidth, &naturalHeight, 96, 96) != wmf_E_None) {
            return failed();
        }
        if (!chooseSize(int(std::min<unsigned>(naturalWidth, INT32_MAX)),
                        int(std::min<unsigned>(naturalHeight, INT32_MAX)), size, error))
            return false;
    }
    QImage onWhite, onBlack;
    if (!Play(data, box, size, false, clock, onWhite) || !Play(data, box, size, true, clock, onBlack))
        return failed();
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    for (int y = 0; y < size.height(); ++y) {
        const auto* white = reinterpret_cast<const uint32_t*>(onWhite.constScanLine(y));
        const auto* black = reinterpret_cast<const uint32_t*>(onBlack.constScanLine(y));
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // On each channel white - black = 255 * (1 - alpha).
            int spread = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                spread = std::max(spread, int((white[x] >> shift) & 0xFF) - int((black[x] >> shift) & 0xFF));
            const uint32_t alpha = uint32_t(255 - std::clamp(spread, 0, 255));
            uint32_t pixel = alpha << 24;
            if (alpha > 0)
                for (int shift = 0; shift <= 16; shift += 8)
                    pixel |= std::min<uint32_t>(255, ((black[x] >> shift) & 0xFF) * 255 / alpha) << shift;
            row[x] = pixel;
        }
    }
    out = std::move(image);
    return true;
}
