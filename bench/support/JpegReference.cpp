/*
 * Converts between JPEG data in memory and tightly packed, top-down BGRA rows, one scanline per
 * libjpeg call. Both directions share one error path: a fatal library error jumps back into the
 * calling function, which releases the codec state and returns false.
 */
#include "bench/support/JpegReference.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace benchsupport {

namespace {

// The manager has to stay the first member, because Bail casts the library's pointer to it back to
// the whole struct.
struct ErrorExit {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void Bail(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }

}  // namespace

bool JpegDecodeBgra(const QByteArray& jpeg, uint8_t* out, size_t capacity, int scaleDenom)
{
    jpeg_decompress_struct cinfo;
    ErrorExit err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which installs a default handler that would end the process.
    err.mgr.error_exit = Bail;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks default output settings, so the format and scale are set after it
    // and before decompression starts.
    cinfo.out_color_space = JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scaleDenom);
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    // The size is known only after the start call and includes the scaling: 6000 x 4000 at
    // denominator 8 becomes 750 x 500 and needs 1,500,000 bytes. Nothing has been written to the
    // output yet.
    if (stride * cinfo.output_height > capacity) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool JpegEncodeBgra(const uint8_t* pixels, int width, int height, int quality, QByteArray& out)
{
    jpeg_compress_struct cinfo;
    ErrorExit err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = Bail;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    // The defaults are derived from the input colour space, so that comes first, and the quality
    // follows because this call resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The library sets the final pointer and size when compression finishes; the bytes are copied
    // before the buffer is freed.
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}

}  // namespace benchsupport
