#include "platform/imagesuite/ImageIOInternal.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace imageio {
namespace {

struct PngReadState {
    const uint8_t* data;
    size_t size;
    size_t pos;
    char message[256];
};

struct PngWriteState {
    QByteArray* out;
    char message[256];
};

void PngError(png_structp png, png_const_charp msg)
{
    auto* state = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(state, 256, "%s", msg ? msg : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep dst, png_size_t n)
{
    auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (n > s->size - s->pos)
        png_error(png, "unexpected end of file");
    std::memcpy(dst, s->data + s->pos, n);
    s->pos += n;
}

void PngWrite(png_structp png, png_bytep src, png_size_t n)
{
    auto* s = static_cast<PngWriteState*>(png_get_io_ptr(png));
    s->out->append(reinterpret_cast<const char*>(src), qsizetype(n));
}

void PngFlush(png_structp) {}

// A PNG keyword: 1 to 79 printable Latin-1 characters, no space at either
// end and no two spaces together. The name as read when it is one, else
// "ICC Profile".
QByteArray IccProfileKeyword(const QByteArray& name)
{
    bool ok = !name.isEmpty() && name.size() <= 79 && name.front() != ' ' && name.back() != ' ' &&
              !name.contains("  ");
    for (const char c : name) {
        const uint8_t u = uint8_t(c);
        ok = ok && ((u >= 32 && u <= 126) || u >= 161);
    }
    return ok ? name : QByteArray("ICC Profile");
}

// Bytes of picture data (IDAT chunks) the file holds. Kept out of line:
// ReadPng's jump point would otherwise take its locals as its own.
[[gnu::noinline]] qint64 PngPictureDataBytes(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const qint64 size = data.size();
    qint64 at = 8, total = 0;
    while (at + 12 <= size) {
        const qint64 length = (qint64(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
        if (std::memcmp(p + at + 4, "IDAT", 4) == 0)
            total += std::min(length, size - at - 12);
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return total;
}

// Deflate codes at most 1032 bytes in one (a match of 258 bytes in two bits).
constexpr qint64 kMaxDeflateRatio = 1032;

}  // namespace

bool ReadPng(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, const TImageLoadOptions& options,
             QString& error)
{
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0) {
        error = QStringLiteral("Файл не является изображением PNG");
        return false;
    }
    // libpng allocates a chunk's declared length before it reads the chunk:
    // a few bytes declaring gigabytes are refused here instead.
    if (!PngChunkLengthsFit(data)) {
        error = LibraryFailure(DamagedImageMessage(),
                               "PNG chunk declares more bytes than the file holds, or too many for its kind");
        return false;
    }
    // Counted before the jump point below: the picture-size check reads it.
    const qint64 pictureDataBytes = PngPictureDataBytes(data);
    PngReadState state{reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.message, PngError, PngWarning);
    if (!png) {
        error = QStringLiteral("Недостаточно памяти для PNG");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    std::vector<uint32_t> sums;  // before the jump point: an error jumps past later destructors
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.Clear();
        error = LibraryFailure(QStringLiteral("Файл PNG повреждён."), state.message);
        return false;
    }
    png_set_read_fn(png, &state, PngRead);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(kMaxPngChunkBytes));
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    params.SourceWidth = int(w);
    params.SourceHeight = int(h);
    if (!CheckImageSize(w, h, &error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // A file too short for the picture its header declares is refused before
    // the picture is allocated: its rows (a filter byte each) cannot come
    // out of fewer compressed bytes than deflate's best ratio allows.
    {
        const int samples = colorType == PNG_COLOR_TYPE_RGB          ? 3
                            : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                            : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
        const qint64 rowBytes = 1 + (qint64(w) * samples * depth + 7) / 8;
        if (pictureDataBytes * kMaxDeflateRatio < rowBytes * qint64(h)) {
            png_destroy_read_struct(&png, &info, nullptr);
            out.Clear();
            error = LibraryFailure(DamagedImageMessage(), "PNG picture data too short for its size");
            return false;
        }
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        png_error(png, "unsupported pixel layout");

    // A reduced picture (thumbnail, preview) of a picture stored row after
    // row is averaged down as the rows arrive, by a whole factor that keeps
    // it no smaller than asked: only one row of the full width is held.
    const png_uint_32 factor =
        options.RequestedWidth > 0 && options.RequestedHeight > 0 && interlace == PNG_INTERLACE_NONE
            ? std::max<png_uint_32>(1, std::min(w / png_uint_32(options.RequestedWidth),
                                                h / png_uint_32(options.RequestedHeight)))
            : 1;
    if (factor > 1) {
        const png_uint_32 ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
        if (!CheckImageMemory(ow, oh, &error)) {
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
        out.AllocateUninitialized(int(ow), int(oh));
        uint8_t* alpha = channels == 4 ? out.AlphaChannel() : nullptr;
        rgba.resize(size_t(w) * size_t(channels));
        sums.resize(size_t(ow) * size_t(channels));
        for (png_uint_32 oy = 0; oy < oh; ++oy) {
            std::fill(sums.begin(), sums.end(), 0u);
            const png_uint_32 rowsIn = std::min(factor, h - oy * factor);
            for (png_uint_32 r = 0; r < rowsIn; ++r) {
                png_read_row(png, rgba.data(), nullptr);
                const uint8_t* src = rgba.data();
                for (png_uint_32 x = 0; x < w; ++x, src += channels) {
                    uint32_t* sum = sums.data() + size_t(x / factor) * size_t(channels);
                    for (int c = 0; c < channels; ++c)
                        sum[c] += src[c];
                }
            }
            uint8_t* d = out.ScanLine(int(oy));
            for (png_uint_32 ox = 0; ox < ow; ++ox) {
                const uint32_t n = std::min(factor, w - ox * factor) * rowsIn;
                const uint32_t* sum = sums.data() + size_t(ox) * size_t(channels);
                d[0] = uint8_t((sum[0] + n / 2) / n);
                d[1] = uint8_t((sum[1] + n / 2) / n);
                d[2] = uint8_t((sum[2] + n / 2) / n);
                d += 3;
                if (alpha)
                    alpha[size_t(oy) * ow + ox] = uint8_t((sum[3] + n / 2) / n);
            }
        }
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (options.RequestedWidth > 0 && options.RequestedHeight > 0 && !CheckImageMemory(w, h, &error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    out.AllocateUninitialized(int(w), int(h));
    rows.resize(h);
    if (channels == 3) {
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = out.ScanLine(int(y));
        png_read_image(png, rows.data());
    } else {
        // A picture that is not interlaced is split into colour and alpha
        // row by row, so no second full-size copy is made.
        const bool rowByRow = interlace == PNG_INTERLACE_NONE;
        rgba.resize(size_t(w) * (rowByRow ? 1 : h) * 4);
        uint8_t* alpha = out.AlphaChannel();
        const auto split = [&](const uint8_t* s, png_uint_32 y) {
            uint8_t* d = out.ScanLine(int(y));
            uint8_t* a = alpha + size_t(y) * w;
            png_uint_32 x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Four pixels at a time: four words in, three colour words and
                // four alpha bytes out (byte stores into fresh memory are slow).
                for (; x + 4 <= w; x += 4, s += 16, d += 12) {
                    uint32_t p[4];
                    std::memcpy(p, s, 16);
                    const uint32_t rgb[3] = {(p[0] & 0xFFFFFFu) | (p[1] << 24),
                                             ((p[1] >> 8) & 0xFFFFu) | (p[2] << 16),
                                             ((p[2] >> 16) & 0xFFu) | (p[3] << 8)};
                    std::memcpy(d, rgb, 12);
                    const uint32_t al = (p[0] >> 24) | ((p[1] >> 24) << 8) | ((p[2] >> 24) << 16) | (p[3] & 0xFF000000u);
                    std::memcpy(a + x, &al, 4);
                }
            }
            for (; x < w; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                a[x] = s[3];
            }
        };
        if (rowByRow) {
            for (png_uint_32 y = 0; y < h; ++y) {
                png_read_row(png, rgba.data(), nullptr);
                split(rgba.data(), y);
            }
        } else {
            for (png_uint_32 y = 0; y < h; ++y)
                rows[y] = rgba.data() + size_t(y) * w * 4;
            png_read_image(png, rows.data());
            for (png_uint_32 y = 0; y < h; ++y)
                split(rows[y], y);
        }
    }
    png_read_end(png, nullptr);
    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep iccProfile = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(png, info, &iccName, &iccCompression, &iccProfile, &iccLength) && iccName)
        params.IccProfileName = QByteArray(iccName);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        params.DpiX = resX * 0.0254;
        params.DpiY = resY * 0.0254;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool WritePng(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    out.clear();
    PngWriteState state{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.message, PngError, PngWarning);
    if (!png) {
        error = QStringLiteral("Недостаточно памяти для PNG");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool alpha = bmp.HasAlphaChannel();
    std::vector<uint8_t> row(alpha ? size_t(bmp.Width()) * 4 : 0);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = LibraryFailure(QStringLiteral("Ошибка записи PNG."), state.message);
        return false;
    }
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (params.DpiX > 0 && params.DpiY > 0)
        png_set_pHYs(png, info, png_uint_32(params.DpiX / 0.0254 + 0.5), png_uint_32(params.DpiY / 0.0254 + 0.5),
                     PNG_RESOLUTION_METER);
    if (!params.IccProfile.isEmpty()) {
        // The chunk needs a name (readers refuse an empty one); a profile
        // libpng finds unfit for an RGB picture is left out with a warning
        // instead of failing the save.
        const QByteArray name = IccProfileKeyword(params.IccProfileName);
        png_set_benign_errors(png, 1);
        png_set_iCCP(png, info, name.constData(), PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(params.IccProfile.constData()),
                     png_uint_32(params.IccProfile.size()));
    }
    png_write_info(png, info);
    for (int y = 0; y < bmp.Height(); ++y) {
        if (!alpha) {
            png_write_row(png, const_cast<png_bytep>(bmp.ScanLine(y)));
            continue;
        }
        const uint8_t* s = bmp.ScanLine(y);
        const uint8_t* a = bmp.AlphaScanLine(y);
        uint8_t* d = row.data();
        for (int x = 0; x < bmp.Width(); ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = a[x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace imageio
