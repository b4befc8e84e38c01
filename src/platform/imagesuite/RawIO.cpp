#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/RawDevelopmentDefaults.h"

#include <QDateTime>

#include <atomic>

#include "platform/fs/SafeFile.h"
#include "platform/rawproc/RawProcess.h"

namespace imageio {
namespace {

// The camera's flip code as an EXIF orientation value.
int FlipToOrientation(int flip)
{
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

// Set once at start-up, read by the thumbnail workers.
std::atomic<TRawDevelopmentDefaults> g_developmentDefaults{nullptr};

TRawDecoderProcess::TRowsFor RowsInto(TIEBitmap& out)
{
    return [&out](int w, int h, size_t& stride) {
        out.AllocateUninitialized(w, h);
        stride = out.RowBytes();
        return out.Bits();
    };
}

// One whole request: the file opened in a helper, its preview or picture read.
void ReadCameraRawOnce(const QString& path, TIEBitmap& out, TImageIOParams& params, const TImageLoadOptions& options)
{
    TRawDecoderProcess decoder;
    rawwire::TOpened opened;
    decoder.Open(path, opened);
    params.SourceWidth = opened.data.width;
    params.SourceHeight = opened.data.height;
    TExifCameraData& cam = params.Camera;
    cam.Make = QString::fromLatin1(opened.make).trimmed();
    cam.Model = QString::fromLatin1(opened.model).trimmed();
    cam.IsoSpeed = int(opened.data.iso_speed);
    cam.ExposureTime = opened.data.shutter;
    cam.FNumber = opened.data.aperture;
    cam.FocalLength = opened.data.focal_len;
    if (opened.data.timestamp > 0)
        cam.DateTime =
            QDateTime::fromSecsSinceEpoch(opened.data.timestamp).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));

    if (options.RawPreview) {
        QByteArray jpeg;
        bool ok = false;
        switch (decoder.Thumbnail(jpeg, RowsInto(out))) {
        case TRawDecoderProcess::TThumbnail::Jpeg: {
            TImageIOParams thumbParams;
            TImageLoadOptions thumbOptions;
            thumbOptions.RequestedWidth = options.RequestedWidth;
            thumbOptions.RequestedHeight = options.RequestedHeight;
            QString ignored;
            ok = ReadJpeg(jpeg, out, thumbParams, thumbOptions, ignored);
            break;
        }
        case TRawDecoderProcess::TThumbnail::Bitmap: ok = true; break;
        case TRawDecoderProcess::TThumbnail::None: break;
        }
        if (ok) {
            ApplyExifOrientation(out, FlipToOrientation(opened.data.flip));
            return;
        }
        out.Clear();
    }

    decoder.Unpack();
    TRawOutputParams develop = opened.params;
    if (options.RawPreview) {
        // No preview in the file: a small picture in the colours the RAW
        // window first develops it in, at half size as that window's
        // first preview.
        if (const TRawDevelopmentDefaults defaults = g_developmentDefaults.load())
            defaults(develop, opened.data);
        develop.half_size = 1;
    }
    decoder.Process(develop, {});
    // The developed picture is already turned by the camera's flip code.
    decoder.Image(RowsInto(out));
}

}  // namespace

// The RAW library runs in the decoder process: a file it crashes on is a
// damaged file here, never the end of the program. A helper that ends under
// a request is replaced and the file asked once more, so a thumbnail is not
// lost to a helper killed from outside.
bool ReadCameraRaw(const QString& path, TIEBitmap& out, TImageIOParams& params,
                   const TImageLoadOptions& options, QString& error)
{
    try {
        AskHelperTwice([&] {
            out.Clear();
            ReadCameraRawOnce(path, out, params, options);
        });
        return true;
    } catch (const ERawDecoding& e) {
        out.Clear();
        error = e.Message;
        return false;
    }
}

}  // namespace imageio

void ReadCameraRawMetadata(const QString& path, TImageIOParams& params, bool keepProfile)
{
    // The metadata library reads the file's own bytes; a file past the cap
    // keeps its camera data to itself.
    constexpr qint64 kMaxRawFileBytes = 512LL * 1024 * 1024;
    QByteArray data;
    if (!ReadWholeFile(path, data, kMaxRawFileBytes, nullptr))
        return;
    imageio::ReadRawKeptMetadata(data, params, keepProfile);
}

void SetRawDevelopmentDefaults(TRawDevelopmentDefaults defaults)
{
    imageio::g_developmentDefaults.store(defaults);
}
