#include "document/history/HistoryFiles.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kHeaderSize = 54;            // file header 14 + info header 40
constexpr size_t kBlockBytes = 4u << 20;  // rows are written and read in ~4 MB blocks

size_t RowStride(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t GetU32(const uint8_t* p) { return GetU16(p) | (GetU16(p + 2) << 16); }

// A fast 64-bit hash of one row, four independent lanes so the multiplies
// overlap; rows are chained so their order counts.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint64_t HashRow(const uint8_t* p, size_t n, uint64_t seed)
{
    uint64_t a = seed ^ kPrime1, b = seed + kPrime2, c = seed * kPrime1, d = ~seed;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = (a ^ Load64(p + i)) * kPrime1;
        b = (b ^ Load64(p + i + 8)) * kPrime1;
        c = (c ^ Load64(p + i + 16)) * kPrime1;
        d = (d ^ Load64(p + i + 24)) * kPrime1;
    }
    uint64_t h = a ^ (b >> 7) ^ (c << 11) ^ (d >> 29) ^ (uint64_t(n) * kPrime2);
    for (; i < n; ++i)
        h = (h ^ p[i]) * kPrime2;
    h ^= h >> 33;
    h *= kPrime1;
    h ^= h >> 29;
    return h;
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

bool WriteHistoryFile(const QString& fileName, const TBitmap32& bmp, THistoryFileInfo* info, QString* error)
{
    const int w = bmp.Width();
    const int h = bmp.Height();
    const size_t stride = RowStride(w);
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(h);
    if (uint64_t(kHeaderSize) + imageBytes > 0xFFFFFFFFull)
        return Fail(error, QStringLiteral("изображение слишком велико для файла BMP"));

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return Fail(error, file.errorString());
    auto abandon = [&](const QString& why) {
        file.close();
        QFile::remove(fileName);
        return Fail(error, why.isEmpty() ? QStringLiteral("ошибка записи") : why);
    };

    uint8_t header[kHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, uint32_t(kHeaderSize + imageBytes));
    PutU32(header + 10, kHeaderSize);
    PutU32(header + 14, 40);
    PutU32(header + 18, uint32_t(w));
    PutU32(header + 22, uint32_t(h));
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, uint32_t(imageBytes));
    PutU32(header + 38, 2835);  // 72 dpi
    PutU32(header + 42, 2835);
    if (file.write(reinterpret_cast<const char*>(header), kHeaderSize) != kHeaderSize)
        return abandon(file.errorString());

    uint64_t checksum = 0;
    if (h > 0) {
        const int rowsPerBlock = int(std::max<size_t>(1, kBlockBytes / stride));
        const size_t blockSize = stride * size_t(std::min(rowsPerBlock, h));
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
        if (!block)
            return abandon(QStringLiteral("недостаточно памяти"));
        // Bottom-up: the file's first row is the picture's last.
        int y = h - 1;
        while (y >= 0) {
            const int rows = std::min(rowsPerBlock, y + 1);
            uint8_t* out = block.get();
            for (int r = 0; r < rows; ++r, --y, out += stride) {
                const TColor32* src = bmp.ScanLine(y);
                uint8_t* o = out;
                for (int x = 0; x < w; ++x, o += 3) {
                    const TColor32 c = src[x];
                    o[0] = uint8_t(c);
                    o[1] = uint8_t(c >> 8);
                    o[2] = uint8_t(c >> 16);
                }
                std::memset(o, 0, stride - size_t(w) * 3);
                checksum = HashRow(out, stride, checksum);
            }
            const qint64 bytes = qint64(stride) * rows;
            if (file.write(reinterpret_cast<const char*>(block.get()), bytes) != bytes)
                return abandon(file.errorString());
        }
    }
    if (!file.flush())
        return abandon(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return abandon(file.errorString());
    if (info) {
        info->width = w;
        info->height = h;
        info->checksum = checksum;
    }
    return true;
}

bool ReadHistoryFile(const QString& fileName, const THistoryFileInfo& expected, TBitmap32& dst, QString* error)
{
    QFile file(fileName);
    if (!file.exists())
        return Fail(error, QStringLiteral("файл не найден"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Fail(error, file.errorString());

    const int w = expected.width;
    const int h = expected.height;
    const size_t stride = RowStride(w);
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(h);

    uint8_t header[kHeaderSize];
    if (file.read(reinterpret_cast<char*>(header), kHeaderSize) != kHeaderSize)
        return Fail(error, QStringLiteral("файл повреждён (слишком короткий)"));
    const bool headerOk = header[0] == 'B' && header[1] == 'M' && GetU32(header + 10) == kHeaderSize
        && GetU32(header + 14) == 40 && GetU32(header + 18) == uint32_t(w) && GetU32(header + 22) == uint32_t(h)
        && GetU16(header + 28) == 24 && GetU32(header + 30) == 0;
    if (!headerOk)
        return Fail(error, QStringLiteral("файл повреждён (неверный заголовок)"));
    if (uint64_t(file.size()) != kHeaderSize + imageBytes)
        return Fail(error, QStringLiteral("файл повреждён (неверный размер)"));

    TBitmap32 out;
    try {
        out.SetSizeUninitialized(w, h);
    } catch (const std::bad_alloc&) {
        return Fail(error, QStringLiteral("недостаточно памяти"));
    }
    uint64_t checksum = 0;
    if (h > 0) {
        const int rowsPerBlock = int(std::max<size_t>(1, kBlockBytes / stride));
        const size_t blockSize = stride * size_t(std::min(rowsPerBlock, h));
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
        if (!block)
            return Fail(error, QStringLiteral("недостаточно памяти"));
        int y = h - 1;
        while (y >= 0) {
            const int rows = std::min(rowsPerBlock, y + 1);
            const qint64 bytes = qint64(stride) * rows;
            if (file.read(reinterpret_cast<char*>(block.get()), bytes) != bytes)
                return Fail(error, QStringLiteral("файл повреждён (ошибка чтения)"));
            const uint8_t* in = block.get();
            for (int r = 0; r < rows; ++r, --y, in += stride) {
                checksum = HashRow(in, stride, checksum);
                TColor32* d = out.ScanLine(y);
                const uint8_t* p = in;
                for (int x = 0; x < w; ++x, p += 3)
                    d[x] = 0xFF000000u | (TColor32(p[2]) << 16) | (TColor32(p[1]) << 8) | TColor32(p[0]);
            }
        }
    }
    if (checksum != expected.checksum)
        return Fail(error, QStringLiteral("файл повреждён (данные изменены)"));
    dst = std::move(out);
    return true;
}
