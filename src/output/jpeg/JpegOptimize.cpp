#include "output/jpeg/JpegOptimize.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/imagesuite/ImageIOInternal.h"

namespace {

struct ErrorJump {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void Quiet(j_common_ptr) {}

}  // namespace

bool EncodeJpegOptimized(const TBitmap32& src, const TJpegOptimizeParams& params, QByteArray& out,
                         QString* error)
{
    out.clear();
    if (src.Empty()) {
        if (error)
            *error = QStringLiteral("Нет изображения для записи");
        return false;
    }
    jpeg_compress_struct cinfo;
    ErrorJump jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = ErrorExit;
    jerr.pub.output_message = Quiet;
    jerr.message[0] = 0;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        if (error)
            *error = QStringLiteral("Ошибка записи JPEG: %1").arg(QString::fromLatin1(jerr.message));
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(src.Width());
    cinfo.image_height = JDIMENSION(src.Height());
    // A 0xAARRGGBB pixel lies in memory as B, G, R, A: the encoder takes the
    // rows as they are, with no 24-bit copy.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(params.Quality, 1, 100), TRUE);
    cinfo.smoothing_factor = std::clamp(params.Smoothing, 0, 100);
    cinfo.optimize_coding = params.Optimal ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[16];
        const int y = int(cinfo.next_scanline);
        const int n = std::min(16, src.Height() - y);
        for (int i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(src.ScanLine(y + i)));
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}

bool DecodeJpegToBitmap32(const QByteArray& data, TBitmap32& dst, QString* error)
{
    TImageIOParams params;
    QString err;
    const imageio::TJpegTarget target{
        true,
        [&](int w, int h) {
            try {
                dst.SetSizeUninitialized(w, h);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        },
        [&](int y) { return reinterpret_cast<uint8_t*>(dst.ScanLine(y)); },
        [&] { dst.Delete(); }};
    if (!imageio::DecodeJpeg(data, params, TImageLoadOptions{}, target, err)) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

int KilobytesOf(double bytes) { return int(std::nearbyint(bytes / 1024.0)); }

int UncompressedKilobytes(int width, int height) { return KilobytesOf(double(width) * double(height) * 3.0); }

QString JpegSizeText(int kilobytes, int quality)
{
    return QStringLiteral("Размер ") + QLatin1Char(' ') + QString::number(kilobytes) + QLatin1Char(' ') +
           QStringLiteral(" Kb при качестве ") + QLatin1Char(' ') + QString::number(quality) + QLatin1Char('%');
}
