/*
 * Turns 32-bit pictures into JPEG with libjpeg, into memory, an open descriptor or a file, and
 * decodes JPEG bytes back into a bitmap. The encoding entry points lead to one routine that pulls
 * rows through a callback and differs only in the destination installed. A library error jumps
 * back into that routine, which turns it into a false result with a message. Saving to a path
 * builds the EXIF block first, then streams into a temporary file, or encodes in memory when a
 * profile, XMP or IPTC must be added before writing.
 */
#include "platform/imagesuite/JpegEncoder.h"

#include "platform/fs/FileSystemCause.h"
#include "platform/fs/SafeFile.h"
#include "platform/fs/WriteCancel.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/PictureResolution.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// pub must stay the first member: libjpeg keeps only a pointer to it, and ErrorExit casts that
// pointer back to the whole struct.
struct ErrorJump {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg requires that error_exit never returns, so control goes back to the setjmp in
    // EncodeRows. The text was formatted beforehand, while cinfo still describes the error.
    longjmp(err->jump, 1);
}

// Replaces the library's default handler, which prints messages to stderr.
void Quiet(j_common_ptr) {}

// Encodes the rows into whatever destination setDest installs.
template <typename SetDest>
bool EncodeRows(const TJpegRows& src, const TJpegEncodeParams& s, SetDest setDest, QString* error)
{
    if (src.Width <= 0 || src.Height <= 0) {
        if (error)
            *error = QStringLiteral("Нет изображения для записи");
        return false;
    }
    // Built before setjmp so that a longjmp does not skip its destructor; objects with destructors
    // must not be alive between the jump point and a failing library call.
    QByteArray app1;
    // A marker's 16-bit length counts its own two bytes, leaving 65533 for data. Six go to the
    // "Exif" prefix, so a block of up to 65527 bytes fits; a longer one is left out and encoding
    // goes on.
    if (!s.Exif.isEmpty() && s.Exif.size() + 6 <= 65533)
        app1 = QByteArray("Exif\0\0", 6) + s.Exif;
    jpeg_compress_struct cinfo;
    ErrorJump jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = ErrorExit;
    jerr.pub.output_message = Quiet;
    jerr.message[0] = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (error)
            *error = imageio::LibraryFailure(QStringLiteral("Ошибка записи JPEG."), jerr.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Must follow jpeg_create_compress, which zeroes the struct and would wipe the destination,
    // and precede jpeg_start_compress, which initialises it.
    setDest(cinfo);
    cinfo.image_width = JDIMENSION(src.Width);
    cinfo.image_height = JDIMENSION(src.Height);
    // Grey takes precedence over Bgra. With four components the fourth byte is skipped as padding,
    // so alpha does not reach the JPEG.
    cinfo.input_components = src.Grey ? 1 : src.Bgra ? 4 : 3;
    cinfo.in_color_space = src.Grey ? JCS_GRAYSCALE : src.Bgra ? JCS_EXT_BGRX : JCS_RGB;
    // Needs in_color_space already set, and overwrites the other parameters, so quality,
    // smoothing, coding and density have to come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(s.Quality, 1, 100), TRUE);
    cinfo.smoothing_factor = std::clamp(s.Smoothing, 0, 100);
    cinfo.optimize_coding = s.Optimal ? TRUE : FALSE;
    // Unit 1 means dots per inch. A value such as 0.3 rounds to 0 and is raised to 1, as the field
    // is 16 bits wide and zero is no valid density.
    if (s.DpiX > 0 && s.DpiY > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(std::clamp(qRound(s.DpiX), 1, 65535));
        cinfo.Y_density = UINT16(std::clamp(qRound(s.DpiY), 1, 65535));
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    if (!app1.isEmpty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.constData()),
                          unsigned(app1.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        // A save the user stopped ends between row groups; what was written
        // goes with its temporary file.
        if (WriteCancelled()) {
            jpeg_destroy_compress(&cinfo);
            if (error)
                *error = WriteStoppedMessage();
            return false;
        }
        JSAMPROW rows[16];
        const int y = int(cinfo.next_scanline);
        // The last group may be shorter: a height of 50 goes as 16, 16, 16 and 2 rows.
        const int n = std::min(16, src.Height - y);
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(src.Row(y + i));
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    // Writes out what is still buffered through term_destination, so a full disk can still show up
    // here and take the setjmp branch.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// A JPEG destination that writes through a small buffer into a file
// descriptor; a failed write stops the encoder with the system's reason.
struct FdDestination {
    // First member, so that cinfo->dest can be cast back to FdDestination.
    jpeg_destination_mgr pub;
    int fd = -1;
    int savedErrno = 0;
    JOCTET buffer[256 * 1024];

    // write may accept only part of the data, so the loop advances until nothing is left; a call
    // interrupted by a signal is repeated.
    static bool Flush(FdDestination* d, size_t bytes)
    {
        const JOCTET* p = d->buffer;
        while (bytes > 0) {
            const ssize_t n = ::write(d->fd, p, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so it is recorded as a full disk;
                // savedErrno is then nonzero after a failed write.
                d->savedErrno = n < 0 ? errno : ENOSPC;
                return false;
            }
            p += n;
            bytes -= size_t(n);
        }
        return true;
    }
    static void Init(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<FdDestination*>(cinfo->dest);
        d->pub.next_output_byte = d->buffer;
        d->pub.free_in_buffer = sizeof d->buffer;
    }
    static boolean Empty(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<FdDestination*>(cinfo->dest);
        // libjpeg calls this when the buffer is full and expects all of it to be written, whatever
        // free_in_buffer says at that moment.
        if (!Flush(d, sizeof d->buffer))
            ERREXIT(cinfo, JERR_FILE_WRITE);
        Init(cinfo);
        return TRUE;
    }
    static void Term(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<FdDestination*>(cinfo->dest);
        // Only the used part goes out: with 262000 of 262144 bytes free, 144 are written.
        if (!Flush(d, sizeof d->buffer - d->pub.free_in_buffer))
            ERREXIT(cinfo, JERR_FILE_WRITE);
    }
};

// The EXIF block for a JPEG of src: the suite's block builder works from a
// reduced copy (it only needs it for the thumbnail) and stores src's size.
QByteArray ExifFor(const TBitmap32& src, const TImageIOParams& params)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    const int side = std::max(src.Width(), src.Height());
    // The longer side shrinks to about 320 and small pictures are not enlarged: 4096 x 2048 gives
    // 320 x 160. The lower bound of 1 keeps a thin strip from losing a dimension.
    const double s = std::min(1.0, 320.0 / side);
    const int w = std::max(1, int(src.Width() * s)), h = std::max(1, int(src.Height() * s));
    TIEBitmap small(w, h);
    for (int y = 0; y < h; ++y) {
        // Nearest-row sampling; the 64-bit product cannot overflow, and since y < h the result
        // stays below src.Height().
        const TColor32* row = src.ScanLine(int(qint64(y) * src.Height() / h));
        uint8_t* d = small.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 3) {
            const TColor32 c = row[size_t(qint64(x) * src.Width() / w)];
            d[0] = RedComponent(c);
            d[1] = GreenComponent(c);
            d[2] = BlueComponent(c);
        }
    }
    return imageio::BuildExifForWrite(small, params, src.Width(), src.Height());
}

}  // namespace

// The row callback holds src by reference, so the bitmap must outlive the returned rows.
TJpegRows JpegRowsOf(const TBitmap32& src)
{
    // A 0xAARRGGBB pixel lies in memory as B, G, R, A: the rows go as they are.
    return TJpegRows{true, src.Width(), src.Height(),
                     [&src](int y) { return reinterpret_cast<const uint8_t*>(src.ScanLine(y)); }};
}

bool EncodeJpegToMemory(const TJpegRows& rows, const TJpegEncodeParams& params, QByteArray& out, QString* error)
{
    // Cleared first, so a failed encode leaves out empty.
    out.clear();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok =
        EncodeRows(rows, params, [&](jpeg_compress_struct& cinfo) { jpeg_mem_dest(&cinfo, &buffer, &size); }, error);
    if (ok)
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return ok;
}

bool EncodeJpegToFd(const TJpegRows& rows, const TJpegEncodeParams& params, int fd, QString* error)
{
    // Allocated on the heap because the struct contains the 256 KB buffer.
    auto dest = std::make_unique<FdDestination>();
    dest->fd = fd;
    dest->pub.init_destination = FdDestination::Init;
    dest->pub.empty_output_buffer = FdDestination::Empty;
    dest->pub.term_destination = FdDestination::Term;
    QString encodeError;
    if (EncodeRows(rows, params, [&](jpeg_compress_struct& cinfo) { cinfo.dest = &dest->pub; }, &encodeError))
        return true;
    // The system's reason for a failed write replaces libjpeg's general message. The descriptor is
    // left open, and part of the JPEG may already be in it.
    if (error)
        *error = dest->savedErrno ? FileSystemFailure(dest->savedErrno) : encodeError;
    return false;
}

bool EncodeJpegOptimized(const TBitmap32& src, const TJpegOptimizeParams& params, QByteArray& out,
                         QString* error)
{
    TJpegEncodeParams settings;
    settings.Quality = params.Quality;
    settings.Smoothing = params.Smoothing;
    settings.Optimal = params.Optimal;
    if (src.Empty()) {
        out.clear();
        if (error)
            *error = QStringLiteral("Нет изображения для записи");
        return false;
    }
    return EncodeJpegToMemory(JpegRowsOf(src), settings, out, error);
}

bool SaveBitmap32AsJpeg(const QString& path, const TBitmap32& src, const TImageIOParams& params, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (src.Empty())
        return fail(QStringLiteral("Нет изображения для записи"));
    TJpegEncodeParams settings;
    settings.Quality = params.JPEG_Quality;
    // A picture without a resolution counts as a screen's (no bare aspect ratio).
    const bool dpi = params.DpiX > 0 && params.DpiY > 0;
    // Both or neither: 300 by 0 gives the default on both axes.
    settings.DpiX = dpi ? params.DpiX : DefaultPictureDpi;
    settings.DpiY = dpi ? params.DpiY : DefaultPictureDpi;
    // A metadata step that cannot keep what the photo carries stops the
    // save before anything is written (the caller asks).
    try {
        settings.Exif = ExifFor(src, params);
    } catch (const imageio::EMetadataStepFailed&) {
        return fail(MetadataStepFailureText());
    }

    // A colour profile, XMP or IPTC to keep: the file is made in memory and
    // they are added to it, as the suite's writer does.
    if (!params.IccProfile.isEmpty() || !params.XmpPacket.isEmpty() || !params.IptcData.isEmpty()) {
        QByteArray bytes;
        QString encodeError;
        if (!EncodeJpegToMemory(JpegRowsOf(src), settings, bytes, &encodeError))
            return fail(encodeError);
        try {
            bytes = imageio::WithKeptMetadata(TImageFileFormat::Jpeg, bytes, src.Width(), src.Height(), params);
        } catch (const imageio::EMetadataStepFailed&) {
            return fail(MetadataStepFailureText());
        }
        QString writeError;
        if (!WriteFileAtomic(path, bytes, &writeError))
            return fail(writeError);
        if (error)
            error->clear();
        return true;
    }
    // The same temporary-file-and-rename road as every other save.
    TFileReplacement file(path);
    QString openError;
    if (!file.Open(&openError))
        return fail(openError);
    QString encodeError;
    if (!EncodeJpegToFd(JpegRowsOf(src), settings, file.Fd(), &encodeError))
        return fail(encodeError);
    QString commitError;
    // Reached only after a complete encode, so a failed or stopped one is not committed to path.
    if (!file.Commit(&commitError))
        return fail(commitError);
    if (error)
        error->clear();
    return true;
}

bool DecodeJpegToBitmap32(const QByteArray& data, TBitmap32& dst, QString* error)
{
    TImageIOParams params;
    QString err;
    const imageio::TJpegTarget target{
        true,
        [&](int w, int h) {
            // Running out of memory is reported to the decoder as false instead of as an
            // exception.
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

