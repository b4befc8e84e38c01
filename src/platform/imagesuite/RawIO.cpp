#include "platform/imagesuite/ImageIOInternal.h"

#include <QDateTime>
#include <QFile>

#include <cstring>
#include <memory>

#include <libraw/libraw.h>

namespace imageio {
namespace {

struct RawCloser {
    void operator()(libraw_data_t* r) const { libraw_close(r); }
};
struct RawImageFree {
    void operator()(libraw_processed_image_t* p) const { libraw_dcraw_clear_mem(p); }
};
using RawImagePtr = std::unique_ptr<libraw_processed_image_t, RawImageFree>;

void SilentMemoryError(void*, const char*, const char*) {}
void SilentDataError(void*, const char*, const int) {}

QString RawFailure(int code)
{
    return LibraryFailure(QStringLiteral("Не удалось прочитать файл RAW."), libraw_strerror(code));
}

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

bool CopyProcessed(const libraw_processed_image_t* img, TIEBitmap& out, QString& error)
{
    if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1)) {
        error = QStringLiteral("Неподдерживаемый вид изображения RAW");
        return false;
    }
    if (!CheckImageSize(img->width, img->height, &error))
        return false;
    const size_t need = size_t(img->width) * img->height * img->colors;
    if (img->data_size < need) {
        error = QStringLiteral("Изображение RAW неполное");
        return false;
    }
    out.AllocateUninitialized(img->width, img->height);
    for (int y = 0; y < img->height; ++y) {
        const uint8_t* s = img->data + size_t(y) * img->width * img->colors;
        uint8_t* d = out.ScanLine(y);
        if (img->colors == 3) {
            std::memcpy(d, s, size_t(img->width) * 3);
        } else {
            for (int x = 0; x < img->width; ++x, d += 3)
                d[0] = d[1] = d[2] = s[x];
        }
    }
    return true;
}

}  // namespace

bool ReadCameraRaw(const QString& path, TIEBitmap& out, TImageIOParams& params,
                   const TImageLoadOptions& options, QString& error)
{
    std::unique_ptr<libraw_data_t, RawCloser> raw(libraw_init(0));
    if (!raw) {
        error = QStringLiteral("Не удалось запустить декодер RAW");
        return false;
    }
    libraw_data_t* r = raw.get();
    libraw_set_memerror_handler(r, SilentMemoryError, nullptr);
    libraw_set_dataerror_handler(r, SilentDataError, nullptr);
    int rc = libraw_open_file(r, QFile::encodeName(path).constData());
    if (rc != LIBRAW_SUCCESS) {
        error = RawFailure(rc);
        return false;
    }
    if (!CheckImageSize(r->sizes.raw_width, r->sizes.raw_height, &error) ||
        !CheckImageSize(r->sizes.width, r->sizes.height, &error))
        return false;
    params.SourceWidth = r->sizes.width;
    params.SourceHeight = r->sizes.height;
    TExifCameraData& cam = params.Camera;
    cam.Make = QString::fromLatin1(r->idata.make).trimmed();
    cam.Model = QString::fromLatin1(r->idata.model).trimmed();
    cam.IsoSpeed = int(r->other.iso_speed);
    cam.ExposureTime = r->other.shutter;
    cam.FNumber = r->other.aperture;
    cam.FocalLength = r->other.focal_len;
    if (r->other.timestamp > 0)
        cam.DateTime = QDateTime::fromSecsSinceEpoch(r->other.timestamp).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));

    if (options.RawPreview && libraw_unpack_thumb(r) == LIBRAW_SUCCESS) {
        int errc = 0;
        RawImagePtr thumb(libraw_dcraw_make_mem_thumb(r, &errc));
        bool ok = false;
        if (thumb && thumb->type == LIBRAW_IMAGE_JPEG) {
            const QByteArray bytes(reinterpret_cast<const char*>(thumb->data), qsizetype(thumb->data_size));
            TImageIOParams thumbParams;
            TImageLoadOptions thumbOptions;
            thumbOptions.RequestedWidth = options.RequestedWidth;
            thumbOptions.RequestedHeight = options.RequestedHeight;
            QString ignored;
            ok = ReadJpeg(bytes, out, thumbParams, thumbOptions, ignored);
        } else if (thumb) {
            QString ignored;
            ok = CopyProcessed(thumb.get(), out, ignored);
        }
        if (ok) {
            ApplyExifOrientation(out, FlipToOrientation(r->sizes.flip));
            return true;
        }
        out.Clear();
    }

    rc = libraw_unpack(r);
    if (rc != LIBRAW_SUCCESS) {
        error = RawFailure(rc);
        return false;
    }
    rc = libraw_dcraw_process(r);
    if (rc != LIBRAW_SUCCESS) {
        error = RawFailure(rc);
        return false;
    }
    int errc = 0;
    RawImagePtr img(libraw_dcraw_make_mem_image(r, &errc));
    if (!img) {
        error = RawFailure(errc);
        return false;
    }
    // The developed picture is already turned by the camera's flip code.
    return CopyProcessed(img.get(), out, error);
}

}  // namespace imageio
