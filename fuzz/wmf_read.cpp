// Feeds arbitrary bytes to the WMF renderer, without the time bound the
// readers put around it (a slow input shows as a libFuzzer timeout).
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/MetafileIO.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Text is drawn through Qt's fonts, which need the application object.
    static int argc = 1;
    static char name[] = "fuzz_wmf_read";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (imageio::MetafileKindOf(bytes) != imageio::TMetafileKind::Wmf)
        return 0;
    TIEBitmap out;
    TImageIOParams params;
    QString error;
    TImageLoadOptions options;
    options.MaxPixels = 1000 * 1000;   // stay inside the fuzzer's memory and time
    const imageio::TLoadLimitScope limit(options.MaxPixels);
    imageio::RenderMetafile(bytes, out, params, options, error);
    return 0;
}
