// Feeds bytes to the camera RAW decoder as a file: open, unpack, the
// embedded thumbnail, a half-size development and the picture. Every
// failure must come back as ERawError, never as a crash.
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "document/raw/RawDecoder.h"
#include "platform/gr32/TBitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.dng"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    auto d = MakeLibRawDecoder();
    try {
        d->Open(path);
        TBitmap32 thumb;
        d->Thumbnail(thumb);
        d->Unpack();
        TRawSettings s;
        ReadRawSettings(d->Params(), d->Data(), s);
        s.HalfSize = true;
        WriteRawSettings(s, d->Data(), d->Params());
        d->Process({});
        TBitmap32 out;
        d->MakeImage(out);
        if (out.Empty() || (out.ScanLine(0)[0] >> 24) != 0xFF)
            std::abort();
    } catch (const ERawError&) {
    }
    return 0;
}
