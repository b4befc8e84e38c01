#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/JpegEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace imageio {
namespace {

// libjpeg's own error handler ends the process; this one jumps back to the
// caller with the library's message instead.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings that mean the picture's data is missing or corrupt. libjpeg goes
// on past them and fills what it could not decode with grey, so a cut or
// damaged file would open as if whole; each of them is a broken file here.
// (A bad ICC marker is left out: the pixels do not depend on it.)
bool IsDataDamageWarning(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && IsDataDamageWarning(cinfo->err->msg_code))
        JpegErrorExit(cinfo);
}

void JpegOutputMessage(j_common_ptr) {}

// Called by the decoder between rows, and between the row groups of each
// scan while a multi-scan file is read in: the place to stop a file of
// too many scans, or a load the caller called off.
struct JpegProgress {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

void JpegProgressMonitor(j_common_ptr cinfo)
{
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    if (progress->cancel && progress->cancel->load(std::memory_order_relaxed)) {
        progress->cancelled = true;
        JpegErrorExit(cinfo);
    }
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        JpegErrorExit(cinfo);
}

void InstallErrorManager(JpegErrorManager& err, j_common_ptr)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    err.pub.output_message = JpegOutputMessage;
    err.message[0] = 0;
}

const char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
const char kIccId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// The colour profile of the APP2 markers, put together by their sequence
// numbers (writers need not store them in order). A profile with a chunk
// missing, repeated or numbered beyond the count is left out whole: a part
// of one would describe no colours at all.
QByteArray IccFromMarkers(jpeg_saved_marker_ptr markers)
{
    std::vector<std::pair<int, jpeg_saved_marker_ptr>> chunks;
    int count = 0;
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < sizeof kIccId + 2 ||
            std::memcmp(m->data, kIccId, sizeof kIccId) != 0)
            continue;
        const int seq = m->data[sizeof kIccId], total = m->data[sizeof kIccId + 1];
        if (total == 0 || seq == 0 || seq > total || (count != 0 && total != count))
            return {};
        count = total;
        chunks.emplace_back(seq, m);
    }
    if (chunks.empty() || int(chunks.size()) != count)
        return {};
    std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray profile;
    for (int i = 0; i < count; ++i) {
        if (chunks[size_t(i)].first != i + 1)
            return {};
        const jpeg_saved_marker_ptr m = chunks[size_t(i)].second;
        profile.append(reinterpret_cast<const char*>(m->data) + sizeof kIccId + 2,
                       qsizetype(m->data_length - sizeof kIccId - 2));
    }
    return profile;
}

// The reduction 1..8 eighths that keeps the picture at least as large as
// asked (both ways, or with `fit` one way: as large as the picture fitted
// into the asked box); 8 (full size) when nothing is asked. w and h are the
// picture as it will stand (upright).
int ScaleNumFor(int w, int h, int reqW, int reqH, bool fit)
{
    if (reqW <= 0 || reqH <= 0 || w <= 0 || h <= 0)
        return 8;
    if (fit) {
        // The fitted picture's sides: the box's limiting side, the other in
        // proportion (rounded up, so the decode is never the smaller).
        if (qint64(reqW) * h <= qint64(reqH) * w)
            reqH = int(std::min<qint64>(reqH, (qint64(reqW) * h + w - 1) / w));
        else
            reqW = int(std::min<qint64>(reqW, (qint64(reqH) * w + h - 1) / h));
    }
    for (int num = 1; num < 8; ++num) {
        const long long sw = (static_cast<long long>(w) * num + 7) / 8;
        const long long sh = (static_cast<long long>(h) * num + 7) / 8;
        if (sw >= reqW && sh >= reqH)
            return num;
    }
    return 8;
}

// CMYK samples to R, G, B (bytes 3) or B, G, R, A (bytes 4).
void CmykRowToRgb(const JSAMPLE* src, uint8_t* dst, int width, bool inverted, int bytes)
{
    for (int x = 0; x < width; ++x, src += 4, dst += bytes) {
        uint8_t rgb[3];
        CmykToRgb(src, inverted, rgb);
        const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
        if (bytes == 4) {
            dst[0] = b;
            dst[1] = g;
            dst[2] = r;
            dst[3] = 255;
        } else {
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
        }
    }
}

// A file read in pieces into one small buffer as the decoder asks for them,
// never more than a cap, so a photo's bytes are neither held whole nor copied
// into memory of their own.
struct FileSource {
    jpeg_source_mgr pub;
    int fd;
    qint64 left;  // bytes the cap still allows
    qint64 read;  // bytes read so far
    JOCTET* buffer;
    size_t size;
};

