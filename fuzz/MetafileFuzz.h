#pragma once

// The body shared by the metafile harnesses: feeds arbitrary bytes of one
// kind to the metafile renderer on the fuzzer's own thread. The renderer
// gives up on a drawing it cannot finish in its time; an input that still
// runs long is stuck where the renderer cannot see it and shows as a
// libFuzzer timeout.
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/MetafileIO.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

inline int FuzzMetafile(const uint8_t* data, size_t size, imageio::TMetafileKind kind, const char* program)
{
    // Text is drawn through Qt's fonts, which need the application object.
    // It lives as long as the process: torn down at exit, it leaves the
    // font caches of the main thread behind, which the leak check at exit
    // would report after every long run.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program), nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (imageio::MetafileKindOf(bytes) != kind)
        return 0;
    TIEBitmap out;
    TImageIOParams params;
    QString error;
    TImageLoadOptions options;
    options.MaxPixels = 1000 * 1000;  // stay inside the fuzzer's memory and time
    const imageio::TLoadLimitScope limit(options.MaxPixels);
    imageio::RenderMetafile(bytes, out, params, options, error);
    return 0;
}
