#pragma once

// The editor's own strict reader of the metadata blocks the helper process
// answers (EXIF, XMP, IPTC, the colour profile), and the writers that put
// checked blocks into the files the editor encoded. The helper parses and
// builds the blocks with its library; what comes back is believed only once
// this reader found it of the kind asked for, with every offset and count
// inside it and its size within bounds. The picture's own bytes never pass
// through the helper: a helper taken over by a hostile file can cost a
// photo its metadata (the user is asked first), never its picture.
//
// Cheap and bounded: one pass over each block, nothing allocated by what a
// block declares.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>

namespace metablocks {

// The largest EXIF block a JPEG's one APP1 segment holds after "Exif\0\0".
inline constexpr size_t kMaxJpegExifBytes = 65533 - 6;
// The largest block of any other kind the editor takes from the helper.
inline constexpr size_t kMaxBlockBytes = 64u * 1024 * 1024;

// What a checked EXIF block says of the photo it belongs to: the raw bytes
// of a few tags (trailing NULs cut), empty when absent.
struct TExifFacts {
    bool LittleEndian = true;
    std::string Make, Model, DateTimeOriginal, Description, Software;
    int Orientation = 0;              // 0: absent
    int64_t PixelX = -1, PixelY = -1;  // -1: absent
    // The tags of the camera IFD and the GPS IFD that hold a value, as
    // (IFD << 16 | tag), sorted.
    std::string CameraTags;
};

// Whether block is a whole EXIF block (a TIFF-structured stream as a JPEG's
// APP1 carries it after "Exif\0\0") of at most maxBytes: a known byte order,
// every directory (the first ones, the camera, GPS and interoperability
// directories, a thumbnail's) inside the block and read once, every entry
// of a TIFF type with its values inside the block, a thumbnail's bytes
// inside it. facts, when given, gets what it says.
bool CheckExifBlock(std::string_view block, size_t maxBytes, TExifFacts* facts = nullptr);

// Whether answer, a block built by the helper from source (the photo's own
// block, maybe empty), belongs to the same photo: the camera's make, model
// and time of the shot as the source states them, and every tag of its
// camera and GPS directories still there. A source the strict reader
// refuses is compared by nothing.
bool SamePhoto(std::string_view source, const TExifFacts& answer);

// An ICC profile whose header states its own size, carries the profile
// signature and whose tag table and tags lie inside it.
bool CheckIccProfile(std::string_view icc);
// An XMP packet: UTF-8 text with the XMP or RDF root, no NUL.
bool CheckXmpPacket(std::string_view xmp);
// IPTC records (IIM): a run of 0x1C-tagged data sets, each inside the
// block, maybe followed by zero padding.
bool CheckIptcRecords(std::string_view iptc);

// A JPEG's EXIF block (after "Exif\0\0"), empty when it has none.
QByteArray JpegExifBlock(const QByteArray& jpeg);
// The JPEG with its EXIF segment replaced by one holding block (removed
// when block is empty; added after the JFIF header when it had none); every
// other byte as it was. Empty when jpeg is not a JPEG the walk can follow
// or the block does not fit one segment.
QByteArray JpegWithExifBlock(const QByteArray& jpeg, const QByteArray& block);
// A JPEG the editor encoded with the colour profile (APP2), the XMP packet
// (APP1) and the IPTC records (APP13) added after its leading APP0/APP1
// segments; empty parts are left out. Empty when a part does not fit the
// format (an XMP packet above one segment) or the JPEG cannot be walked.
QByteArray JpegWithKeptBlocks(const QByteArray& jpeg, const QByteArray& icc, const QByteArray& xmp,
                              const QByteArray& iptc);
// A PNG the editor encoded with the EXIF block, the XMP packet and the IPTC
// records added before its first IDAT chunk. Empty when it cannot be walked.
QByteArray PngWithKeptBlocks(const QByteArray& png, const QByteArray& exif, const QByteArray& xmp,
                             const QByteArray& iptc);
// A one-page classic TIFF the editor encoded with the camera data of exif
// (a checked little-endian block: its first directory's tags other than the
// picture's layout, its camera and GPS directories; Software and
// Orientation of the block replace the written ones), the XMP packet and the
// IPTC records. The block is laid at the file's start so its own offsets
// hold, the written picture after it. Empty when it cannot be done.
QByteArray TiffWithKeptBlocks(const QByteArray& tiff, const QByteArray& exif, const QByteArray& xmp,
                              const QByteArray& iptc);

}  // namespace metablocks
