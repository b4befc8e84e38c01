// The metadata library's side of the wall: every use of Exiv2 the program
// has lies here, in the helper process. A file whose camera data makes the
// library overflow its stack, loop or ask for gigabytes ends this process
// (or meets its limits), and the editor reads that as a damaged file.
//
// Each command does what the editor's own code did with the library before
// it moved here, step for step, so the bytes written are the same; the
// editor keeps the parts that need no library (the thumbnail's pixels, the
// conditions on what a picture already has, the text decoding).
#include "app/rawdecoder/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "app/rawdecoder/FileBytes.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawWire.h"

namespace {

using metawire::TReader;
using metawire::TWriter;

const Exiv2::byte* Bytes(std::string_view s) { return reinterpret_cast<const Exiv2::byte*>(s.data()); }

std::string_view View(const Exiv2::DataBuf& buf)
{
    return buf.size_ > 0 ? std::string_view(reinterpret_cast<const char*>(buf.pData_), size_t(buf.size_))
                         : std::string_view();
}

std::string_view View(const Exiv2::Blob& blob)
{
    return blob.empty() ? std::string_view()
                        : std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size());
}

const Exiv2::Exifdatum* Find(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return nullptr;
    return &*it;
}

// A file the library cannot read without harm: the request ends as a
// damaged file, as it would had the library ended the process. Not an
// std::exception, so the commands' own catches let it pass.
struct TDamagedFile {
};

// The library reads a CRW file's directories by recursion, one stack frame
// per level and with no bound: a file of a megabyte nesting them 100,000
// deep, or one whose directory holds itself, overflows the stack. Cameras
// nest them three or four deep and write a few dozen; a file past these
// bounds is refused before the library reads it. The walk follows the
// library's own reading: a heap ends with the offset of its directory, a
// directory is a count and 10-byte entries (tag, size, offset), and an entry
// whose data lies in the heap and whose type bits say "directory" holds a
// heap of its own.
constexpr int kMaxCrwDepth = 32;
constexpr int kMaxCrwDirectories = 4096;

