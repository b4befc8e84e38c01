// Feeds arbitrary bytes to the layered-picture composite reader.
#include "platform/imagesuite/ImageIO.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.psd"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TIEBitmap out;
    QString error;
    // The program's own limits, as in image_read: a short file declaring a
    // large picture must be refused before the picture is allocated.
    const TImageLoadOptions options;
    LoadImageFile(path, out, nullptr, &error, options);
    return 0;
}
