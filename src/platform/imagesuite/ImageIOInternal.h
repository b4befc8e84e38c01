#pragma once

// Per-format readers and writers behind the dispatch of ImageIO.cpp.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace imageio {

// A reader's or writer's failure as the user reads it: the program's own
// words; the library's words (English) go to the log only.
QString LibraryFailure(const QString& ownWords, const QString& libraryWords);
inline QString LibraryFailure(const QString& ownWords, const char* libraryWords)
{
    return LibraryFailure(ownWords, QString::fromLatin1(libraryWords ? libraryWords : ""));
}

// One CMYK pixel to RGB, as every reader of CMYK turns it: each colour is
// what its ink and the black leave of white, rounded. `inverted` samples
// store 255 - ink (Adobe's JPEGs, PSD); the others the ink itself (TIFF).
inline void CmykToRgb(const uint8_t* cmyk, bool inverted, uint8_t* rgb)
{
    int k = cmyk[3];
    if (!inverted)
        k = 255 - k;
    for (int i = 0; i < 3; ++i) {
        const int v = inverted ? cmyk[i] : 255 - cmyk[i];
        rgb[i] = uint8_t((v * k + 127) / 255);
    }
}

// Sets the pixel ceiling of loads on this thread (at most kMaxImagePixels)
// while it lives, for readers called outside LoadImageFile.
class TLoadLimitScope {
public:
    // decodesReduced: a JPEG asked for at a reduced size, whose memory is
    // checked at the size it decodes to, not at its declared size.
    explicit TLoadLimitScope(qint64 maxPixels, bool decodesReduced = false);
    ~TLoadLimitScope();
    TLoadLimitScope(const TLoadLimitScope&) = delete;
    TLoadLimitScope& operator=(const TLoadLimitScope&) = delete;

private:
    qint64 m_saved;
    bool m_savedCheck;
};

// Where a JPEG decoder puts its rows: R, G, B bytes, or B, G, R, A bytes
// (a little-endian 0xAARRGGBB pixel) when Bgra is set.
struct TJpegTarget {
    bool Bgra;
    std::function<bool(int, int)> Allocate;   // false when memory runs out
    std::function<uint8_t*(int)> Row;
    std::function<void()> Release;
    // Optional: told after rows [y, y + count) have been written.
    std::function<void(int y, int count)> RowsDone = {};
    // Above 0: the rows asked for in one go never cross a multiple of it, so
    // a target can hand out a strip of that many rows and place each whole
    // strip before the next one is written.
    int RowBlock = 0;
};
bool DecodeJpeg(const QByteArray& data, TImageIOParams& params, const TImageLoadOptions& options,
                const TJpegTarget& target, QString& error);
// The same from an open file (OpenFileForReading), read piece by piece, at
// most maxBytes; `head` gets the file's bytes up to the picture's data (the
// markers the metadata is kept from).
bool DecodeJpegFile(int fd, qint64 maxBytes, QByteArray& head, TImageIOParams& params,
                    const TImageLoadOptions& options, const TJpegTarget& target, QString& error);

// Rows handed to the JPEG encoder, in the same two layouts.
struct TJpegSource {
    bool Bgra;
    int Width;
    int Height;
    std::function<const uint8_t*(int)> Row;
};
// exif: the block to store in APP1 (without its "Exif" header), may be empty.
bool EncodeJpeg(const TJpegSource& source, const TImageIOParams& params, const QByteArray& exif, QByteArray& out,
                QString& error);

// Readers take the whole file; path is for readers that need the file itself.
bool ReadJpeg(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
              const TImageLoadOptions& options, QString& error);
// With a requested size, a picture not interlaced is read reduced toward it
// (never below it), row by row.
bool ReadPng(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, const TImageLoadOptions& options,
             QString& error);
// How many bytes of its file the last ReadPng on this thread handed to the
// decoder: the reading stops once the rows are complete, whatever picture
// data follows them.
qint64 LastPngBytesRead();
// Tells the THeaderReadScope of this thread (if any) the size a header gave.
// Readers call it inside the decoders' own callbacks, which nothing may
// leave by an exception: one thrown is dropped.
void TellHeaderRead(qint64 width, qint64 height, bool manyPasses) noexcept;
// With a requested size, a picture at least twice as large both ways is read
// reduced by the largest whole factor that keeps it no smaller than asked.
// A load called off through `cancel` fails with LoadCancelledMessage().
bool ReadTiff(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error, int requestedWidth = 0,
              int requestedHeight = 0, const std::atomic<bool>* cancel = nullptr);