bool CrwDirectoriesWithinBounds(const uint8_t* data, size_t size)
{
    if (size < 14 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return true;
    const bool little = data[0] == 'I';
    const auto u16 = [little](const uint8_t* p) {
        return little ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
    };
    const auto u32 = [little](const uint8_t* p) {
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    const uint32_t rootOffset = u32(data + 2);
    if (rootOffset < 14 || rootOffset > size)
        return true;  // the library refuses it itself
    struct THeap {
        size_t start, size;
        int depth;
    };
    std::vector<THeap> pending{{rootOffset, size - rootOffset, 0}};
    int directories = 0;
    while (!pending.empty()) {
        const THeap heap = pending.back();
        pending.pop_back();
        if (heap.depth > kMaxCrwDepth || ++directories > kMaxCrwDirectories)
            return false;
        // Where the library stops reading with an error, this walk stops too.
        if (heap.size < 4)
            continue;
        const uint8_t* base = data + heap.start;
        uint32_t at = u32(base + heap.size - 4);
        if (at > heap.size - 2)
            continue;
        const uint32_t count = u16(base + at);
        at += 2;
        if (uint64_t(count) * 10 > heap.size - at)
            continue;
        for (uint32_t i = 0; i < count; ++i, at += 10) {
            const uint32_t tag = u16(base + at);
            const uint32_t type = tag & 0x3800;
            if ((tag & 0xC000) != 0 || (type != 0x2800 && type != 0x3000))
                continue;
            const uint32_t length = u32(base + at + 2), offset = u32(base + at + 6);
            if (offset > heap.size || length > heap.size - offset)
                continue;
            pending.push_back({heap.start + offset, length, heap.depth + 1});
        }
    }
    return true;
}

// The picture's metadata read by the library, a CRW file's directories
// walked first.
void ReadMetadata(Exiv2::Image& image)
{
    if (image.imageType() == Exiv2::ImageType::crw) {
        Exiv2::BasicIo& io = image.io();
        if (io.open() != 0)
            throw TDamagedFile();
        const Exiv2::IoCloser closer(io);
        const long size = io.size();
        const Exiv2::byte* bytes = size > 0 ? io.mmap() : nullptr;
        if (bytes && !CrwDirectoriesWithinBounds(bytes, size_t(size)))
            throw TDamagedFile();
    }
    image.readMetadata();
}

// The value as the library writes it as text (the editor trims it).
std::string Text(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* d = Find(exif, key);
    return d ? d->toString() : std::string();
}

double Number(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* d = Find(exif, key);
    if (!d)
        return 0;
    const Exiv2::Rational r = d->toRational(0);
    if (r.second == 0)
        return 0;
    return double(r.first) / double(r.second);
}

// A tag's first value as a whole number, when the tag is there: present
// first, then the value.
void Whole(TWriter& w, const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* d = Find(exif, key);
    const int64_t v = d ? int64_t(d->toLong(0)) : 0;
    w.I32(d ? 1 : 0);
    w.I64(v);
}

// Tags of the first directory that describe a TIFF file's own layout (its
// size, samples, strips, tiles, compression) or hold the blocks kept apart
// (XMP, IPTC, the colour profile): a file read as TIFF brings them along
// with its camera data, and no other file may take them over.
bool IsLayoutTag(const Exiv2::Exifdatum& d)
{
    if (d.groupName() != "Image")
        return false;
    switch (d.tag()) {
    case 0x00fe: case 0x00ff: case 0x0100: case 0x0101: case 0x0102: case 0x0103: case 0x0106:
    case 0x0107: case 0x0108: case 0x0109: case 0x010a: case 0x0111: case 0x0115: case 0x0116:
    case 0x0117: case 0x0118: case 0x0119: case 0x011c: case 0x0122: case 0x0123: case 0x0124:
    case 0x0125: case 0x013d: case 0x0140: case 0x0142: case 0x0143: case 0x0144: case 0x0145:
    case 0x014a: case 0x0152: case 0x0153: case 0x0154: case 0x0155: case 0x015b: case 0x0200:
    case 0x0201: case 0x0202: case 0x0203: case 0x0205: case 0x0206: case 0x0207: case 0x0208:
    case 0x0209: case 0x0211: case 0x0212: case 0x0213: case 0x0214: case 0x02bc: case 0x83bb:
    case 0x8649: case 0x8773: case 0x935c:
        return true;
    default:
        return false;
    }
}

// Tags of a camera RAW file's first directory that describe its sensor's
// samples (the mosaic's pattern, the levels, the colour matrices, the maker's
// private block): a developed picture is no longer made of them.
bool IsSensorTag(const Exiv2::Exifdatum& d)
{
    if (d.groupName() != "Image")
        return false;
    return d.tag() == 0x828d || d.tag() == 0x828e || (d.tag() >= 0xc612 && d.tag() <= 0xcdff);
}

// The camera data of a file, without its thumbnail, the sub-pictures, the
// layout tags of a TIFF and the sensor tags of a RAW file.
Exiv2::ExifData CameraDataOf(const Exiv2::ExifData& all)
{
    Exiv2::ExifData kept;
    for (const Exiv2::Exifdatum& d : all) {
        const std::string group = d.groupName();
        if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0 ||
            IsLayoutTag(d) || IsSensorTag(d))
            continue;
        kept.add(d);
    }
    return kept;
}

// What the library could read of a damaged block: an entry whose value lay
// outside the block comes back with no value, and one of a type no TIFF
// reader knows comes back with that type. Written out again, such entries
// make the written directory unreadable in its turn; they are dropped, the
// entries that could be read are kept.
void KeepReadableEntries(Exiv2::ExifData& exif)
{
    for (auto it = exif.begin(); it != exif.end();) {
        const int type = int(it->typeId());
        const bool tiffType = type >= Exiv2::unsignedByte && type <= Exiv2::tiffIfd;
        if (!tiffType || it->count() == 0 || it->size() == 0)
            it = exif.erase(it);
        else
            ++it;
    }
}

// A source block as the library reads it, with only its readable entries.
Exiv2::ByteOrder DecodeReadable(Exiv2::ExifData& exif, std::string_view block)
{
    const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(exif, Bytes(block), uint32_t(block.size()));
    KeepReadableEntries(exif);
    return order;
}

// What the editor says of the picture it writes.
struct TWritten {
    std::string_view exif;      // the source's EXIF block
    std::string_view software;  // UTF-8, may be empty
    int32_t width = 0, height = 0;
};

// What every written EXIF block says of the written picture, whatever the
// format: the Software text, orientation 1 (the pixels are written upright,
// so a stored turn is spent) and the written pixel size.
void StampWrittenPicture(Exiv2::ExifData& exif, const TWritten& w)
{
    if (!w.software.empty())
        exif["Exif.Image.Software"] = std::string(w.software);
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = uint16_t(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(w.width);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(w.height);
    }
}

// The EXIF data to store in a written TIFF, PNG or PSD: the source's camera
// data with the Software text, orientation 1 and the written pixel size; no
// thumbnail (these formats carry none).
Exiv2::ExifData ExifForOtherFormats(const TWritten& w)
{
    Exiv2::ExifData exif;
    if (w.exif.size() >= 8) {
        try {
            Exiv2::ExifData read;
            DecodeReadable(read, w.exif);
            exif = CameraDataOf(read);
        } catch (...) {
            exif.clear();
        }
    }
    StampWrittenPicture(exif, w);
    return exif;
}

TWritten ReadWritten(TReader& r)
{
    TWritten w;
    w.exif = r.Bytes();
    w.software = r.Bytes();
    w.width = r.I32();
    w.height = r.I32();
    return w;
}

// ---- the commands ------------------------------------------------------------

// ParseExif's fields of an EXIF block.
void ExifFields(TReader& r, TWriter& out)
{
    const std::string_view block = r.Bytes();
    if (block.size() < 8) {
        out.U32(metawire::parsedNothing);
        return;
    }
    TWriter fields;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, Bytes(block), uint32_t(block.size()));
        if (exif.empty()) {
            out.U32(metawire::parsedNothing);
            return;
        }
        Whole(fields, exif, "Exif.Image.Orientation");
        fields.Bytes(Text(exif, "Exif.Image.Software"));
        fields.F64(Number(exif, "Exif.Image.XResolution"));
        fields.F64(Number(exif, "Exif.Image.YResolution"));
        // Inches unless the file says otherwise.
        const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        fields.I64(unit != exif.end() && unit->count() > 0 ? int64_t(unit->toLong(0)) : 2);
        fields.Bytes(Text(exif, "Exif.Image.Make"));
        fields.Bytes(Text(exif, "Exif.Image.Model"));
        fields.Bytes(Text(exif, "Exif.Photo.DateTimeOriginal"));
        fields.Bytes(Text(exif, "Exif.Image.DateTime"));
        fields.Bytes(Text(exif, "Exif.Image.ImageDescription"));
        fields.F64(Number(exif, "Exif.Photo.ExposureTime"));
        fields.F64(Number(exif, "Exif.Photo.FNumber"));
        fields.F64(Number(exif, "Exif.Photo.FocalLength"));
        Whole(fields, exif, "Exif.Photo.ISOSpeedRatings");
    } catch (...) {
        out.U32(metawire::parsedFailed);
        return;
    }
    out.U32(metawire::parsedFields);
    out.Out() += fields.Out();
}

