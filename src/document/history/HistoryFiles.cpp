#include "document/history/HistoryFiles.h"

#include "document/history/SystemResources.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 54;             // file header 14 + info header 40
constexpr qint64 kBlockBytes = 1 << 20;     // checksummed while still in cache, then moved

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

// A Fletcher-style sum over 32-bit words in sixteen independent lanes
// (arithmetic modulo 2^32, so the compiler runs the lanes as vectors): cheap
// enough to run well under memory speed, and any changed, lost or moved word
// changes it. (It guards against damage, not against someone forging a
// file.) It lives only in memory beside the point, never in a file.
struct TChecksum {
    static constexpr size_t kLanes = 16;
    uint32_t a[kLanes];
    uint32_t b[kLanes] = {};
    size_t words = 0;

    TChecksum()
    {
        for (size_t j = 0; j < kLanes; ++j)
            a[j] = uint32_t(j + 1);
    }
    // Blocks come whole (a multiple of the lanes) except the last. The lanes
    // are held in eight named vectors of four, which stay in registers: left
    // to itself the compiler split them into pairs, and an array of vectors
    // went through memory on every step, both at half the speed of the read.
    void Add(const TColor32* __restrict p, size_t n)
    {
        typedef uint32_t V4 __attribute__((vector_size(16)));
        const auto load = [](const uint32_t* q) {
            V4 v;
            std::memcpy(&v, q, sizeof v);
            return v;
        };
        V4 a0 = load(a), a1 = load(a + 4), a2 = load(a + 8), a3 = load(a + 12);
        V4 b0 = load(b), b1 = load(b + 4), b2 = load(b + 8), b3 = load(b + 12);
        size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            a0 += load(p + i);
            a1 += load(p + i + 4);
            a2 += load(p + i + 8);
            a3 += load(p + i + 12);
            b0 += a0;
            b1 += a1;
            b2 += a2;
            b3 += a3;
        }
        const V4 out[8] = {a0, a1, a2, a3, b0, b1, b2, b3};
        std::memcpy(a, out, sizeof a);
        std::memcpy(b, out + 4, sizeof b);
        for (; i < n; ++i) {
            a[0] += p[i];
            b[0] += a[0];
        }
        words += n;
    }
    uint64_t Value() const
    {
        uint64_t h = words;
        for (size_t j = 0; j < kLanes; ++j)
            h = (h ^ ((uint64_t(a[j]) << 32) | b[j])) * 0x9E3779B185EBCA87ull;
        return h;
    }
};

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

uint64_t PixelBytes(int w, int h) { return uint64_t(w) * uint64_t(h) * 4u; }

}  // namespace

std::atomic<bool>& HistoryDiskFullForTest()
{
    static std::atomic<bool> full{false};
    return full;
}

std::atomic<int>& HistoryNewFileErrorForTest()
{
    static std::atomic<int> error{0};
    return error;
}

bool WriteHistoryFile(const QString& fileName, const TBitmap32& bmp, THistoryFileInfo* info, QString* error,
                      const std::atomic<bool>* cancel)
{
    const int w = bmp.Width();
    const int h = bmp.Height();
    const uint64_t imageBytes = PixelBytes(w, h);
    if (kHeaderSize + imageBytes > 0xFFFFFFFFull)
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
    PutU32(header + 22, uint32_t(-h));  // negative height: rows top to bottom
    PutU16(header + 26, 1);
    PutU16(header + 28, 32);
    PutU32(header + 34, uint32_t(imageBytes));
    PutU32(header + 38, 2835);  // 72 dpi
    PutU32(header + 42, 2835);
    if (file.write(reinterpret_cast<const char*>(header), kHeaderSize) != kHeaderSize)
        return abandon(file.errorString());

    if (HistoryDiskFullForTest().load(std::memory_order_relaxed))
        return abandon(QString::fromLocal8Bit(strerror(ENOSPC)));

    TChecksum sum;
    const char* bytes = reinterpret_cast<const char*>(bmp.Bits());
    for (qint64 at = 0; at < qint64(imageBytes); at += kBlockBytes) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return abandon(QStringLiteral("запись отменена"));
        const qint64 n = std::min(kBlockBytes, qint64(imageBytes) - at);
        sum.Add(reinterpret_cast<const TColor32*>(bytes + at), size_t(n) / 4);
        if (file.write(bytes + at, n) != n)
            return abandon(file.errorString());
    }
    if (!file.flush())
        return abandon(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return abandon(file.errorString());
    if (info) {
        info->width = w;
        info->height = h;
        info->checksum = sum.Value();
    }
    return true;
}

bool ReadHistoryFile(const QString& fileName, const THistoryFileInfo& expected, TBitmap32& dst, QString* error)
{
    // Only a regular file is read: a FIFO or a device put in the spill
    // folder must not hang the undo (non-blocking open, then the type).
    const int fd = open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(error, errno == ENOENT ? QStringLiteral("файл не найден")
                                           : QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(error, QStringLiteral("файл повреждён (не обычный файл)"));
    }
    // Plain reads of the descriptor straight into the picture, 1 MB at a time,
    // each block checksummed while it is still in the cache.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    const auto readAll = [fd](char* into, size_t n) {
        while (n > 0) {
            const ssize_t got = read(fd, into, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            into += got;
            n -= size_t(got);
        }
        return true;
    };

    const int w = expected.width;
    const int h = expected.height;
    const uint64_t imageBytes = PixelBytes(w, h);

    uint8_t header[kHeaderSize];
    if (!readAll(reinterpret_cast<char*>(header), kHeaderSize))
        return Fail(error, QStringLiteral("файл повреждён (слишком короткий)"));
    const bool headerOk = header[0] == 'B' && header[1] == 'M' && GetU32(header + 10) == kHeaderSize
        && GetU32(header + 14) == 40 && GetU32(header + 18) == uint32_t(w) && GetU32(header + 22) == uint32_t(-h)
        && GetU16(header + 28) == 32 && GetU32(header + 30) == 0;
    if (!headerOk)
        return Fail(error, QStringLiteral("файл повреждён (неверный заголовок)"));
    if (uint64_t(st.st_size) != kHeaderSize + imageBytes)
        return Fail(error, QStringLiteral("файл повреждён (неверный размер)"));

    try {
        dst.SetSizeUninitialized(w, h);
    } catch (const std::bad_alloc&) {
        return Fail(error, QStringLiteral("недостаточно памяти"));
    }
    TChecksum sum;
    char* bytes = reinterpret_cast<char*>(dst.Bits());
    for (qint64 at = 0; at < qint64(imageBytes); at += kBlockBytes) {
        const qint64 n = std::min(kBlockBytes, qint64(imageBytes) - at);
        if (!readAll(bytes + at, size_t(n)))
            return Fail(error, QStringLiteral("файл повреждён (ошибка чтения)"));
        sum.Add(reinterpret_cast<const TColor32*>(bytes + at), size_t(n) / 4);
    }
    if (sum.Value() != expected.checksum)
        return Fail(error, QStringLiteral("файл повреждён (данные изменены)"));
    return true;
}
