#include "platform/imagesuite/MetadataBlocks.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace metablocks {
namespace {

// ---- a TIFF-structured stream -----------------------------------------------

struct TTiffView {
    std::string_view b;
    bool little = true;
    uint32_t U16(size_t at) const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + at;
        return little ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
    }
    uint32_t U32(size_t at) const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + at;
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
};

// Bytes of one value of a TIFF type; 0 for a type no TIFF reader knows.
uint32_t TypeSize(uint32_t type)
{
    static constexpr std::array<uint8_t, 14> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizes.size() ? sizes[type] : 0;
}

enum TIfdKind : uint32_t { ifdMain = 0, ifdCamera = 1, ifdGps = 2, ifdInterop = 3, ifdSub = 4 };

constexpr int kMaxDirectories = 16;
constexpr uint32_t kMaxEntries = 1024;

struct TEntry {
    uint32_t tag, type, count;
    size_t valueAt;  // where the values lie in the block
    size_t bytes;
};

bool ReadEntry(const TTiffView& v, size_t at, TEntry& e)
{
    e.tag = v.U16(at);
    e.type = v.U16(at + 2);
    e.count = v.U32(at + 4);
    const uint32_t size = TypeSize(e.type);
    if (size == 0)
        return false;
    const uint64_t bytes = uint64_t(e.count) * size;
    if (bytes > v.b.size())
        return false;
    e.bytes = size_t(bytes);
    e.valueAt = bytes <= 4 ? at + 8 : size_t(v.U32(at + 8));
    return e.valueAt >= 8 || bytes <= 4 ? e.valueAt + bytes <= v.b.size() : false;
}

std::string Value(const TTiffView& v, const TEntry& e)
{
    std::string s(v.b.substr(e.valueAt, e.bytes));
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

int64_t Whole(const TTiffView& v, const TEntry& e)
{
    if (e.count == 0)
        return -1;
    if (e.type == 3 || e.type == 8)
        return v.U16(e.valueAt);
    if (e.type == 4 || e.type == 9 || e.type == 13)
        return v.U32(e.valueAt);
    if (e.type == 1 || e.type == 6 || e.type == 7)
        return uint8_t(v.b[e.valueAt]);
    return -1;
}

// The offsets a directory's entry gives of further data: the values of a
// strip or thumbnail offsets tag, paired with their lengths.
bool ThumbnailInside(const TTiffView& v, const std::vector<TEntry>& entries)
{
    const auto find = [&](uint32_t tag) -> const TEntry* {
        for (const TEntry& e : entries)
            if (e.tag == tag)
                return &e;
        return nullptr;
    };
    const auto element = [&](const TEntry& e, uint32_t i) -> uint64_t {
        return e.type == 3 ? v.U16(e.valueAt + 2 * size_t(i)) : v.U32(e.valueAt + 4 * size_t(i));
    };
    const auto wholeType = [](const TEntry& e) { return e.type == 3 || e.type == 4 || e.type == 13; };
    const TEntry* jpeg = find(0x0201);
    const TEntry* jpegLength = find(0x0202);
    if (jpeg || jpegLength) {
        if (!jpeg || !jpegLength || !wholeType(*jpeg) || !wholeType(*jpegLength) || jpeg->count != 1 ||
            jpegLength->count != 1)
            return false;
        if (element(*jpeg, 0) + element(*jpegLength, 0) > v.b.size())
            return false;
    }
    const TEntry* strips = find(0x0111);
    const TEntry* counts = find(0x0117);
    if (strips || counts) {
        if (!strips || !counts || !wholeType(*strips) || !wholeType(*counts) || strips->count != counts->count)
            return false;
        for (uint32_t i = 0; i < strips->count; ++i)
            if (element(*strips, i) + element(*counts, i) > v.b.size())
                return false;
    }
    return true;
}

struct TDirectory {
    size_t at;
    TIfdKind kind;
};

// Walks every directory of a block; false at the first thing out of place.
// visit sees each entry with the directory it is in.
template <class Visit>
bool WalkTiff(const TTiffView& v, size_t first, Visit visit)
{
    std::vector<TDirectory> pending{{first, ifdMain}};
    std::vector<size_t> seen;
    while (!pending.empty()) {
        const TDirectory d = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), d.at) != seen.end() || int(seen.size()) >= kMaxDirectories)
            return false;
        seen.push_back(d.at);
        if (d.at < 8 || d.at > v.b.size() || v.b.size() - d.at < 2)
            return false;
        const uint32_t n = v.U16(d.at);
        if (n > kMaxEntries || uint64_t(d.at) + 2 + 12ull * n + 4 > v.b.size())
            return false;
        std::vector<TEntry> entries(n);
        for (uint32_t i = 0; i < n; ++i) {
            TEntry& e = entries[i];
            if (!ReadEntry(v, d.at + 2 + 12 * size_t(i), e))
                return false;
            const bool pointer = e.tag == 0x8769 || e.tag == 0x8825 || e.tag == 0xA005 || e.tag == 0x014A;
            if (pointer) {
                if ((e.type != 4 && e.type != 13) || e.count == 0 || e.count > 8)
                    return false;
                const TIfdKind kind = e.tag == 0x8769  ? ifdCamera
                                      : e.tag == 0x8825 ? ifdGps
                                      : e.tag == 0xA005 ? ifdInterop
                                                        : ifdSub;
                for (uint32_t k = 0; k < e.count; ++k)
                    pending.push_back({v.U32(e.valueAt + 4 * size_t(k)), kind});
            }
            visit(d.kind, e);
        }
        if (!ThumbnailInside(v, entries))
            return false;
        const uint32_t next = v.U32(d.at + 2 + 12 * size_t(n));
        if (next != 0)
            pending.push_back({next, d.kind});
    }
    return true;
}

