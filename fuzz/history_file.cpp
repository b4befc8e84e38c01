// Feeds bytes to the history backup reader through a real file. The first
// four bytes give the picture size the history expects (1..64 each side) and
// the next eight the checksum; the rest is the file. A file the reader
// accepts must be exactly the picture the writer makes of it.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/history/HistoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 12)
        return 0;
    THistoryFileInfo expected;
    expected.width = 1 + (data[0] | (data[1] << 8)) % 64;
    expected.height = 1 + (data[2] | (data[3] << 8)) % 64;
    std::memcpy(&expected.checksum, data + 4, 8);
    const QString path = dir.filePath(QStringLiteral("point.bmp"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 12), qint64(size - 12));
    }
    TBitmap32 picture;
    QString error;
    if (!ReadHistoryFile(path, expected, picture, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (picture.Width() != expected.width || picture.Height() != expected.height)
        std::abort();
    // What was accepted writes back to the very same bytes.
    const QString again = dir.filePath(QStringLiteral("again.bmp"));
    THistoryFileInfo info;
    if (!WriteHistoryFile(again, picture, &info, &error))
        return 0;
    if (info.checksum != expected.checksum)
        std::abort();
    return 0;
}
