// The record walks of the decoder process. See MetafileRecords.h.
#include "MetafileRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unordered_set>

namespace {

using namespace metafilewire;
using metafilerecords::TBytes;

uint16_t U16(TBytes d, uint64_t at) { return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); }
uint32_t U32(TBytes d, uint64_t at) { return uint32_t(U16(d, at)) | (uint32_t(U16(d, at + 2)) << 16); }
int32_t I32(TBytes d, uint64_t at) { return int32_t(U32(d, at)); }

void PutU32(std::string& d, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        d[at + size_t(k)] = char((v >> (8 * k)) & 0xFF);
}
void PutU16(std::string& d, size_t at, uint16_t v)
{
    d[at] = char(v & 0xFF);
    d[at + 1] = char(v >> 8);
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t kEmfPlusKey = 0x2B464D45u;   // "EMF+"
constexpr double kScreenDpi = 96;
// Records walked at most by the rewrites, past the checks' own bound.
constexpr int64_t kMaxWalk = 4 * 1000 * 1000;

// EMF records this file reads or writes.
enum : uint32_t {
    kEmrHeader = 1,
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

uint32_t RgbOfColorRef(uint32_t colorRef)
{
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}
uint32_t ColorRefOfRgb(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// The EMF+ records of a comment (its data from `at` to `end`) each lie
// whole inside it, their data inside themselves: the library reads every
// record's header and data where the sizes say, unchecked. Each counts as a
// record of the drawing.
bool EmfPlusRecordsSound(TBytes d, uint64_t at, uint64_t end, int64_t& records)
{
    while (at < end) {
        if (end - at < 12)
            return false;
        const uint64_t size = U32(d, at + 4), dataSize = U32(d, at + 8);
        if (size < 12 || size % 4 != 0 || size > end - at || dataSize > size - 12)
            return false;
        if (++records > metafilerecords::kMaxRecords)
            return true;
        at += size;
    }
    return true;
}

// The EMF header's description and pixel format lie inside the header.
bool EmfHeaderSound(TBytes d, uint64_t size)
{
    if (size < 88)
        return false;
    const uint64_t descriptionChars = U32(d, 60), descriptionAt = U32(d, 64);
    if (descriptionChars > 0 && (descriptionAt < 88 || descriptionAt + descriptionChars * 2 > size))
        return false;
    // With no length given the library reads the description up to its
    // terminating zero: that zero must lie inside the header.
    if (descriptionChars == 0 && descriptionAt != 0) {
        if (descriptionAt < 88 || descriptionAt % 2 != 0)
            return false;
        uint64_t at = descriptionAt;
        while (at + 2 <= size && (d[at] != 0 || d[at + 1] != 0))
            at += 2;
        if (at + 2 > size)
            return false;
    }
    if (size >= 100) {
        const uint64_t formatBytes = U32(d, 88), formatAt = U32(d, 92);
        if (formatBytes > 0 && (formatAt < 100 || formatAt + formatBytes > size))
            return false;
    }
    return true;
}

// Where a WMF's records start: after the placeable header, if any, and the
// file's own header; false when there is no room for that header.
bool WmfFirstRecord(TBytes d, uint64_t& first)
{
    const uint64_t header = d.size() >= 4 && U32(d, 0) == kPlaceableKey ? 22 : 0;
    if (header + 18 > d.size())
        return false;
    first = header + uint64_t(U16(d, header + 2)) * 2;
    return true;
}

// Calls visit(pos, words, function) for each whole WMF record up to the end
// record; visit's false stops the walk.
template <typename TVisit>
void WalkWmf(TBytes d, TVisit&& visit)
{
    uint64_t pos = 0;
    if (!WmfFirstRecord(d, pos))
        return;
    for (int64_t count = 0; pos + 6 <= d.size() && count < kMaxWalk; ++count) {
        const uint64_t words = U32(d, pos);
        const uint16_t function = U16(d, pos + 4);
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            return;
        if (!visit(pos, words, function))
            return;
        pos += words * 2;
    }
}

// What one bitmap in a WMF record may take once unpacked.
constexpr int64_t kMaxWmfBitmapBytes = 64LL << 20;

// One device-independent bitmap of a WMF record (at `at`, `length` bytes to
// the record's end), checked the way the WMF library reads it: a header of
// 12 bytes or of 40 and more lying inside the record, a depth and
// compression it can unpack, a palette and (uncompressed) the rows it
// declares inside the record, and an unpacked size within reason. The
// library reads whatever a header declares without looking at the record's
// end: a header size under 40 makes it skip 2^64 bytes one at a time, and a
// header cut by the record's end reads as a size of four billion. The
// SETDIBTODEV record may state the bitmap's width and height itself.
bool WmfBitmapSound(TBytes d, uint64_t at, int64_t length, uint16_t recordWidth, uint16_t recordHeight)
{
    if (length < 4)
        return false;
    const int64_t headerSize = U32(d, at);
    uint32_t width = 0, height = 0, colors = 0, compression = 0;
    uint16_t bitCount = 0;
    int64_t paletteEntry = 4;
    int64_t masks = 0;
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
    const int64_t bitmapWidth = recordWidth ? recordWidth : uint16_t(width);
    const int64_t bitmapHeight = recordHeight ? recordHeight : uint16_t(height);
    if (bitmapWidth == 0 || bitmapHeight == 0)
        return false;
    int64_t paletteSize = 0;
    if (colors != 0 || bitCount <= 8) {
        paletteSize = colors;
        if (bitCount <= 8)
            paletteSize = std::min<int64_t>(paletteSize, int64_t(1) << bitCount);
    }
    const int64_t unpackedBits = compression == 2 ? 8 : bitCount;   // 4-bit runs unpack to a byte a pixel
    const int64_t rowBytes = 4 * ((bitmapWidth * unpackedBits + 31) / 32);
    const int64_t bitsBytes = rowBytes * bitmapHeight;
    if (bitsBytes > kMaxWmfBitmapBytes)
        return false;
    const int64_t before = headerSize + masks + paletteSize * paletteEntry;
    if (before > length)
        return false;
    // Run-length packed rows are read up to the record's end; plain rows
    // must all be there.
    return compression == 1 || compression == 2 || before + bitsBytes <= length;
}

// Appends the little-endian record words of an EMF record of this type.
struct TEmfOut {
    std::string bytes;
    int64_t records = 0;
    void Record(uint32_t type, std::initializer_list<uint32_t> params)
    {
        Word(type);
        Word(uint32_t(8 + 4 * params.size()));
        for (uint32_t p : params)
            Word(p);
        ++records;
    }
    void Raw(TBytes d, uint64_t at, uint64_t size)
    {
        bytes.append(d.data() + at, size_t(size));
        ++records;
    }
    void Word(uint32_t v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        bytes.append(b, 4);
    }
};

// Each clip marker adds a dozen records (under 200 bytes) to the file, and
// each state a clip path the program keeps: a drawing that changes its clip
// more often than this is refused as too complex.
constexpr int kMaxClipMarkers = int(metafilewire::kMaxEmfClips) - 2;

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

std::string Hex6(uint32_t rgb, bool upper)
{
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%06X" : "%06x", rgb & 0xFFFFFF);
    return text;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

bool metafilerecords::IsEmf(TBytes d) { return d.size() >= 44 && U32(d, 0) == kEmrHeader && U32(d, 40) == 0x464D4520u; }

int metafilerecords::CheckEmf(TBytes d)
{
    const uint64_t total = d.size();
    uint64_t pos = 0;
    int64_t records = 0;
    for (;;) {
        if (++records > kMaxRecords)
            return refusedTooComplex;
        if (pos + 8 > total)
            return refusedDamaged;
        const uint32_t type = U32(d, pos);
        const uint64_t size = U32(d, pos + 4);
        if (size < 8 || size % 4 != 0 || size > total - pos)
            return refusedDamaged;
        if (pos == 0) {
            if (type != kEmrHeader || !EmfHeaderSound(d, size))
                return refusedDamaged;
        } else if (type == kEmrHeader) {
            return refusedDamaged;
        }
        if (type == kEmrComment) {
            // The comment's data: its byte count, then (EMF+) the key and
            // the records.
            if (size < 12 || U32(d, pos + 8) > size - 12)
                return refusedDamaged;
            const uint64_t dataEnd = pos + 12 + U32(d, pos + 8);
            if (dataEnd >= pos + 16 && U32(d, pos + 12) == kEmfPlusKey &&
                !EmfPlusRecordsSound(d, pos + 16, dataEnd, records))
                return refusedDamaged;
            if (records > kMaxRecords)
                return refusedTooComplex;
        }
        if (type == kEmrEof)
            return 0;
        pos += size;
    }
}

bool metafilerecords::EmfNaturalSize(TBytes d, int& width, int& height)
{
    if (!IsEmf(d) || d.size() < 88)
        return false;
    const uint32_t headerSize = U32(d, 4);
    if (headerSize < 88 || headerSize > d.size())
        return false;
    const double frameW = double(I32(d, 32)) - I32(d, 24);
    const double frameH = double(I32(d, 36)) - I32(d, 28);
    double w = 0, h = 0;
    if (frameW > 0 && frameH > 0) {
        w = frameW / 2540.0 * kScreenDpi;
        h = frameH / 2540.0 * kScreenDpi;
    } else {
        // The bounds, in pixels of the device the file was made on, scaled
        // by that device's resolution.
        const double boundsW = double(I32(d, 16)) - I32(d, 8) + 1;
        const double boundsH = double(I32(d, 20)) - I32(d, 12) + 1;
        if (!(boundsW > 0 && boundsH > 0))
            return false;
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

// The EMF library draws no clipping at all. The file handed to it is
// rewritten so that each change of the clip paints a shape in a colour of
// its own (a marker) that the program's painter recognises and never draws:
// a new clip paints its shape, a return to an earlier clip (a restored
// state) paints a token shape in the earlier clip's colour.
int metafilerecords::PlanEmfClipping(TBytes d, std::string& rewritten, std::vector<TEmfClip>& clips)
{
    rewritten.clear();
    clips.clear();
    const uint64_t total = d.size();
    std::unordered_set<uint32_t> used;
    bool clipsAny = false, emfPlus = false;
    int depth = 0;
    // The records were checked (CheckEmf): each lies whole in the file.
    for (uint64_t pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos), size = U32(d, pos + 4);
        if (size < 8 || size > total - pos)
            break;
        const auto colorAt = [&](uint32_t offset) {
            if (offset + 4 <= size)
                used.insert(RgbOfColorRef(U32(d, pos + offset)));
        };
        switch (type) {
        case kEmrSaveDc:
            if (++depth > kMaxSavedStates)
                return refusedTooComplex;
            break;
        case kEmrRestoreDc:
            if (size >= 12) {
                const int level = I32(d, pos + 8);
                if (level < 0 && -int64_t(level) <= depth)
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
            if (size >= 16 && U32(d, pos + 12) == kEmfPlusKey)
                emfPlus = true;
            break;
        case kEmrIntersectClipRect:
        case kEmrExcludeClipRect:
        case kEmrSelectClipPath:
        case kEmrExtSelectClipRgn: clipsAny = true; break;
        default: break;
        }
        if (type == kEmrEof)
            break;
        pos += size;
    }
    const uint32_t markerHandle = d.size() >= 58 ? U16(d, 56) : 0xFFFF;
    if (!clipsAny || emfPlus || markerHandle >= 0xFFFF)
        return 0;

    // Marker colours: a walk over all colours that skips those the file uses.
    uint32_t candidate = 0x3B7A1D;
    std::unordered_set<uint32_t> taken;
    const auto nextColor = [&] {
        do
            candidate = (candidate + 0x9E3779) & 0xFFFFFF;
        while (used.count(candidate) || taken.count(candidate));
        taken.insert(candidate);
        return candidate;
    };
    const auto newState = [&](int parent, int mode) {
        if (clips.size() >= kMaxEmfClips || clips.size() + used.size() >= 0xFFFFFF)
            return -1;
        clips.push_back({int32_t(parent), int32_t(mode), nextColor()});
        return int(clips.size() - 1);
    };
    newState(-1, 0);

    TEmfOut out;
    int markers = 0;
    // The brush a marker paints with, on a state of its own.
    const auto markerBrush = [&](int state) {
        ++markers;
        const uint32_t colorRef = ColorRefOfRgb(clips[size_t(state)].rgb);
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
    bool inPath = false;     // between BEGINPATH and ENDPATH
    int64_t pathStart = -1;  // where the path waiting for its use begins in out
    for (uint64_t pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos), size = U32(d, pos + 4);
        if (size < 8 || size > total - pos)
            break;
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
            out.Raw(d, pos, size);
            break;
        case kEmrRestoreDc: {
            out.Raw(d, pos, size);
            const int level = size >= 12 ? I32(d, pos + 8) : 0;
            const int64_t count = int64_t(saved.size());
            int64_t keep = -1;
            if (level < 0 && -int64_t(level) <= count)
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
            pathStart = int64_t(out.bytes.size());
            out.Raw(d, pos, size);
            break;
        case kEmrEndPath:
            inPath = false;
            out.Raw(d, pos, size);
            break;
        case kEmrAbortPath:
        case kEmrFillPath:
        case kEmrStrokePath:
        case kEmrStrokeAndFillPath:
            inPath = false;
            pathStart = -1;
            out.Raw(d, pos, size);
            break;
        case kEmrSelectClipPath: {
            const int mode = size >= 12 ? I32(d, pos + 8) : kRgnCopy;
            const int state =
                pathPending && !inPath && mode >= kRgnAnd && mode <= kRgnCopy ? newState(current, mode) : -1;
            if (state < 0) {
                out.Raw(d, pos, size);
                break;
            }
            // The path already written paints the marker: its brush goes in
            // ahead of it, and it is filled where the clip was selected.
            const TEmfOut head = markerBrush(state);
            out.bytes.insert(size_t(pathStart), head.bytes);
            out.records += head.records;
            markerEnd();
            pathStart = -1;
            current = state;
            break;
        }
        case kEmrIntersectClipRect:
        case kEmrExcludeClipRect: {
            out.Raw(d, pos, size);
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
            out.Raw(d, pos, size);
            // Regions come in device units, which only the reference device
            // knows; an empty region with the copy mode takes the clip away.
            if (size >= 16 && U32(d, pos + 8) == 0 && U32(d, pos + 12) == kRgnCopy)
                restoreTo(0);
            break;
        default:
            out.Raw(d, pos, size);
            break;
        }
        if (markers > kMaxClipMarkers) {
            clips.clear();
            return refusedTooComplex;
        }
        if (type == kEmrEof)
            break;
        pos += size;
    }
    // The header counts what the file now holds and the marker's handle.
    rewritten = std::move(out.bytes);
    PutU32(rewritten, 48, uint32_t(std::min<uint64_t>(rewritten.size(), UINT32_MAX)));
    PutU32(rewritten, 52, uint32_t(std::min<int64_t>(out.records, UINT32_MAX)));
    PutU16(rewritten, 56, uint16_t(markerHandle + 1));
    return 0;
}

// A file with EMF+ records carries each fill twice: as an EMF+ record,
// whose colour may be partly transparent, and after it as the plain records
// older readers draw, which have no transparency. The EMF library draws the
// plain ones, so a shape filled at 50 % would come opaque. Each brush the
// plain records make after a transparent EMF+ fill (up to the next EMF+
// records) gets a colour of its own that the file does not use (a marker);
// the SVG the library writes is then given the real colour and its opacity
// wherever a marker stands.
void metafilerecords::PlanEmfTransparency(TBytes d, std::string& rewritten, TTransparency& argbOfMarker)
{
    rewritten.clear();
    argbOfMarker.clear();
    const uint64_t total = d.size();
    std::unordered_set<uint32_t> used;
    std::unordered_map<uint32_t, uint32_t> solidBrushes;   // EMF+ brush object id -> ARGB
    // Where each plain brush record's colour stands and the ARGB it is to
    // draw with.
    std::vector<std::pair<uint64_t, uint32_t>> brushes;
    // The transparent fill whose plain records follow (alpha 255: none).
    uint32_t pending = 0xFF000000u;
    const auto alpha = [](uint32_t argb) { return argb >> 24; };
    for (uint64_t pos = 0; pos + 8 <= total;) {
        const uint32_t type = U32(d, pos);
        const uint64_t size = U32(d, pos + 4);
        if (size < 8 || size > total - pos)
            break;
        if (type == kEmrCreateBrushIndirect && size >= 24) {
            used.insert(RgbOfColorRef(U32(d, pos + 16)));
            if (alpha(pending) < 255 && U32(d, pos + 12) == 0)   // a solid brush
                brushes.emplace_back(pos + 16, pending);
        } else if ((type == kEmrCreatePen && size >= 28) || (type == kEmrExtCreatePen && size >= 44)) {
            used.insert(RgbOfColorRef(U32(d, pos + (type == kEmrCreatePen ? 24 : 40))));
        } else if (type == kEmrComment && size >= 16 && U32(d, pos + 12) == kEmfPlusKey) {
            pending = 0xFF000000u;
            const uint64_t end = pos + 12 + std::min<uint64_t>(U32(d, pos + 8), size - 12);
            for (uint64_t at = pos + 16; at + 12 <= end;) {
                const uint16_t plusType = U16(d, at), flags = U16(d, at + 2);
                const uint64_t plusSize = U32(d, at + 4);
                if (plusSize < 12 || plusSize > end - at)
                    break;
                if (plusType == 0x4008 && ((flags >> 8) & 0x7F) == 1 && plusSize >= 24 && U32(d, at + 16) == 0) {
                    // A brush object: version, type (0: solid), colour.
                    solidBrushes[flags & 0xFF] = U32(d, at + 20);
                } else if (IsEmfPlusFill(plusType) && plusSize >= 16) {
                    const uint32_t brush = U32(d, at + 12);
                    bool known = true;
                    uint32_t argb = brush;
                    if (!(flags & 0x8000)) {
                        const auto it = solidBrushes.find(brush & 0xFF);
                        known = it != solidBrushes.end();
                        argb = known ? it->second : 0;
                    }
                    if (known && alpha(argb) < 255)
                        pending = argb;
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
    rewritten.assign(d.data(), d.size());
    std::unordered_map<uint32_t, uint32_t> markerOfArgb;
    uint32_t candidate = 0x5A1C3D;
    for (const auto& [at, argb] : brushes) {
        auto it = markerOfArgb.find(argb);
        if (it == markerOfArgb.end()) {
            do
                candidate = (candidate + 0x9E3779) & 0xFFFFFF;
            while (used.count(candidate) || argbOfMarker.count(candidate));
            it = markerOfArgb.emplace(argb, candidate).first;
            argbOfMarker.emplace(candidate, argb);
        }
        PutU32(rewritten, size_t(at), ColorRefOfRgb(it->second));
    }
}

std::string metafilerecords::WithTransparency(const std::string& svg, const TTransparency& argbOfMarker)
{
    std::string out = svg;
    for (const auto& [marker, argb] : argbOfMarker) {
        char opacity[16];
        std::snprintf(opacity, sizeof opacity, "%.4f", double(argb >> 24) / 255.0);
        for (const std::string name : {"fill", "stroke"}) {
            const std::string real =
                name + "=\"#" + Hex6(argb, true) + "\" " + name + "-opacity=\"" + opacity + "\"";
            ReplaceAll(out, name + "=\"#" + Hex6(marker, true) + "\"", real);
            ReplaceAll(out, name + "=\"#" + Hex6(marker, false) + "\"", real);
        }
    }
    return out;
}

// The EMF a WMF carries whole in its comment records, as drawing programs
// write it for readers that know EMF (comments "WMFC" of type 1, the EMF in
// chunks in order).
std::string metafilerecords::EmbeddedEmf(TBytes d)
{
    std::string emf;
    int64_t declared = -1;
    bool broken = false;
    WalkWmf(d, [&](uint64_t pos, uint64_t words, uint16_t function) {
        // META_ESCAPE with MFCOMMENT and its byte count, then the comment's
        // own header: "WMFC", type 1, version, checksum, flags, record
        // count, this chunk's size, the bytes still to come, the whole
        // EMF's size; the chunk follows at byte 44 of the record.
        if (function == 0x0626 && words * 2 >= 44 && U16(d, pos + 6) == 0x000F && U32(d, pos + 10) == 0x43464D57u &&
            U32(d, pos + 14) == 1) {
            const int64_t chunk = U32(d, pos + 32), remaining = U32(d, pos + 36), whole = U32(d, pos + 40);
            if (chunk > int64_t(words * 2 - 44) || whole > int64_t(kMaxMetafileBytes) ||
                (declared >= 0 && whole != declared)) {
                broken = true;
                return false;
            }
            declared = whole;
            emf.append(d.data() + pos + 44, size_t(chunk));
            if (int64_t(emf.size()) > declared || int64_t(emf.size()) + remaining != declared) {
                broken = true;
                return false;
            }
        }
        return true;
    });
    if (broken || declared <= 0 || int64_t(emf.size()) != declared)
        return {};
    return emf;
}

bool metafilerecords::WmfBitmapsSound(TBytes d)
{
    bool sound = true;
    WalkWmf(d, [&](uint64_t pos, uint64_t words, uint16_t function) {
        const int64_t params = int64_t(words) - 3;   // parameter words
        // Where each bitmap record's bitmap starts, in parameter words.
        int64_t offset = -1;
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
        if (offset >= 0 &&
            (params < offset ||
             !WmfBitmapSound(d, pos + 6 + uint64_t(offset) * 2, (params - offset) * 2, recordWidth, recordHeight)))
            sound = false;
        return sound;
    });
    return sound;
}

int metafilerecords::WmfSaveDepth(TBytes d)
{
    int depth = 0, deepest = 0;
    WalkWmf(d, [&](uint64_t pos, uint64_t words, uint16_t function) {
        if (function == 0x001E) {   // META_SAVEDC
            deepest = std::max(deepest, ++depth);
        } else if (function == 0x0127 && words >= 4) {   // META_RESTOREDC, relative or absolute
            const int level = int16_t(U16(d, pos + 6));
            if (level < 0 && -level <= depth)
                depth += level;
            else if (level > 0 && level <= depth)
                depth = level - 1;
        }
        return true;
    });
    return deepest;
}

// The WMF library takes a clip that was never set as "no clip" and gives a
// rectangle taken out of it nothing to be taken from, so the whole page
// stays painted. Ahead of each META_EXCLUDECLIPRECT the file gets a
// META_INTERSECTCLIPRECT over the whole coordinate range: it leaves a clip
// in force as it was and turns "no clip" into the whole page, from which
// the rectangle is then taken. The file's size in its header follows.
std::string metafilerecords::WithExclusionsFromTheWholePage(TBytes d)
{
    std::string out;
    uint64_t copied = 0;
    WalkWmf(d, [&](uint64_t pos, uint64_t, uint16_t function) {
        if (function == 0x0415) {   // META_EXCLUDECLIPRECT
            out.append(d.data() + copied, size_t(pos - copied));
            copied = pos;
            // META_INTERSECTCLIPRECT: bottom, right, top, left.
            for (const uint16_t word : {uint16_t(7), uint16_t(0), uint16_t(0x0416), uint16_t(0x7FFF),
                                        uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0x8000)}) {
                out.push_back(char(word & 0xFF));
                out.push_back(char(word >> 8));
            }
        }
        return true;
    });
    if (copied == 0)
        return std::string(d);
    out.append(d.data() + copied, size_t(d.size() - copied));
    // The header's file size, in 16-bit words.
    const uint64_t header = U32(d, 0) == kPlaceableKey ? 22 : 0;
    PutU32(out, size_t(header + 6), uint32_t(std::min<uint64_t>((out.size() - header) / 2, UINT32_MAX)));
    return out;
}

bool metafilerecords::PlaceableWmfSize(TBytes d, int& width, int& height)
{
    if (d.size() < 22 || U32(d, 0) != kPlaceableKey)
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