bool ReadGif(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadTarga(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadPsd(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
// BMP, ICO/CUR and PNM through Qt's readers; format is the Qt format name.
bool ReadWithQt(const QByteArray& data, const char* format, TIEBitmap& out, TImageIOParams& params,
                QString& error);
bool ReadCameraRaw(const QString& path, TIEBitmap& out, TImageIOParams& params,
                   const TImageLoadOptions& options, QString& error);

// Rows handed to the PNG and TIFF encoders: Fill puts rows [y, y + count)
// into `rows`, each as R, G, B bytes per pixel (R, G, B, A when Alpha),
// `stride` bytes apart. The encoders ask for at most kEncodeBandRows rows at
// a time, so a picture held in another layout is converted a band at a
// time into a small buffer, never into a full-size copy.
struct TRgbRows {
    int Width;
    int Height;
    bool Alpha;
    std::function<void(int y, int count, uint8_t* rows, size_t stride)> Fill;
};
inline constexpr int kEncodeBandRows = 64;
// The rows of an image-suite bitmap (with its alpha plane, if any).
TRgbRows RgbRowsOf(const TIEBitmap& bmp);
bool EncodePng(const TRgbRows& rows, const TImageIOParams& params, QByteArray& out, QString& error);
bool EncodeTiff(const TRgbRows& rows, const TImageIOParams& params, QByteArray& out, QString& error);

// Writers produce the whole file in memory.
bool WriteJpeg(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePng(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteTiff(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteGif(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteTarga(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePsd(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePdf(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteWithQt(const TIEBitmap& bmp, const char* format, const TImageIOParams& params,
                 QByteArray& out, QString& error);

// EXIF helpers: the metadata library (Exiv2) runs in the helper process
// (rawproc/RawProcess.h); these send it the blocks and read its answers.
// Fill orientation and camera data from an EXIF block.
void ParseExif(TImageIOParams& params);
// The EXIF block to store with a written JPEG: the params' block (or a new
// one) with the Software text, orientation 1 (pixels are written upright),
// the size of bmp, the tags the EXIF standard requires of a JPEG (the
// params' resolution among them) and a fresh thumbnail of bmp; when the JPEG is larger than
// bmp (a reduced copy made for the thumbnail), the stored pixel size is the
// JPEG's (jpegWidth x jpegHeight; 0 for bmp's own). Empty on failure.
QByteArray BuildExifForWrite(const TIEBitmap& bmp, const TImageIOParams& params, int jpegWidth = 0,
                             int jpegHeight = 0);

// While one lives on this thread, loads leave the file's metadata unread,
// and the helper is not asked for it: a caller that keeps no parameters (the
// program's own frames, masks, textures and templates among them) never
// saves the picture back with it.
class TMetadataUnwanted {
public:
    TMetadataUnwanted();
    ~TMetadataUnwanted();
    TMetadataUnwanted(const TMetadataUnwanted&) = delete;
    TMetadataUnwanted& operator=(const TMetadataUnwanted&) = delete;

private:
    bool m_before;
};

// Reads the colour profile, XMP packet and IPTC records of a file's bytes
// into params where its reader found none, and the camera data (EXIF) of a
// file other than a JPEG; a damaged block costs only that block. Nothing
// while a TMetadataUnwanted lives on this thread.
// profileRead: the file's reader looked for the profile itself (a JPEG's,
// put together from its chunks), so none is asked for here.
void ReadKeptMetadata(const QByteArray& data, TImageIOParams& params, bool profileRead = false);
// Whether a colour profile describes the RGB pixels every writer stores:
// a profile of another colour space (CMYK, grey, L*a*b*) does not, and is
// left out of a written file (no colours are converted).
bool ProfileFitsRgbPixels(const QByteArray& icc);
// The camera data of a camera RAW file's bytes, and its colour profile when
// keepProfile.
void ReadRawKeptMetadata(const QByteArray& data, TImageIOParams& params, bool keepProfile);
// The EXIF block (a TIFF-structured stream) for a written TIFF, PNG or PSD:
// the params' camera data with the Software text, orientation 1 (the pixels
// are written upright), the written size and no thumbnail. Empty when there
// is nothing to store.
QByteArray ExifBlockForOtherFormats(const TIEBitmap& bmp, const TImageIOParams& params);
QByteArray ExifBlockForOtherFormats(int width, int height, const TImageIOParams& params);
// Raised by the block builders above and WithKeptMetadata when the photo's
// metadata cannot be written and the user has not agreed to go without it
// (MetadataStepFailureText); the writers' callers turn it into that failure.
struct EMetadataStepFailed {
};
// A written file's bytes with the params' metadata added: to a JPEG the
// colour profile, XMP packet and IPTC records (its encoder writes EXIF); to a
// TIFF or PNG the EXIF data (as ExifBlockForOtherFormats), XMP and IPTC
// (their writers store the profile themselves; a PSD's writer stores all of
// it). The
// bytes as they are when there is nothing to add, the format takes none of
// it, or the metadata cannot be written.
// The XMP packet goes out as read, with its orientation and pixel size put
// right as the EXIF block's are (WrittenXmp.h).
QByteArray WithKeptMetadata(TImageFileFormat format, const QByteArray& bytes, const TIEBitmap& bmp,
                            const TImageIOParams& params);
// The same for a picture of width x height that is not at hand as a bitmap.
QByteArray WithKeptMetadata(TImageFileFormat format, const QByteArray& bytes, int width, int height,
                            const TImageIOParams& params);

}  // namespace imageio
