/*
 * Encodes four-byte BGRA pixels as an 8-bit RGB PNG in memory: libpng hands its output to a
 * callback that appends it to the caller's QByteArray.
 */
#include "bench/support/PngReference.h"

#include <png.h>

#include <csetjmp>

namespace benchsupport {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// With a null flush callback libpng would use its default, which treats the I/O pointer as a
// FILE*.
void NoFlush(png_structp) {}

}  // namespace

bool PngEncodeBgra(const uint8_t* pixels, int width, int height, QByteArray& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in a later call jumps back here; `out` may then hold part of a file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    // Drops each pixel's fourth byte, so alpha is not stored.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + stride * size_t(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace benchsupport
