#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/fs/WriteCancel.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace imageio {
namespace {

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

// The gAMA, cHRM and sRGB chunks before the picture data, each as its
// name and its data (the form TImageIOParams::PngColourChunks keeps).
[[gnu::noinline]] QByteArray PngColourChunksOf(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const qint64 size = data.size();
    QByteArray out;
    qint64 at = 8;
    while (at + 12 <= size) {
        const qint64 length = (qint64(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
        const char* type = data.constData() + at + 4;
        if (length > size - at - 12 || std::memcmp(type, "IDAT", 4) == 0)
            break;
        if ((std::memcmp(type, "gAMA", 4) == 0 && length == 4) || (std::memcmp(type, "cHRM", 4) == 0 && length == 32) ||
            (std::memcmp(type, "sRGB", 4) == 0 && length == 1))
            out.append(type, qsizetype(4 + length));
        at += 12 + length;
    }
    return out;
}

// Hands the kept colour chunks to the writer. An sRGB intent is left out
// beside a colour profile (the two must not stand together); values libpng
// finds inconsistent are dropped with a warning, never failing the save.
void SetPngColourChunks(png_structp png, png_infop info, const QByteArray& chunks, bool withProfile)
{
    const auto* p = reinterpret_cast<const uint8_t*>(chunks.constData());
    const auto be32 = [](const uint8_t* b) {
        return png_fixed_point((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
    };
    for (qsizetype at = 0; at + 4 < chunks.size();) {
        const char* type = chunks.constData() + at;
        const uint8_t* body = p + at + 4;
        if (std::memcmp(type, "gAMA", 4) == 0 && at + 8 <= chunks.size()) {
            png_set_gAMA_fixed(png, info, be32(body));
            at += 8;
        } else if (std::memcmp(type, "cHRM", 4) == 0 && at + 36 <= chunks.size()) {
            png_set_cHRM_fixed(png, info, be32(body), be32(body + 4), be32(body + 8), be32(body + 12), be32(body + 16),
                               be32(body + 20), be32(body + 24), be32(body + 28));
            at += 36;
        } else if (std::memcmp(type, "sRGB", 4) == 0 && at + 5 <= chunks.size()) {
            if (!withProfile)
                png_set_sRGB(png, info, body[0]);
            at += 5;
        } else {
            break;
        }
    }
}

// Inflates a text chunk's compressed bytes, at most kMaxPngChunkBytes of
// them; empty when they are damaged or larger.
QByteArray InflateText(const char* data, qint64 size)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    char piece[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(piece, qsizetype(sizeof piece - z.avail_out));
        if (out.size() > kMaxPngChunkBytes || (status == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

// The bytes of a "Raw profile type" text: a blank line, the profile's
// name, its length in decimal, then that many bytes in hexadecimal digits
// spread over lines. Empty when the text is not such a profile.
QByteArray RawProfileBytes(const QByteArray& text)
{
    qsizetype at = 0;
    const qsizetype n = text.size();
    const auto blanks = [&] {
        while (at < n && (text[at] == '\n' || text[at] == '\r' || text[at] == ' ' || text[at] == '\t'))
            ++at;
    };
    blanks();
    while (at < n && text[at] != '\n')
        ++at;  // the profile's name
    blanks();
    qint64 length = 0;
    bool digits = false;
    while (at < n && text[at] >= '0' && text[at] <= '9' && length <= kMaxPngChunkBytes) {
        length = length * 10 + (text[at] - '0');
        digits = true;
        ++at;
    }
    if (!digits || length <= 0 || length > kMaxPngChunkBytes)
        return {};
    QByteArray out;
    out.reserve(qsizetype(length));
    int high = -1;
    for (; at < n && out.size() < length; ++at) {
        const char c = text[at];
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        else
            return {};
        if (high < 0) {
            high = v;
        } else {
            out.append(char(high << 4 | v));
            high = -1;
        }
    }
    return out.size() == length ? out : QByteArray();
}

// The EXIF block (a TIFF-structured stream) a PNG keeps: its eXIf chunk,
// else a text chunk "Raw profile type exif" (or "APP1") holding the block
// in hexadecimal, as image converters write it. The "Exif" header some
// writers put before the stream is dropped. Empty when there is none.
// Kept out of line: ReadPng's jump point would otherwise take its locals
// as its own.
[[gnu::noinline]] QByteArray PngExifBlock(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const qint64 size = data.size();
    QByteArray fromText;
    qint64 at = 8;
    const auto stripHeader = [](QByteArray block) {
        if (block.startsWith(QByteArray("Exif\0\0", 6)))
            block.remove(0, 6);
        return block.startsWith("II*") || block.startsWith(QByteArray("MM\0*", 4)) ? block : QByteArray();
    };
    while (at + 12 <= size) {
        const qint64 length = (qint64(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
        if (length > size - at - 12)
            break;
        const char* type = data.constData() + at + 4;
        const char* body = data.constData() + at + 8;
        if (std::memcmp(type, "eXIf", 4) == 0 && length <= kMaxPngChunkBytes) {
            const QByteArray block = stripHeader(QByteArray(body, qsizetype(length)));
            if (!block.isEmpty())
                return block;
        }
        const bool tEXt = std::memcmp(type, "tEXt", 4) == 0, zTXt = std::memcmp(type, "zTXt", 4) == 0,
                   iTXt = std::memcmp(type, "iTXt", 4) == 0;
        if (fromText.isEmpty() && (tEXt || zTXt || iTXt) && length <= kMaxPngChunkBytes) {
            const QByteArray chunk(body, qsizetype(length));
            const qsizetype keyEnd = chunk.indexOf('\0');
            const QByteArray key = chunk.left(keyEnd).toLower();
            if (keyEnd > 0 && (key == "raw profile type exif" || key == "raw profile type app1")) {
                QByteArray text;
                if (tEXt) {
                    text = chunk.mid(keyEnd + 1);
                } else if (zTXt) {
                    text = InflateText(chunk.constData() + keyEnd + 2, chunk.size() - keyEnd - 2);
                } else {
                    // Compression flag and method, then a language tag and a
                    // translated keyword, each ended by a zero.
                    const qsizetype language = chunk.indexOf('\0', keyEnd + 3);
                    const qsizetype translated = language < 0 ? -1 : chunk.indexOf('\0', language + 1);
                    if (translated > 0 && keyEnd + 2 < chunk.size()) {
                        const QByteArray rest = chunk.mid(translated + 1);
                        text = chunk[keyEnd + 1] != 0 ? InflateText(rest.constData(), rest.size()) : rest;
                    }
                }
                fromText = stripHeader(RawProfileBytes(text));
            }
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return fromText;
}

}  // namespace

namespace {

// What the progressive reader's callbacks share. The file is handed to
// libpng piece by piece and the handing stops as soon as every row has
// arrived: picture data after the rows is never inflated (a few megabytes
// of compressed zeros can stand for gigabytes, which libpng's sequential
// reader would inflate to the end before its last row returns), and the
// chunks after it hold nothing the reader keeps (the profile and the
// resolution come before the picture data; the metadata kept for saving is
// read on its own, without inflating anything).
struct PngProgress {
    TIEBitmap* out = nullptr;
    TImageIOParams* params = nullptr;
    const TImageLoadOptions* options = nullptr;
    QString ownError;               // set before a jump out of a callback
    png_uint_32 w = 0, h = 0;
    int channels = 0;
    bool interlaced = false;
    png_uint_32 factor = 1;         // > 1: rows are averaged down as they arrive
    std::vector<uint8_t> full;      // interlaced picture with alpha, whole
    std::vector<uint32_t> sums;     // one output row of the reduced picture
    bool rowsComplete = false;
    qint64 pictureDataBytes = 0;    // compressed picture data the file holds
};

void SplitRgba(const uint8_t* s, uint8_t* d, uint8_t* a, png_uint_32 w)
{
    png_uint_32 x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels at a time: four words in, three colour words and four
        // alpha bytes out (byte stores into fresh memory are slow).
        for (; x + 4 <= w; x += 4, s += 16, d += 12) {
            uint32_t p[4];
            std::memcpy(p, s, 16);
            const uint32_t rgb[3] = {(p[0] & 0xFFFFFFu) | (p[1] << 24), ((p[1] >> 8) & 0xFFFFu) | (p[2] << 16),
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
}

// Leaves the reading with the reason in p.ownError (a jump skips the
// destructors of the callback's own locals, so none is made).
[[noreturn]] void FailInCallback(png_structp png, PngProgress& p)
{
    if (p.ownError.isEmpty())
        p.ownError = QStringLiteral("Недостаточно памяти для PNG");
    png_error(png, "refused");
}

void PngInfoReady(png_structp png, png_infop info)
{
    auto& p = *static_cast<PngProgress*>(png_get_progressive_ptr(png));
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &p.w, &p.h, &depth, &colorType, &interlace, nullptr, nullptr);
    p.params->SourceWidth = int(p.w);
    p.params->SourceHeight = int(p.h);
    if (!CheckImageSize(p.w, p.h, &p.ownError))
        FailInCallback(png, p);
    TellHeaderRead(p.w, p.h, interlace != PNG_INTERLACE_NONE);
    // A file too short for the picture its header declares is refused before
    // the picture is allocated: its rows (a filter byte each) cannot come
    // out of fewer compressed bytes than deflate's best ratio allows.
    {
        const int samples = colorType == PNG_COLOR_TYPE_RGB          ? 3
                            : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                            : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
        const qint64 rowBytes = 1 + (qint64(p.w) * samples * depth + 7) / 8;
        if (p.pictureDataBytes * kMaxDeflateRatio < rowBytes * qint64(p.h)) {
            p.ownError = LibraryFailure(DamagedImageMessage(), "PNG picture data too short for its size");
            FailInCallback(png, p);
        }
    }
    p.interlaced = interlace != PNG_INTERLACE_NONE;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    p.channels = png_get_channels(png, info);
    if (p.channels != 3 && p.channels != 4)
        png_error(png, "unsupported pixel layout");

    const TImageLoadOptions& o = *p.options;
    const bool reduced = o.RequestedWidth > 0 && o.RequestedHeight > 0;
    // A reduced picture (thumbnail, preview) of a picture stored row after
    // row is averaged down as the rows arrive, by a whole factor that keeps
    // it no smaller than asked: only one row of the full width is held.
    p.factor = reduced && !p.interlaced
                   ? std::max<png_uint_32>(1, std::min(p.w / png_uint_32(o.RequestedWidth),
                                                       p.h / png_uint_32(o.RequestedHeight)))
                   : 1;
    const png_uint_32 ow = (p.w + p.factor - 1) / p.factor, oh = (p.h + p.factor - 1) / p.factor;
    if (reduced && !CheckImageMemory(ow, oh, &p.ownError))
        FailInCallback(png, p);
    bool allocated = true;
    try {
        p.out->AllocateUninitialized(int(ow), int(oh));
        if (p.channels == 4)
            p.out->AlphaChannel();
        if (p.factor > 1)
            p.sums.assign(size_t(ow) * size_t(p.channels), 0u);
        else if (p.interlaced && p.channels == 4)
            p.full.resize(size_t(p.w) * p.h * 4);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated)
        FailInCallback(png, p);
}

void PngRowReady(png_structp png, png_bytep row, png_uint_32 y, int pass)
{
    auto& p = *static_cast<PngProgress*>(png_get_progressive_ptr(png));
    if (p.options->Cancel && p.options->Cancel->load(std::memory_order_relaxed)) {
        p.ownError = LoadCancelledMessage();
        FailInCallback(png, p);
    }
    if (y >= p.h)
        return;
    if (row) {
        TIEBitmap& out = *p.out;
        if (p.factor > 1) {
            const uint8_t* src = row;
            for (png_uint_32 x = 0; x < p.w; ++x, src += p.channels) {
                uint32_t* sum = p.sums.data() + size_t(x / p.factor) * size_t(p.channels);
                for (int c = 0; c < p.channels; ++c)
                    sum[c] += src[c];
            }
            if ((y + 1) % p.factor == 0 || y + 1 == p.h) {
                const png_uint_32 oy = y / p.factor, rowsIn = y - oy * p.factor + 1;
                const png_uint_32 ow = png_uint_32(out.Width());
                uint8_t* d = out.ScanLine(int(oy));
                uint8_t* alpha = p.channels == 4 ? out.AlphaScanLine(int(oy)) : nullptr;
                for (png_uint_32 ox = 0; ox < ow; ++ox, d += 3) {
                    const uint32_t n = std::min(p.factor, p.w - ox * p.factor) * rowsIn;
                    const uint32_t* sum = p.sums.data() + size_t(ox) * size_t(p.channels);
                    d[0] = uint8_t((sum[0] + n / 2) / n);
                    d[1] = uint8_t((sum[1] + n / 2) / n);
                    d[2] = uint8_t((sum[2] + n / 2) / n);
                    if (alpha)
                        alpha[ox] = uint8_t((sum[3] + n / 2) / n);
                }
                std::fill(p.sums.begin(), p.sums.end(), 0u);
            }
        } else if (p.channels == 3) {
            // Interlaced rows are merged with what earlier passes left there.
            if (p.interlaced)
                png_progressive_combine_row(png, out.ScanLine(int(y)), row);
            else
                std::memcpy(out.ScanLine(int(y)), row, size_t(p.w) * 3);
        } else if (p.interlaced) {
            png_progressive_combine_row(png, p.full.data() + size_t(y) * p.w * 4, row);
        } else {
            SplitRgba(row, out.ScanLine(int(y)), out.AlphaScanLine(int(y)), p.w);
        }
    }
    // The last row of the last pass: nothing more is wanted from the file.
    if (y + 1 == p.h && (!p.interlaced || pass >= 6))
        p.rowsComplete = true;
}

void PngEnd(png_structp png, png_infop)
{
    static_cast<PngProgress*>(png_get_progressive_ptr(png))->rowsComplete = true;
}

// How far into its file the last read on this thread got.
thread_local qint64 t_lastBytesRead = 0;

}  // namespace

qint64 LastPngBytesRead() { return t_lastBytesRead; }

bool ReadPng(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, const TImageLoadOptions& options,
             QString& error)
{
    t_lastBytesRead = 0;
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
    char message[256] = {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, PngError, PngWarning);
    if (!png) {
        error = QStringLiteral("Недостаточно памяти для PNG");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    PngProgress progress;
    progress.out = &out;
    progress.params = &params;
    progress.options = &options;
    progress.pictureDataBytes = PngPictureDataBytes(data);
    qint64 fed = 0;  // in memory, not a register: read after a jump
    qint64* fedAt = &fed;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.Clear();
        t_lastBytesRead = *fedAt;
        error = !progress.ownError.isEmpty() ? progress.ownError
                                             : LibraryFailure(QStringLiteral("Файл PNG повреждён."), message);
        return false;
    }
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(kMaxPngChunkBytes));
    png_set_chunk_cache_max(png, 1000);
    png_set_progressive_read_fn(png, &progress, PngInfoReady, PngRowReady, PngEnd);
    constexpr qint64 kPiece = 16 * 1024;
    // libpng takes the pieces through a pointer to non-const bytes; it
    // never writes through it.
    png_bytep bytes = reinterpret_cast<png_bytep>(const_cast<char*>(data.constData()));
    while (*fedAt < data.size() && !progress.rowsComplete) {
        const qint64 n = std::min<qint64>(kPiece, data.size() - *fedAt);
        png_process_data(png, info, bytes + *fedAt, size_t(n));
        *fedAt += n;
    }
    t_lastBytesRead = *fedAt;
    if (!progress.rowsComplete) {
        // The file ended before the picture did.
        png_destroy_read_struct(&png, &info, nullptr);
        out.Clear();
        error = LibraryFailure(DamagedImageMessage(), "PNG ends before its last row");
        return false;
    }
    if (progress.interlaced && progress.channels == 4)
        for (png_uint_32 y = 0; y < progress.h; ++y)
            SplitRgba(progress.full.data() + size_t(y) * progress.w * 4, out.ScanLine(int(y)),
                      out.AlphaScanLine(int(y)), progress.w);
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
    // Orientation and camera data come from the EXIF block as they do from
    // a JPEG's, so a photo stored turned opens upright.
    params.PngColourChunks = PngColourChunksOf(data);
    params.ExifData = PngExifBlock(data);
    ParseExif(params);
    return true;
}

bool EncodePng(const TRgbRows& rows, const TImageIOParams& params, QByteArray& out, QString& error)
{
    out.clear();
    PngWriteState state{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.message, PngError, PngWarning);
    if (!png) {
        error = QStringLiteral("Недостаточно памяти для PNG");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool alpha = rows.Alpha;
    const size_t stride = size_t(rows.Width) * (alpha ? 4 : 3);
    // One band of rows: the picture is converted into it a band at a time.
    std::vector<uint8_t> band(stride * size_t(std::min(rows.Height, kEncodeBandRows)));
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = LibraryFailure(QStringLiteral("Ошибка записи PNG."), state.message);
        return false;
    }
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(rows.Width), png_uint_32(rows.Height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (params.DpiX > 0 && params.DpiY > 0)
        png_set_pHYs(png, info, png_uint_32(params.DpiX / 0.0254 + 0.5), png_uint_32(params.DpiY / 0.0254 + 0.5),
                     PNG_RESOLUTION_METER);
    png_set_benign_errors(png, 1);
    SetPngColourChunks(png, info, params.PngColourChunks, !params.IccProfile.isEmpty());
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
    for (int y0 = 0; y0 < rows.Height; y0 += kEncodeBandRows) {
        const int count = std::min(kEncodeBandRows, rows.Height - y0);
        rows.Fill(y0, count, band.data(), stride);
        for (int i = 0; i < count; ++i) {
            // A save the user stopped ends here; nothing of it reaches the file.
            if ((y0 + i) % 16 == 0 && WriteCancelled()) {
                png_destroy_write_struct(&png, &info);
                out.clear();
                error = WriteStoppedMessage();
                return false;
            }
            png_write_row(png, band.data() + size_t(i) * stride);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    return EncodePng(RgbRowsOf(bmp), params, out, error);
}

}  // namespace imageio
