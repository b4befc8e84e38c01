#pragma once

// Hostile files for the libraries behind the helper process's wall, made by
// the tests themselves (nothing kept on disk):
// - a Canon CRW whose camera directories nest deeper than any stack (file
//   type HEAPCCDR at offset 6; each level a directory of one entry that
//   holds the next level);
// - a DNG whose lossless-JPEG tile claims a picture far larger than the few
//   kilobytes the file holds (25000 x 20000 in 4.4 KB by default).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rawtest {

namespace hostile {

inline void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}

inline void Set32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One directory entry of a little-endian TIFF: its value inline when it
// fits 4 bytes, otherwise in the data area.
struct TTiffEntry {
    uint16_t tag;
    uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
    uint32_t count;
    QByteArray value;
};

inline QByteArray Shorts(std::initializer_list<uint16_t> v)
{
    QByteArray b;
    for (uint16_t x : v)
        Put16(b, x);
    return b;
}

inline QByteArray Longs(std::initializer_list<uint32_t> v)
{
    QByteArray b;
    for (uint32_t x : v)
        Put32(b, x);
    return b;
}

// A TIFF of one directory (entries sorted by tag), followed by the data
// area and `tail`, whose offset replaces every value equal to kTailOffset.
constexpr uint32_t kTailOffset = 0xDEADBEEF;

inline QByteArray Tiff(std::vector<TTiffEntry> entries, const QByteArray& tail)
{
    QByteArray out("II*\0", 4);
    Put32(out, 8);
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t dataAt = 8 + ifdSize;
    QByteArray data;
    std::vector<QByteArray> inlineValues;
    Put16(out, uint16_t(entries.size()));
    // The data area's size first, so the tail's offset is known.
    uint32_t dataSize = 0;
    for (const TTiffEntry& e : entries)
        if (e.value.size() > 4)
            dataSize += uint32_t(e.value.size() + (e.value.size() & 1));
    const uint32_t tailAt = dataAt + dataSize;
    for (TTiffEntry& e : entries) {
        if (e.value.size() == 4) {
            uint32_t v = 0;
            std::memcpy(&v, e.value.constData(), 4);
            if (v == kTailOffset)
                Set32(e.value, 0, tailAt);
        }
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.value.size() <= 4) {
            QByteArray v = e.value;
            v.append(QByteArray(4 - v.size(), '\0'));
            out.append(v);
        } else {
            Put32(out, dataAt + uint32_t(data.size()));
            data.append(e.value);
            if (e.value.size() & 1)
                data.append('\0');
        }
    }
    Put32(out, 0);
    out.append(data);
    out.append(tail);
    return out;
}

}  // namespace hostile

// A lossless-JPEG stream (SOF3) that declares width x height samples of 16
// bits in one component and carries `dataBytes` bytes of scan data, a
// restart marker among them.
inline QByteArray LyingLosslessJpeg(int width, int height, int dataBytes)
{
    QByteArray j;
    const auto marker = [&](uint8_t m) {
        j.append(char(0xFF));
        j.append(char(m));
    };
    const auto big16 = [&](int v) {
        j.append(char((v >> 8) & 0xFF));
        j.append(char(v & 0xFF));
    };
    marker(0xD8);
    // One Huffman table: every difference category 0..16 with a code.
    marker(0xC4);
    big16(2 + 1 + 16 + 17);
    j.append(char(0x00));
    const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};  // 17 codes
    j.append(reinterpret_cast<const char*>(counts), 16);
    for (int i = 0; i <= 16; ++i)
        j.append(char(i));
    marker(0xC3);
    big16(8 + 3);
    j.append(char(16));
    big16(height);
    big16(width);
    j.append(char(1));
    j.append(char(1));     // component 1
    j.append(char(0x11));  // sampling
    j.append(char(0));     // quantisation table (unused)
    marker(0xDA);
    big16(6 + 2);
    j.append(char(1));
    j.append(char(1));     // component 1
    j.append(char(0x00));  // Huffman table 0
    j.append(char(1));     // predictor 1
    j.append(char(0));
    j.append(char(0));
    for (int i = 0; i < dataBytes; ++i)
        j.append(char((i * 37 + 11) & 0x7F));  // no 0xFF: no marker inside
    // A restart marker early in the scan: the decoder stops reading there
    // and decodes every sample it was promised from nothing, never reaching
    // the end of the file.
    if (dataBytes > 102) {
        j[j.size() - dataBytes + 100] = char(0xFF);
        j[j.size() - dataBytes + 101] = char(0xD0);
    }
    marker(0xD9);
    return j;
}