// The colour profile, XMP packet and IPTC records of a file's bytes, and
// the camera data of a file other than a JPEG, each where asked for.
void KeptMetadata(TReader& r, TWriter& out)
{
    const uint32_t want = r.U32();
    const std::string_view data = r.Bytes();
    if (!r.Ok())
        return;
    // A failure ends the parts where it happens; those before it stand.
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(Bytes(data), long(data.size()));
        if (!image.get()) {
            out.U32(metawire::partEnd);
            return;
        }
        ReadMetadata(*image);
        if ((want & metawire::kWantCamera) && image->mimeType() != "image/jpeg" && !image->exifData().empty()) {
            Exiv2::ExifData camera = CameraDataOf(image->exifData());
            KeepReadableEntries(camera);
            if (!camera.empty()) {
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, camera);
                out.U32(metawire::partCamera);
                out.Bytes(View(blob));
            }
        }
        if ((want & metawire::kWantIcc) && image->iccProfileDefined()) {
            out.U32(metawire::partIcc);
            out.Bytes(View(*image->iccProfile()));
        }
        if ((want & metawire::kWantXmp) && !image->xmpPacket().empty()) {
            out.U32(metawire::partXmp);
            out.Bytes(image->xmpPacket());
        }
        if ((want & metawire::kWantIptc) && !image->iptcData().empty()) {
            const Exiv2::DataBuf iim = Exiv2::IptcParser::encode(image->iptcData());
            out.U32(metawire::partIptc);
            out.Bytes(View(iim));
        }
    } catch (const TDamagedFile&) {
        throw;
    } catch (...) {
        // Metadata that cannot be read is left behind.
    }
    out.U32(metawire::partEnd);
}