bool TiffHeader(std::string_view b, TTiffView& v)
{
    if (b.size() < 8)
        return false;
    if (b[0] == 'I' && b[1] == 'I')
        v.little = true;
    else if (b[0] == 'M' && b[1] == 'M')
        v.little = false;
    else
        return false;
    v.b = b;
    return v.U16(2) == 42;
}

// ---- JPEG segments ------------------------------------------------------------

struct TSegment {
    qsizetype at, end;  // the marker's first byte, one past the segment
    uint8_t marker;
};

// The segments before the picture's scan data (SOS ends the walk).
bool JpegSegments(const QByteArray& jpeg, std::vector<TSegment>& out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return false;
        const uint8_t marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const qsizetype length = qsizetype(p[at + 2]) << 8 | p[at + 3];
        if (length < 2 || at + 2 + length > n)
            return false;
        out.push_back({at, at + 2 + length, marker});
        if (marker == 0xDA)
            return true;
        at += 2 + length;
    }
    return false;
}

bool IsExifSegment(const QByteArray& jpeg, const TSegment& s)
{
    return s.marker == 0xE1 && s.end - s.at >= 10 && std::memcmp(jpeg.constData() + s.at + 4, "Exif\0\0", 6) == 0;
}

QByteArray Segment(uint8_t marker, const QByteArray& payload)
{
    QByteArray s;
    s.reserve(payload.size() + 4);
    s.append(char(0xFF));
    s.append(char(marker));
    const int length = int(payload.size()) + 2;
    s.append(char(length >> 8));
    s.append(char(length & 0xFF));
    s.append(payload);
    return s;
}

// Where blocks go in a JPEG the editor encoded: after its leading APP0/APP1
// segments.
qsizetype AfterLeadingApps(const std::vector<TSegment>& segments)
{
    qsizetype at = 2;
    for (const TSegment& s : segments) {
        if (s.marker != 0xE0 && s.marker != 0xE1)
            break;
        at = s.end;
    }
    return at;
}

// ---- PNG chunks ---------------------------------------------------------------

