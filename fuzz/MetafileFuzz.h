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
    libraries.RenderWmf = [](const QByteArray& file, const metafilewire::TMetafileRequest& request,
                             const imageio::TMetafileLibraries::TSizeOk& sizeOk,
                             metafilewire::TMetafilePicture& picture, QImage& out, QByteArray& texts,
                             metafilewire::TMetafileRefusal& refusal) {
        std::vector<uint32_t> pixels;
        std::string runs;
        const int cause = metafilerender::RenderWmf(reinterpret_cast<const uint8_t*>(file.constData()),
                                                    size_t(file.size()), request, sizeOk, picture, pixels, runs, refusal);
        texts = QByteArray::fromStdString(runs);
        if (cause != 0)
            return cause;
        QImage image(picture.width, picture.height, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * picture.width, size_t(picture.width) * 4);
        out = image;
        return 0;
    };
    libraries.EmfToSvg = [](const QByteArray& file, const metafilewire::TMetafileRequest& request, QByteArray& svg) {
        std::string text;
        const int cause =
            metafilerender::EmfToSvg(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), request, text);
        svg = QByteArray::fromStdString(text);
        return cause;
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
    options.MaxPixels = 1000 * 1000;  // stay inside the fuzzer's memory and time
    const imageio::TLoadLimitScope limit(options.MaxPixels);
    imageio::ReadMetafile(bytes, out, params, options, error);
    return 0;
}