// The DNG that lies about its size: one tile of width x height claimed, the
// tile a lossless-JPEG stream of a few kilobytes claiming the same (or
// tileWidth x tileHeight, when given, under an honest header).
inline QByteArray LyingDng(int width = 25000, int height = 20000, int dataBytes = 3900, int tileWidth = 0,
                           int tileHeight = 0)
{
    using namespace hostile;
    const QByteArray tile =
        LyingLosslessJpeg(tileWidth > 0 ? tileWidth : width, tileHeight > 0 ? tileHeight : height, dataBytes);
    const auto ascii = [](const char* s) { return QByteArray(s, qsizetype(std::strlen(s) + 1)); };
    QByteArray matrix;  // identity, SRATIONAL
    for (int i = 0; i < 9; ++i) {
        Put32(matrix, i % 4 == 0 ? 1 : 0);
        Put32(matrix, 1);
    }
    QByteArray neutral;
    for (uint32_t n : {1u, 2u, 3u}) {
        Put32(neutral, n == 2 ? 1 : 1);
        Put32(neutral, n == 2 ? 1 : 2);
    }
    std::vector<TTiffEntry> e = {
        {254, 4, 1, Longs({0})},
        {256, 4, 1, Longs({uint32_t(width)})},
        {257, 4, 1, Longs({uint32_t(height)})},
        {258, 3, 1, Shorts({16})},
        {259, 3, 1, Shorts({7})},
        {262, 3, 1, Shorts({32803})},
        {271, 2, 11, ascii("Quarvelink")},
        {272, 2, 6, ascii("Lying")},
        {274, 3, 1, Shorts({1})},
        {277, 3, 1, Shorts({1})},
        {284, 3, 1, Shorts({1})},
        {322, 4, 1, Longs({uint32_t(width)})},
        {323, 4, 1, Longs({uint32_t(height)})},
        {324, 4, 1, Longs({kTailOffset})},
        {325, 4, 1, Longs({uint32_t(tile.size())})},
        {33421, 3, 2, Shorts({2, 2})},
        {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
        {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
        {50708, 2, 17, ascii("Quarvelink Lying")},
        {50717, 4, 1, Longs({65535})},
        {50721, 10, 9, matrix},
        {50728, 5, 3, neutral},
    };
    return Tiff(e, tile);
}

// A Canon CRW whose directories nest `depth` deep: each heap holds a
// directory of one entry (a sub-directory tag) that holds the next heap, all
// of them starting where the first starts; 16 bytes a level.
inline QByteArray NestedCrw(int depth = 100000)
{
    using namespace hostile;
    QByteArray out;
    out.reserve(26 + 6 + qsizetype(depth) * 16);
    out.append("II", 2);
    Put32(out, 26);
    out.append("HEAPCCDR", 8);
    Put16(out, 1);
    Put16(out, 2);
    out.append(QByteArray(26 - out.size(), '\0'));
    // The innermost heap: an empty directory at its start.
    QByteArray heap;
    Put16(heap, 0);
    Put32(heap, 0);
    uint32_t length = uint32_t(heap.size());
    out.append(heap);
    for (int level = 0; level < depth; ++level) {
        QByteArray dir;
        Put16(dir, 1);
        Put16(dir, 0x300a);  // a sub-directory's tag
        Put32(dir, length);  // the heap inside: all that comes before
        Put32(dir, 0);
        Put32(dir, length);  // where this heap's directory starts
        out.append(dir);
        length += uint32_t(dir.size());
    }
    return out;
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace rawtest