uint32_t Crc32(const char* data, size_t size, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ uint8_t(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

QByteArray Chunk(const char type[4], const QByteArray& data)
{
    QByteArray c;
    char length[4];
    qToBigEndian(uint32_t(data.size()), length);
    c.append(length, 4);
    c.append(type, 4);
    c.append(data);
    char crc[4];
    qToBigEndian(Crc32(c.constData() + 4, size_t(c.size() - 4)), crc);
    c.append(crc, 4);
    return c;
}

// A text chunk's raw profile as the programs that write EXIF and IPTC into
// PNG text lay it out: the kind, the length, then the bytes in hexadecimal,
// 36 to a line.
QByteArray RawProfile(const char* kind, const QByteArray& bytes)
{
    QByteArray text = QByteArray("\n") + kind + "\n" + QByteArray::number(bytes.size()).rightJustified(8, ' ');
    static const char hex[] = "0123456789abcdef";
    text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0)
            text.append('\n');
        text.append(hex[(uint8_t(bytes[i]) >> 4) & 0xF]);
        text.append(hex[uint8_t(bytes[i]) & 0xF]);
    }
    text.append('\n');
    return text;
}

QByteArray CompressedText(const char* keyword, const QByteArray& text)
{
    // zlib's stream without Qt's four-byte length in front.
    return QByteArray(keyword) + QByteArray(2, '\0') + qCompress(text, 9).mid(4);
}

// IPTC records in a Photoshop resource block, as JPEG's APP13 and PNG's
// raw profile carry them.
QByteArray IptcResource(const QByteArray& iptc)
{
    QByteArray r("8BIM\x04\x04\0\0", 8);
    char size[4];
    qToBigEndian(uint32_t(iptc.size()), size);
    r.append(size, 4);
    r.append(iptc);
    if (iptc.size() % 2)
        r.append('\0');
    return r;
}

}  // namespace

bool CheckExifBlock(std::string_view block, size_t maxBytes, TExifFacts* facts)
{
    TTiffView v;
    if (block.size() > maxBytes || block.size() > 0xFFFFFFFFu || !TiffHeader(block, v))
        return false;
    TExifFacts f;
    f.LittleEndian = v.little;
    std::vector<uint32_t> cameraTags;
    const bool ok = WalkTiff(v, v.U32(4), [&](TIfdKind kind, const TEntry& e) {
        if (kind == ifdMain) {
            switch (e.tag) {
            case 0x010F: f.Make = Value(v, e); break;
            case 0x0110: f.Model = Value(v, e); break;
            case 0x010E: f.Description = Value(v, e); break;
            case 0x0131: f.Software = Value(v, e); break;
            case 0x0112: f.Orientation = int(std::max<int64_t>(0, Whole(v, e))); break;
            default: break;
            }
        } else if (kind == ifdCamera) {
            if (e.tag == 0x9003)
                f.DateTimeOriginal = Value(v, e);
            else if (e.tag == 0xA002)
                f.PixelX = Whole(v, e);
            else if (e.tag == 0xA003)
                f.PixelY = Whole(v, e);
        }
        if ((kind == ifdCamera || kind == ifdGps) && e.count > 0 && e.tag != 0xA005)
            cameraTags.push_back(uint32_t(kind) << 16 | e.tag);
    });
    if (!ok)
        return false;
    std::sort(cameraTags.begin(), cameraTags.end());
    cameraTags.erase(std::unique(cameraTags.begin(), cameraTags.end()), cameraTags.end());
    f.CameraTags.assign(reinterpret_cast<const char*>(cameraTags.data()), cameraTags.size() * sizeof(uint32_t));
    if (facts)
        *facts = std::move(f);
    return true;
}

bool SamePhoto(std::string_view source, const TExifFacts& answer)
{
    TExifFacts s;
    if (source.empty()) {
        // A photo without camera data gets none of another's.
        return answer.Make.empty() && answer.Model.empty() && answer.DateTimeOriginal.empty();
    }
    if (!CheckExifBlock(source, kMaxBlockBytes, &s))
        return true;
    if (s.Make != answer.Make || s.Model != answer.Model || s.DateTimeOriginal != answer.DateTimeOriginal)
        return false;
    // Every camera tag of the source is still there (the helper may add some).
    const auto* src = reinterpret_cast<const uint32_t*>(s.CameraTags.data());
    const auto* ans = reinterpret_cast<const uint32_t*>(answer.CameraTags.data());
    return std::includes(ans, ans + answer.CameraTags.size() / 4, src, src + s.CameraTags.size() / 4);
}

