#pragma once

#include "platform/imagesuite/TIEBitmap.h"

#include <QByteArray>
#include <QString>

#include <atomic>

#include <span>

class TBitmap32;

// File formats the suite reads or writes.
enum class TImageFileFormat {
    Unknown, Tiff, Gif, Jpeg, Bmp, Png, Targa, Ico, Pnm, Psd, Pdf, CameraRaw, Metafile
};

// Camera data read from a file's EXIF block (empty / 0 when absent).
struct TExifCameraData {
    QString Make;
    QString Model;
    QString DateTime;          // "YYYY:MM:DD HH:MM:SS" as stored
    QString ImageDescription;
    double ExposureTime = 0;   // seconds
    double FNumber = 0;
    double FocalLength = 0;    // millimetres
    int IsoSpeed = 0;
};

// What a reader learns about a file and what a writer is told to do.
struct TImageIOParams {
    TImageFileFormat FileType = TImageFileFormat::Unknown;
    int JPEG_Quality = 80;           // 1..100, used by the JPEG writer
    double DpiX = 0;                 // 0 = unknown
    double DpiY = 0;
    // The EXIF block as stored in a JPEG APP1 segment after "Exif\0\0"
    // (a TIFF-structured stream). Kept from the source so a save keeps the
    // camera's data; empty when the picture has none.
    QByteArray ExifData;
    bool EXIF_HasEXIFData = false;
    // Written into the EXIF Software tag by the JPEG writer when not empty.
    QString EXIF_Software;
    // The orientation the file declared (0 none, 1..8 as in EXIF). After a
    // load with orientation applied the pixels are upright.
    int EXIF_Orientation = 0;
    TExifCameraData Camera;
    // The colour profile, the XMP packet and the IPTC records (IIM) of the
    // source, kept so a save does not lose them; empty when absent.
    QByteArray IccProfile;
    // The profile's name where the file names it (PNG), Latin-1.
    QByteArray IccProfileName;
    // A PNG's gamma, chromaticities and sRGB intent as stored (chunks gAMA,
    // cHRM, sRGB, each its four-letter name and its data): they say how its
    // pixel values are meant, so a PNG written of the same pixels keeps them.
    QByteArray PngColourChunks;
    QByteArray XmpPacket;
    QByteArray IptcData;
    // The helper process gave no sound answer for the file's metadata (it
    // is missing, ended, ran past its time limit or answered out of step):
    // what the file carries is unknown, and a save has nothing of it to keep.
    bool MetadataUnread = false;
    // The user agreed to write the photo without the metadata the helper
    // process could not make (a save that would otherwise stop and ask).
    bool DropUnwritableMetadata = false;
    int SourceWidth = 0;             // the stored picture size before any reduction
    int SourceHeight = 0;
};

struct TImageLoadOptions {
    // When both are above 0, JPEG, TIFF and PNG files stored row after row
    // decode reduced toward this size (never below it); other formats load at
    // full size.
    int RequestedWidth = 0;
    int RequestedHeight = 0;
    // JPEG: the requested size is a box the picture will be fitted into, so
    // the decode need only reach the fitted size (as large as the box one
    // way), not cover the box both ways.
    bool FitRequested = false;
    // Turn the picture upright by its EXIF orientation.
    bool ApplyOrientation = true;
    // Camera RAW: use the embedded preview instead of developing the picture.
    bool RawPreview = false;
    // Read as this format whatever the file says (Unknown: ImageFormatOfFile).
    TImageFileFormat ForceFormat = TImageFileFormat::Unknown;
    // Pixel-count ceiling for this load; lower than the suite's own limit
    // where a caller must stay small (at most kMaxImagePixels is enforced).
    qint64 MaxPixels = 500LL * 1000 * 1000;
    // Set by another thread to stop the load: it then fails soon (JPEG
    // between rows and scans, PNG and TIFF between rows), the picture it
    // was given left empty.
    const std::atomic<bool>* Cancel = nullptr;
};

// The most scans a JPEG may hold. A progressive file as encoders write it
// has about ten (a few dozen at most); each scan is a full pass over the
// picture's coefficients, so thousands of them keep the decoder busy for
// minutes on a large picture. Past it the file is refused as damaged.
constexpr int kMaxJpegScans = 500;

// One row of the format table: extension (lower case, no dot) and format.
struct TImageExtEntry {
    const char* Ext;
    TImageFileFormat Format;
    bool Openable;   // offered to the open road
};

