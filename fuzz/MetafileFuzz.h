#pragma once

// The body shared by the metafile harnesses: feeds arbitrary bytes of one
// kind to the metafile reader on the fuzzer's own thread. The WMF and EMF
// libraries run here rather than in the decoder process (the harness is
// built with the decoder process's metafile code), under the same bounds on
// what a file holds; an input that still runs long is stuck where no bound
// sees it and shows as a libFuzzer timeout.
#include "app/rawdecoder/MetafileRender.h"
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/MetafileIO.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void UseMetafileLibrariesInThisProcess()
{
    imageio::TMetafileLibraries libraries;
    libraries.Render = [](uint32_t command, const QByteArray& file, const metafilewire::TMetafileRequest& request,
                          const TMetafileProcess::TSizeOk& sizeOk, TMetafileAnswer& answer) {
        metafilerender::TResult result;
        const int cause = metafilerender::Render(command, reinterpret_cast<const uint8_t*>(file.constData()),
                                                 size_t(file.size()), request, sizeOk, result);
        answer = TMetafileAnswer{};
        answer.picture = result.picture;
        answer.refusal = result.refusal;
        if (cause != 0)
            return cause;
        if (result.isSvg) {
            answer.svg = QByteArray::fromStdString(result.svg);
            answer.clips = std::move(result.clips);
            return 0;
        }
        answer.texts = QByteArray::fromStdString(result.texts);
        QImage image(result.picture.width, result.picture.height, QImage::Format_ARGB32);
        for (int y = 0; y < result.picture.height; ++y)
            std::memcpy(image.scanLine(y), result.pixels.data() + size_t(y) * result.picture.width,
                        size_t(result.picture.width) * 4);
        answer.image = image;
        return 0;
    };
    imageio::SetMetafileLibraries(libraries);
}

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
    static const bool inProcess = (UseMetafileLibrariesInThisProcess(), true);
    (void)inProcess;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (imageio::MetafileKindOf(bytes) != kind)
        return 0;
    TIEBitmap out;
    TImageIOParams params;
    QString error;
    TImageLoadOptions options;
    // Drawings up to the size the program itself opens.
    options.MaxPixels = metafilewire::TMetafileRequest().maxPixels;
    const imageio::TLoadLimitScope limit(options.MaxPixels);
    imageio::ReadMetafile(bytes, out, params, options, error);
    return 0;
}