bool CheckIccProfile(std::string_view icc)
{
    if (icc.size() < 132 || icc.size() > kMaxBlockBytes)
        return false;
    const auto be32 = [&](size_t at) { return qFromBigEndian<uint32_t>(icc.data() + at); };
    if (be32(0) != icc.size() || icc.substr(36, 4) != "acsp")
        return false;
    const uint32_t tags = be32(128);
    if (uint64_t(tags) * 12 > icc.size() - 132)
        return false;
    for (uint32_t i = 0; i < tags; ++i) {
        const uint64_t offset = be32(132 + 12 * size_t(i) + 4), size = be32(132 + 12 * size_t(i) + 8);
        if (offset < 128 || offset + size > icc.size())
            return false;
    }
    return true;
}

bool CheckXmpPacket(std::string_view xmp)
{
    // Some writers pad the packet with NULs after its end.
    while (!xmp.empty() && xmp.back() == '\0')
        xmp.remove_suffix(1);
    if (xmp.empty() || xmp.size() > kMaxBlockBytes || xmp.find('\0') != std::string_view::npos)
        return false;
    if (xmp.find("<x:xmpmeta") == std::string_view::npos && xmp.find("<rdf:RDF") == std::string_view::npos)
        return false;
    // Well-formed UTF-8.
    const auto* p = reinterpret_cast<const uint8_t*>(xmp.data());
    for (size_t i = 0; i < xmp.size();) {
        const uint8_t c = p[i];
        const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || (more == 1 && c < 0xC2) || (more > 0 && i + size_t(more) >= xmp.size()))
            return false;
        for (int k = 1; k <= more; ++k)
            if ((p[i + size_t(k)] & 0xC0) != 0x80)
                return false;
        i += size_t(more) + 1;
    }
    return true;
}

bool CheckIptcRecords(std::string_view iptc)
{
    if (iptc.size() < 5 || iptc.size() > kMaxBlockBytes)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(iptc.data());
    size_t at = 0;
    int records = 0;
    while (at < iptc.size()) {
        if (p[at] != 0x1C)
            break;
        if (iptc.size() - at < 5)
            return false;
        uint64_t length = uint64_t(p[at + 3]) << 8 | p[at + 4];
        at += 5;
        if (length & 0x8000) {
            const size_t digits = size_t(length & 0x7FFF);
            if (digits == 0 || digits > 4 || iptc.size() - at < digits)
                return false;
            length = 0;
            for (size_t k = 0; k < digits; ++k)
                length = length << 8 | p[at + k];
            at += digits;
        }
        if (length > iptc.size() - at)
            return false;
        at += size_t(length);
        ++records;
    }
    // Padding to a whole number of words, and nothing else, may follow.
    for (; at < iptc.size(); ++at)
        if (p[at] != 0)
            return false;
    return records > 0;
}

QByteArray JpegExifBlock(const QByteArray& jpeg)
{
    std::vector<TSegment> segments;
    JpegSegments(jpeg, segments);
    for (const TSegment& s : segments)
        if (IsExifSegment(jpeg, s))
            return jpeg.mid(s.at + 10, s.end - s.at - 10);
    return {};
}

QByteArray JpegWithExifBlock(const QByteArray& jpeg, const QByteArray& block)
{
    std::vector<TSegment> segments;
    if (!JpegSegments(jpeg, segments) || size_t(block.size()) > kMaxJpegExifBytes)
        return {};
    const QByteArray segment = block.isEmpty() ? QByteArray() : Segment(0xE1, QByteArray("Exif\0\0", 6) + block);
    for (const TSegment& s : segments)
        if (IsExifSegment(jpeg, s))
            return jpeg.left(s.at) + segment + jpeg.mid(s.end);
    const qsizetype at = !segments.empty() && segments[0].marker == 0xE0 ? segments[0].end : 2;
    return jpeg.left(at) + segment + jpeg.mid(at);
}

