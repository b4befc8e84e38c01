// Feeds bytes to the sticker definition reader as a file: any container,
// XML or garbage must be read or refused without a crash, and whatever is
// read keeps the settings inside their ranges.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "platform/dialogs/Dialogs.h"
#include "text/render/StickerFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const QString& ScratchFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("fuzz.xml"));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        SetDialogHandler([](const TDialogRequest&) {
            TDialogAnswer a;
            a.result = mrOk;
            return a;
        });
        return true;
    }();
    (void)quiet;

    QFile f(ScratchFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();

    TStickerCreator s;
    const bool loaded = s.LoadXMLSticker(ScratchFile());
    Check(loaded == s.Loaded);
    Check(s.StickerType >= sttyNone && s.StickerType <= sttyPicture);
    Check(s.PictureCentreType >= spctNone && s.PictureCentreType <= spctFill);
    for (int v : {s.StickerOffsetLeft(), s.StickerOffsetRight(), s.StickerOffsetTop(), s.StickerOffsetBottom()})
        Check(v >= 0 && v <= 200);
    Check(s.TexturePercent() >= 1 && s.TexturePercent() <= 10);
    Check(s.PicturePXLeft() >= 0 && s.PicturePXLeft() <= 5000);
    Check(s.PicturePXRight() >= 0 && s.PicturePXRight() <= 5000);
    // Names from the file never lead outside the program's folders.
    Check(!s.TextureFileName.contains(QLatin1Char('/')) || s.TextureFullFileName().isEmpty());
    Check(!s.PictureFileName.contains(QLatin1Char('/')) || s.PictureFullFileName().isEmpty());
    return 0;
}