void ExifBlockForOtherFormats(TReader& r, TWriter& out)
{
    const TWritten w = ReadWritten(r);
    if (!r.Ok())
        return;
    try {
        const Exiv2::ExifData exif = ExifForOtherFormats(w);
        if (exif.empty()) {
            out.Bytes(std::string_view());
            return;
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        out.Bytes(View(blob));
    } catch (...) {
        out.Bytes(std::string_view());
    }
}

// A resolution as the JPEG's header holds it: whole dots per inch.
Exiv2::URational Resolution(double dpi)
{
    return Exiv2::URational(uint32_t(std::clamp(std::lround(dpi), 1L, 65535L)), 1);
}

// The tags the EXIF standard requires of a JPEG's block that a source's
// block may lack (a picture made here has none): the written resolution,
// chroma siting, the versions, the colour space and component order, the
// pixel size; what the source says of its colour space stays.
void AddTagsExifRequiresOfJpeg(Exiv2::ExifData& exif, const TWritten& w, double dpiX, double dpiY)
{
    const auto absent = [&exif](const char* key) { return exif.findKey(Exiv2::ExifKey(key)) == exif.end(); };
    const auto bytes = [&exif](const char* key, const char* values) {
        Exiv2::DataValue v(Exiv2::undefined);
        v.read(values);
        exif.add(Exiv2::ExifKey(key), &v);
    };
    if (dpiX > 0 && dpiY > 0) {
        exif["Exif.Image.XResolution"] = Resolution(dpiX);
        exif["Exif.Image.YResolution"] = Resolution(dpiY);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);  // inches
    }
    if (absent("Exif.Image.YCbCrPositioning"))
        exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);  // centred, as the encoder samples
    if (absent("Exif.Photo.ExifVersion"))
        bytes("Exif.Photo.ExifVersion", "48 50 51 50");  // "0232"
    if (absent("Exif.Photo.FlashpixVersion"))
        bytes("Exif.Photo.FlashpixVersion", "48 49 48 48");  // "0100"
    if (absent("Exif.Photo.ComponentsConfiguration"))
        bytes("Exif.Photo.ComponentsConfiguration", "1 2 3 0");  // Y, Cb, Cr
    if (absent("Exif.Photo.ColorSpace"))
        exif["Exif.Photo.ColorSpace"] = uint16_t(1);  // sRGB
    exif["Exif.Photo.PixelXDimension"] = uint32_t(w.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(w.height);
}