QByteArray JpegWithKeptBlocks(const QByteArray& jpeg, const QByteArray& icc, const QByteArray& xmp,
                              const QByteArray& iptc)
{
    std::vector<TSegment> segments;
    if (!JpegSegments(jpeg, segments))
        return {};
    QByteArray added;
    if (!xmp.isEmpty()) {
        static const QByteArray ns("http://ns.adobe.com/xap/1.0/\0", 29);
        if (xmp.size() + ns.size() > 65533)
            return {};
        added += Segment(0xE1, ns + xmp);
    }
    if (!icc.isEmpty()) {
        // In chunks of a segment each, numbered from 1.
        constexpr qsizetype kChunk = 65533 - 14;
        const qsizetype chunks = (icc.size() + kChunk - 1) / kChunk;
        if (chunks > 255)
            return {};
        for (qsizetype i = 0; i < chunks; ++i) {
            QByteArray payload("ICC_PROFILE\0", 12);
            payload.append(char(i + 1));
            payload.append(char(chunks));
            payload.append(icc.mid(i * kChunk, kChunk));
            added += Segment(0xE2, payload);
        }
    }
    if (!iptc.isEmpty()) {
        const QByteArray payload = QByteArray("Photoshop 3.0\0", 14) + IptcResource(iptc);
        if (payload.size() > 65533)
            return {};
        added += Segment(0xED, payload);
    }
    const qsizetype at = AfterLeadingApps(segments);
    return jpeg.left(at) + added + jpeg.mid(at);
}

QByteArray PngWithKeptBlocks(const QByteArray& png, const QByteArray& exif, const QByteArray& xmp,
                             const QByteArray& iptc)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return {};
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = qFromBigEndian<uint32_t>(png.constData() + at);
        if (length > uint64_t(png.size() - at - 12))
            return {};
        if (std::memcmp(png.constData() + at + 4, "IDAT", 4) == 0)
            break;
        at += 12 + qsizetype(length);
    }
    if (at + 12 > png.size())
        return {};
    QByteArray added;
    if (!exif.isEmpty())
        added += Chunk("zTXt", CompressedText("Raw profile type exif",
                                              RawProfile("exif", QByteArray("Exif\0\0", 6) + exif)));
    if (!iptc.isEmpty())
        added += Chunk("zTXt", CompressedText("Raw profile type iptc", RawProfile("iptc", IptcResource(iptc))));
    if (!xmp.isEmpty())
        added += Chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp);
    return png.left(at) + added + png.mid(at);
}

namespace {

// Tags of a first directory that describe a file's own layout or hold the
// blocks written apart: a block's camera data never takes them over.
bool IsLayoutTag(uint32_t tag)
{
    static constexpr uint32_t layout[] = {
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a, 0x0111,
        0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011c, 0x0122, 0x0123, 0x0124, 0x0125, 0x013d, 0x0140,
        0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x0152, 0x0153, 0x0154, 0x0155, 0x015b, 0x0200, 0x0201,
        0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213, 0x0214, 0x02bc,
        0x83bb, 0x8649, 0x8773, 0x935c};
    return std::find(std::begin(layout), std::end(layout), tag) != std::end(layout);
}

void Put16(QByteArray& b, qsizetype at, uint32_t v) { qToLittleEndian(uint16_t(v), b.data() + at); }
void Put32(QByteArray& b, qsizetype at, uint32_t v) { qToLittleEndian(v, b.data() + at); }

struct TOutEntry {
    uint32_t tag, type, count;
    char value[4];
};

}  // namespace