void InitFileSource(j_decompress_ptr) {}
void TermFileSource(j_decompress_ptr) {}

boolean FillFromFile(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t n;
    do
        n = ::read(src->fd, src->buffer, src->size);
    while (n < 0 && errno == EINTR);
    if (n < 0 || n > src->left)
        ERREXIT(cinfo, JERR_FILE_READ);  // unreadable, or past the cap
    if (n == 0) {
        // The file ends inside the picture: a cut file (the warning is an
        // error here); the end marker keeps the library's state whole.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        src->left -= n;
        src->read += n;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        FillFromFile(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

using TSourceSetup = std::function<void(jpeg_decompress_struct&)>;

// inputBytes: the size of the whole file (its bytes after the header bound
// the picture's data).
bool Decode(const TSourceSetup& useSource, const TSourceSetup& afterHeader, qint64 inputBytes, TImageIOParams& params,
            const TImageLoadOptions& options, const TJpegTarget& target, QString& error)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager jerr;
    cinfo.err = &jerr.pub;
    InstallErrorManager(jerr, reinterpret_cast<j_common_ptr>(&cinfo));
    JSAMPLE* cmykRow = nullptr;
    JpegProgress progress{};
    progress.pub.progress_monitor = JpegProgressMonitor;
    progress.cancel = options.Cancel;
    if (setjmp(jerr.jump)) {
        std::free(cmykRow);
        jpeg_destroy_decompress(&cinfo);
        target.Release();
        error = progress.cancelled ? LoadCancelledMessage() : DamagedImageMessage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.pub;
    useSource(cinfo);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (afterHeader)
        afterHeader(cinfo);
    // The saved markers are freed when decoding finishes; take EXIF now
    // (into the caller's object, so a jump out of a later step leaks nothing).
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kExifId &&
            std::memcmp(m->data, kExifId, sizeof kExifId) == 0) {
            params.ExifData = QByteArray(reinterpret_cast<const char*>(m->data) + sizeof kExifId,
                                         qsizetype(m->data_length - sizeof kExifId));
            break;
        }
    }
    params.IccProfile = IccFromMarkers(cinfo.marker_list);

    params.SourceWidth = int(cinfo.image_width);
    params.SourceHeight = int(cinfo.image_height);
    if (!CheckImageSize(cinfo.image_width, cinfo.image_height, &error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    TellHeaderRead(cinfo.image_width, cinfo.image_height, cinfo.progressive_mode);
    // A file too short for the picture its header declares is refused before
    // the picture is allocated: with Huffman codes every 8 x 8 block takes at
    // least one bit (its DC code). Arithmetic codes have no such bound.
    if (!cinfo.arith_code) {
        const qint64 blocks = (qint64(cinfo.image_width) + 7) / 8 * ((qint64(cinfo.image_height) + 7) / 8);
        if (inputBytes * 8 < blocks) {
            jpeg_destroy_decompress(&cinfo);
            error = DamagedImageMessage();
            return false;
        }
    }
    // The header's resolution and the EXIF block (orientation among them) are
    // known before the pixels: the target can be made for the picture as it
    // will stand.
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        const double f = cinfo.density_unit == 2 ? 2.54 : 1.0;
        if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
            params.DpiX = cinfo.X_density * f;
            params.DpiY = cinfo.Y_density * f;
        }
    }
    ParseExif(params);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const int bytes = target.Bgra ? 4 : 3;
    cinfo.out_color_space = cmyk ? JCS_CMYK : (target.Bgra ? JCS_EXT_BGRA : JCS_RGB);
    // The size asked for is the upright picture's: a photo stored turned is
    // measured turned.
    const bool turned = options.ApplyOrientation && params.EXIF_Orientation >= 5 && params.EXIF_Orientation <= 8;
    const int num = turned ? ScaleNumFor(int(cinfo.image_height), int(cinfo.image_width), options.RequestedWidth,
                                         options.RequestedHeight, options.FitRequested)
                           : ScaleNumFor(int(cinfo.image_width), int(cinfo.image_height), options.RequestedWidth,
                                         options.RequestedHeight, options.FitRequested);
    cinfo.scale_num = unsigned(num);
    cinfo.scale_denom = 8;
    if (num < 8) {
        // A reduced picture (preview, thumbnail) is shown small: the fast
        // transform and plain upsampling cost less and look the same there.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (!CheckImageMemory(cinfo.output_width, cinfo.output_height, &error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!target.Allocate(int(cinfo.output_width), int(cinfo.output_height))) {
        jpeg_destroy_decompress(&cinfo);
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cmyk)
        cmykRow = static_cast<JSAMPLE*>(std::malloc(size_t(cinfo.output_width) * 4));
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        if (cmyk) {
            JSAMPROW row = cmykRow;
            jpeg_read_scanlines(&cinfo, &row, 1);
            CmykRowToRgb(cmykRow, target.Row(y), int(cinfo.output_width), cinfo.saw_Adobe_marker, bytes);
        } else {
            JSAMPROW rows[8];
            int n = std::min<int>(8, int(cinfo.output_height) - y);
            if (target.RowBlock > 0)
                n = std::min(n, target.RowBlock - y % target.RowBlock);
            for (int i = 0; i < n; ++i)
                rows[i] = target.Row(y + i);
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
        }
        if (target.RowsDone && int(cinfo.output_scanline) > y)
            target.RowsDone(y, int(cinfo.output_scanline) - y);
    }
    jpeg_finish_decompress(&cinfo);
    std::free(cmykRow);
    cmykRow = nullptr;

    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(const QByteArray& data, TImageIOParams& params, const TImageLoadOptions& options,
                const TJpegTarget& target, QString& error)
{
    const auto memory = [&](jpeg_decompress_struct& cinfo) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<unsigned long>(data.size()));
    };
    return Decode(memory, {}, data.size(), params, options, target, error);
}