// The block a JPEG stores: the source's EXIF with the written picture's
// Software text, orientation and size (of the picture the thumbnail was made
// from), the tags the standard requires, the thumbnail (dropped when the
// block would not fit one segment), then, when the JPEG is larger than that
// picture, the JPEG's own size.
Exiv2::Blob ExifForJpeg(const TWritten& w, std::string_view thumbnail, double dpiX, double dpiY)
{
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::littleEndian;
    if (w.exif.size() >= 8) {
        try {
            order = DecodeReadable(exif, w.exif);
        } catch (...) {
            exif.clear();
            order = Exiv2::littleEndian;
        }
        if (order == Exiv2::invalidByteOrder)
            order = Exiv2::littleEndian;
    }
    StampWrittenPicture(exif, w);
    AddTagsExifRequiresOfJpeg(exif, w, dpiX, dpiY);
    Exiv2::ExifThumb thumb(exif);
    thumb.erase();
    if (!thumbnail.empty()) {
        const bool dpi = dpiX > 0 && dpiY > 0;
        thumb.setJpegThumbnail(Bytes(thumbnail), long(thumbnail.size()), Resolution(dpi ? dpiX : 72),
                               Resolution(dpi ? dpiY : 72), 2);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    if (blob.size() + 6 > 65533) {
        // Too large for one segment: drop the thumbnail and try again.
        thumb.erase();
        blob.clear();
        Exiv2::ExifParser::encode(blob, order, exif);
    }
    return blob;
}

void ExifBlockForJpeg(TReader& r, TWriter& out)
{
    const TWritten w = ReadWritten(r);
    const std::string_view thumbnail = r.Bytes();
    const int32_t jpegWidth = r.I32(), jpegHeight = r.I32();
    const double dpiX = r.F64(), dpiY = r.F64();
    if (!r.Ok())
        return;
    Exiv2::Blob block;
    try {
        block = ExifForJpeg(w, thumbnail, dpiX, dpiY);
    } catch (...) {
        out.Bytes(std::string_view());
        return;
    }
    if (block.empty() || (jpegWidth == w.width && jpegHeight == w.height)) {
        out.Bytes(View(block));
        return;
    }
    try {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(exif, block.data(), uint32_t(block.size()));
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) == exif.end()) {
            out.Bytes(View(block));
            return;
        }
        exif["Exif.Photo.PixelXDimension"] = uint32_t(jpegWidth);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(jpegHeight);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        out.Bytes(View(blob));
    } catch (...) {
        out.Bytes(View(block));
    }
}

// The browser's camera data of the file the program handed over.
void PhotoExif(int file, TWriter& out)
{
    TFileBytes bytes;
    // Of any size: a large one is mapped, and only what the library reads of it comes from disk.
    if (!bytes.Load(file, std::numeric_limits<long long>::max()))
        throw TDamagedFile();
    TWriter fields;
    try {
        auto image = Exiv2::ImageFactory::open(bytes.Data(), long(bytes.Size()));
        ReadMetadata(*image);
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty()) {
            out.U32(metawire::parsedNothing);
            return;
        }
        fields.Bytes(Text(exif, "Exif.Image.Make"));
        fields.Bytes(Text(exif, "Exif.Image.Model"));
        fields.Bytes(Text(exif, "Exif.Photo.DateTimeOriginal"));
        fields.Bytes(Text(exif, "Exif.Image.DateTime"));
        // The description's bytes as stored: the editor tells UTF-8 from
        // the Windows-1251 text older writers left.
        if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Image.ImageDescription")) {
            std::string bytes(size_t(d->size()), '\0');
            d->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::invalidByteOrder);
            fields.Bytes(bytes);
        } else {
            fields.Bytes(std::string_view());
        }
        fields.F64(Number(exif, "Exif.Photo.ExposureTime"));
        fields.F64(Number(exif, "Exif.Photo.FNumber"));
        fields.F64(Number(exif, "Exif.Photo.FocalLength"));
        Whole(fields, exif, "Exif.Photo.ISOSpeedRatings");
        Whole(fields, exif, "Exif.Photo.ExposureProgram");
    } catch (const std::exception& e) {
        // Not a picture the library knows, or a damaged block.
        out.U32(metawire::parsedFailed);
        out.Bytes(e.what());
        return;
    }
    out.U32(metawire::parsedFields);
    out.Out() += fields.Out();
}