// The extension table, one row per extension the suite knows.
std::span<const TImageExtEntry> ImageExtTable();
// The format of a file name or bare extension (with or without dot), by the table.
TImageFileFormat ImageFormatFromName(const QString& nameOrExt);
// The format a file's first bytes declare (Unknown when they declare none
// the suite knows: Targa and ICO files carry no signature).
TImageFileFormat ImageFormatFromContent(const QByteArray& head);
// The reader a file takes: the one its first bytes declare; its name
// chooses only where the bytes say nothing, and where a camera RAW name
// stands on a TIFF container (most RAW formats are TIFF inside).
TImageFileFormat ImageFormatOfFile(const QString& path);
// True when the open road accepts the file's extension.
bool IsOpenableImageName(const QString& name);
bool CanReadFormat(TImageFileFormat format);
bool CanWriteFormat(TImageFileFormat format);

// Largest picture the readers accept (decompression-bomb guard).
constexpr int kMaxImageSide = 30000;
constexpr qint64 kMaxImagePixels = 500LL * 1000 * 1000;
// Bytes each pixel of an opened picture costs, counting the copies the
// program keeps of it: the picture decoded, the picture on show in 32 bits,
// the copy the open keeps and the one the edits start from.
constexpr qint64 kBytesKeptPerPixel = 3 + 4 * 3;
// False with a message when a declared size is empty or too large (above
// kMaxImageSide, kMaxImagePixels, or the MaxPixels of the load in progress),
// or when the picture with the copies the program keeps would not fit in the
// memory the machine has free. Readers call it before allocating.
bool CheckImageSize(qint64 width, qint64 height, QString* error);
// The memory half of CheckImageSize, for a reader that decodes reduced
// (the check is then on the size it decodes to).
bool CheckImageMemory(qint64 width, qint64 height, QString* error);
// Memory this process can still take: the system's available memory, less
// where an address-space limit (ulimit -v) leaves less.
qint64 AvailableMemoryBytes();
// The message for a picture file cut short or damaged inside.
QString DamagedImageMessage();
// The reason a load stopped by TImageLoadOptions::Cancel gives (the caller
// asked for it, so it is not shown as a failure).
QString LoadCancelledMessage();
// Largest chunk other than picture data a PNG may hold (text, profile,
// palette...): the PNG reader and Qt's both allocate a chunk's declared
// length before reading it.
constexpr qint64 kMaxPngChunkBytes = 16LL * 1024 * 1024;
// False when bytes start like a PNG whose chunks declare more than they
// hold: a chunk longer than the bytes after it, or a chunk other than
// picture data longer than kMaxPngChunkBytes. True for anything else (other
// formats, a PNG whose chunks fit), so every reader of PNG bytes, ours and
// Qt's, can ask it first.
bool PngChunkLengthsFit(const QByteArray& bytes);
// The same for a file, reading only the chunk headers; true when the file
// is not a PNG or cannot be read (its reader then reports that).
bool PngFileChunkLengthsFit(const QString& path);

// Reads a picture file by its content (ImageFormatOfFile, or options.ForceFormat) into out.
// On failure answers false, sets *error and leaves out empty; never throws.
bool LoadImageFile(const QString& path, TIEBitmap& out, TImageIOParams* params, QString* error,
                   const TImageLoadOptions& options = {});
// Writes the picture in the format of the path's extension. The target is
// replaced only when the whole file was written. Never throws.
// The failure of a save that stopped before writing because the helper
// process could not make the photo's metadata blocks (it failed, or the
// editor refused its answer) and the file would go without what the photo
// carries. The caller asks the user, and writes again with
// DropUnwritableMetadata when the user agrees; the file is as it was.
QString MetadataStepFailureText();
bool IsMetadataStepFailure(const QString& error);

bool SaveImageFile(const QString& path, const TIEBitmap& bmp, const TImageIOParams& params,
                   QString* error);
// Writes a 32-bit picture as SaveImageFile writes its opaque 24-bit copy
// (alpha dropped), byte for byte. PNG and TIFF are encoded from the
// picture's rows a band at a time, with no full-size copy; the other
// formats take that copy.
bool SaveFlattenedPicture(const QString& path, const TBitmap32& picture, const TImageIOParams& params,
                          QString* error);

// Adds to params what a camera RAW file carries that the saves of its
// developed picture keep: its camera data (EXIF), and its colour profile
// when keepProfile (a development that leaves the camera's own colours).
// What cannot be read is left behind.
void ReadCameraRawMetadata(const QString& path, TImageIOParams& params, bool keepProfile);

// Turns a picture by an EXIF orientation value (1..8; others leave it as is).
void ApplyExifOrientation(TIEBitmap& bmp, int orientation);