bool DecodeJpegFile(int fd, qint64 maxBytes, QByteArray& head, TImageIOParams& params,
                    const TImageLoadOptions& options, const TJpegTarget& target, QString& error)
{
    head.clear();
    constexpr size_t kPiece = 256 * 1024;
    const std::unique_ptr<JOCTET[]> buffer(new (std::nothrow) JOCTET[kPiece]);
    if (!buffer) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    FileSource source{};
    source.fd = fd;
    source.left = maxBytes;
    source.buffer = buffer.get();
    source.size = kPiece;
    qint64 headBytes = 0;
    const auto file = [&](jpeg_decompress_struct& cinfo) {
        source.pub.init_source = InitFileSource;
        source.pub.fill_input_buffer = FillFromFile;
        source.pub.skip_input_data = SkipInFile;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = TermFileSource;
        cinfo.src = &source.pub;
    };
    // The markers before the picture's data (where the colour profile, XMP
    // and IPTC live) are what was read up to the end of the header.
    const auto header = [&](jpeg_decompress_struct&) {
        headBytes = source.read - qint64(source.pub.bytes_in_buffer);
    };
    struct stat st {};
    const qint64 fileBytes = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : maxBytes;
    if (!Decode(file, header, std::min(fileBytes, maxBytes), params, options, target, error))
        return false;
    if (headBytes > 0) {
        head.resize(qsizetype(headBytes));
        qint64 have = 0;
        while (have < headBytes) {
            const ssize_t n = ::pread(fd, head.data() + have, size_t(headBytes - have), off_t(have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += n;
        }
        head.resize(qsizetype(have));
    }
    return true;
}

bool ReadJpeg(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
              const TImageLoadOptions& options, QString& error)
{
    const TJpegTarget target{
        false,
        [&](int w, int h) {
            try {
                out.AllocateUninitialized(w, h);
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        },
        [&](int y) { return out.ScanLine(y); },
        [&] { out.Clear(); }};
    return DecodeJpeg(data, params, options, target, error);
}

bool EncodeJpeg(const TJpegSource& source, const TImageIOParams& params, const QByteArray& exif, QByteArray& out,
                QString& error)
{
    // The program's one encoder, with the writer's quality and resolution.
    TJpegEncodeParams settings;
    settings.Quality = params.JPEG_Quality;
    settings.DpiX = params.DpiX;
    settings.DpiY = params.DpiY;
    settings.Exif = exif;
    return EncodeJpegToMemory(TJpegRows{source.Bgra, source.Width, source.Height, source.Row}, settings, out, &error);
}

bool WriteJpeg(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    const TJpegSource source{false, bmp.Width(), bmp.Height(), [&](int y) { return bmp.ScanLine(y); }};
    return EncodeJpeg(source, params, BuildExifForWrite(bmp, params), out, error);
}

}  // namespace imageio