// A JPEG's EXIF block as stored after "Exif\0\0" in its APP1 segment;
// empty when it has none before its scan.
std::string_view JpegExifBlock(std::string_view jpeg)
{
    const auto* p = reinterpret_cast<const uint8_t*>(jpeg.data());
    if (jpeg.size() < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && p[at] == 0xFF) {
        const uint8_t marker = p[at + 1];
        const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size())
            break;
        if (marker == 0xE1 && length >= 8 && jpeg.compare(at + 4, 6, std::string_view("Exif\0\0", 6)) == 0)
            return jpeg.substr(at + 10, length - 8);
        at += 2 + length;
    }
    return {};
}

// The EXIF block of a JPEG with its description replaced (removed when the
// text is empty): 1 and the block (empty when nothing is left of it), or 0
// and the library's words. The editor puts the block into the file.
void SetDescription(TReader& r, TWriter& out)
{
    const std::string_view original = r.Bytes();
    const std::string_view text = r.Bytes();
    if (!r.Ok())
        return;
    try {
        const std::string_view block = JpegExifBlock(original);
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (block.size() >= 8) {
            order = DecodeReadable(exif, block);
            if (order == Exiv2::invalidByteOrder)
                order = Exiv2::littleEndian;
        }
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        if (it != exif.end())
            exif.erase(it);
        if (!text.empty())
            exif["Exif.Image.ImageDescription"] = std::string(text);
        Exiv2::Blob blob;
        if (!exif.empty()) {
            // Written in place of the old block where the layout allows, so
            // what the library does not know (a maker's private data) keeps
            // its offsets.
            Exiv2::ExifParser::encode(blob, Bytes(block), uint32_t(block.size()), order, exif);
            if (blob.empty() && block.size() >= 8)
                blob.assign(Bytes(block), Bytes(block) + block.size());
        }
        if (blob.size() + 6 > 65533) {
            out.U32(0);
            out.Bytes(std::string_view("the EXIF block does not fit one segment"));
            return;
        }
        out.U32(1);
        out.Bytes(View(blob));
    } catch (const std::exception& e) {
        out.U32(0);
        out.Bytes(e.what());
    }
}

}  // namespace

bool RunMetadataCommand(int channel, uint32_t kind, const std::string& payload, int file)
{
    static const bool quiet = (Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute), true);
    (void)quiet;
    TReader r(payload);
    TWriter out;
    try {
        switch (kind) {
        case metawire::cmdExifFields: ExifFields(r, out); break;
        case metawire::cmdKeptMetadata: KeptMetadata(r, out); break;
        case metawire::cmdExifForOtherFormats: ExifBlockForOtherFormats(r, out); break;
        case metawire::cmdExifForJpeg: ExifBlockForJpeg(r, out); break;
        case metawire::cmdPhotoExif: PhotoExif(file, out); break;
        case metawire::cmdSetDescription: SetDescription(r, out); break;
        default: break;
        }
    } catch (const TDamagedFile&) {
        rawwire::TFailure f;
        f.cause = rawwire::failDamaged;
        return rawwire::SendFrame(channel, rawwire::answerFailed, &f, sizeof f);
    }
    if (!r.AtEnd()) {
        // The payload was out of step with its command.
        rawwire::TFailure f;
        f.cause = rawwire::failBadCommand;
        return rawwire::SendFrame(channel, rawwire::answerFailed, &f, sizeof f);
    }
    return rawwire::SendFrame(channel, metawire::okRecord, out.Out().data(), out.Out().size());
}