QByteArray TiffWithKeptBlocks(const QByteArray& tiff, const QByteArray& exif, const QByteArray& xmp,
                              const QByteArray& iptc)
{
    const std::string_view written(tiff.constData(), size_t(tiff.size()));
    TTiffView w;
    if (!TiffHeader(written, w) || !w.little)
        return {};
    const std::string_view block(exif.constData(), size_t(exif.size()));
    TTiffView e;
    const bool withExif = !exif.isEmpty();
    if (withExif && (!CheckExifBlock(block, kMaxBlockBytes) || !TiffHeader(block, e) || !e.little))
        return {};
    // The written picture goes after the block; its offsets move by base.
    const QByteArray head = withExif ? exif : QByteArray("II*\0\0\0\0\0", 8);
    const qsizetype base = (head.size() + 3) / 4 * 4;
    QByteArray out = head;
    out.resize(base, '\0');
    out += tiff;
    std::vector<TOutEntry> entries;
    const size_t ifd = w.U32(4);
    if (ifd < 8 || ifd + 2 > written.size())
        return {};
    const uint32_t n = w.U16(ifd);
    if (uint64_t(ifd) + 2 + 12ull * n + 4 > written.size() || w.U32(ifd + 2 + 12 * size_t(n)) != 0)
        return {};  // one page only
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        TEntry entry;
        if (!ReadEntry(w, at, entry))
            return {};
        if (entry.tag == 0x014A || entry.tag == 0x8769 || entry.tag == 0x8825)
            return {};  // directories of its own: not moved blindly
        TOutEntry o{entry.tag, entry.type, entry.count, {}};
        std::memcpy(o.value, written.data() + at + 8, 4);
        const size_t valuesAt = entry.bytes > 4 ? size_t(base) + entry.valueAt : 0;
        if (entry.bytes > 4)
            qToLittleEndian(uint32_t(valuesAt), o.value);
        if (entry.tag == 0x0111 || entry.tag == 0x0144) {
            // The picture's strips or tiles moved with it: their offsets,
            // as LONG values whatever the writer chose.
            if ((entry.type != 3 && entry.type != 4) || entry.count == 0)
                return {};
            QByteArray offsets(4 * qsizetype(entry.count), '\0');
            for (uint32_t k = 0; k < entry.count; ++k) {
                const uint64_t moved = uint64_t(entry.type == 3 ? w.U16(entry.valueAt + 2 * size_t(k))
                                                                : w.U32(entry.valueAt + 4 * size_t(k))) +
                                       uint64_t(base);
                if (moved > 0xFFFFFFFFu)
                    return {};
                Put32(offsets, 4 * qsizetype(k), uint32_t(moved));
            }
            o.type = 4;
            if (entry.count == 1) {
                std::memcpy(o.value, offsets.constData(), 4);
            } else {
                out.resize((out.size() + 3) / 4 * 4, '\0');
                qToLittleEndian(uint32_t(out.size()), o.value);
                out += offsets;
            }
        }
        entries.push_back(o);
    }
    const auto has = [&entries](uint32_t tag) {
        return std::find_if(entries.begin(), entries.end(), [tag](const TOutEntry& o) { return o.tag == tag; });
    };
    if (withExif) {
        const size_t first = e.U32(4);
        const uint32_t count = e.U16(first);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = first + 2 + 12 * size_t(i);
            TOutEntry o{e.U16(at), e.U16(at + 2), e.U32(at + 4), {}};
            std::memcpy(o.value, block.data() + at + 8, 4);
            if (IsLayoutTag(o.tag) || o.count == 0)
                continue;
            const auto found = has(o.tag);
            if (found == entries.end())
                entries.push_back(o);
            else if (o.tag == 0x0131 || o.tag == 0x0112)
                *found = o;
        }
    }
    const auto addBytes = [&](uint32_t tag, uint32_t type, const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        QByteArray padded = bytes;
        if (type == 4)
            padded.resize((padded.size() + 3) / 4 * 4, '\0');
        TOutEntry o{tag, type, uint32_t(type == 4 ? padded.size() / 4 : padded.size()), {}};
        if (padded.size() <= 4) {
            std::memcpy(o.value, padded.constData(), size_t(padded.size()));
        } else {
            out.resize((out.size() + 3) / 4 * 4, '\0');
            qToLittleEndian(uint32_t(out.size()), o.value);
            out += padded;
        }
        const auto found = has(tag);
        if (found == entries.end())
            entries.push_back(o);
        else
            *found = o;
    };
    addBytes(0x02BC, 1, xmp);
    addBytes(0x83BB, 4, iptc);
    std::sort(entries.begin(), entries.end(), [](const TOutEntry& a, const TOutEntry& b) { return a.tag < b.tag; });
    out.resize((out.size() + 3) / 4 * 4, '\0');
    const qsizetype dir = out.size();
    out.resize(dir + 2 + 12 * qsizetype(entries.size()) + 4, '\0');
    Put16(out, dir, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const qsizetype at = dir + 2 + 12 * qsizetype(i);
        Put16(out, at, entries[i].tag);
        Put16(out, at + 2, entries[i].type);
        Put32(out, at + 4, entries[i].count);
        std::memcpy(out.data() + at + 8, entries[i].value, 4);
    }
    if (uint64_t(out.size()) > 0xFFFFFFFFu)
        return {};
    Put32(out, 4, uint32_t(dir));
    return out;
}

}  // namespace metablocks
