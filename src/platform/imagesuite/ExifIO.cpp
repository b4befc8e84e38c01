#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>

namespace imageio {
namespace {

void QuietExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

QString TagText(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return {};
    return QString::fromStdString(it->toString()).trimmed();
}

double TagNumber(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return 0;
    const Exiv2::Rational r = it->toRational(0);
    if (r.second == 0)
        return 0;
    return double(r.first) / double(r.second);
}

// A JPEG of the picture reduced to fit 160 x 160, for the EXIF thumbnail.
QByteArray ThumbnailJpeg(const TIEBitmap& bmp)
{
    if (bmp.Empty())
        return {};
    const double s = std::min(1.0, 160.0 / std::max(bmp.Width(), bmp.Height()));
    const int tw = std::max(1, int(bmp.Width() * s)), th = std::max(1, int(bmp.Height() * s));
    QImage img(tw, th, QImage::Format_RGB888);
    for (int y = 0; y < th; ++y) {
        const uint8_t* src = bmp.ScanLine(int(qint64(y) * bmp.Height() / th));
        uint8_t* d = img.scanLine(y);
        for (int x = 0; x < tw; ++x, d += 3) {
            const uint8_t* p = src + size_t(qint64(x) * bmp.Width() / tw) * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPG", 75))
        return {};
    return out;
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

// The camera data of a file, without its thumbnail, the sub-pictures and
// the layout tags of a TIFF.
Exiv2::ExifData CameraDataOf(const Exiv2::ExifData& all)
{
    Exiv2::ExifData kept;
    for (const Exiv2::Exifdatum& d : all) {
        const std::string group = d.groupName();
        if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0 ||
            IsLayoutTag(d))
            continue;
        kept.add(d);
    }
    return kept;
}

// What every written EXIF block says of the written picture, whatever the
// format: the Software text, orientation 1 (the pixels are written upright,
// so a stored turn is spent) and the written pixel size.
void StampWrittenPicture(Exiv2::ExifData& exif, const TIEBitmap& bmp, const TImageIOParams& params)
{
    if (!params.EXIF_Software.isEmpty())
        exif["Exif.Image.Software"] = params.EXIF_Software.toStdString();
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = uint16_t(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(bmp.Width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(bmp.Height());
    }
}

// The EXIF data to store in a written TIFF, PNG or PSD: the source's camera
// data with the Software text, orientation 1 (pixels are written upright)
// and the written pixel size; no thumbnail (these formats carry none).
Exiv2::ExifData ExifForOtherFormats(const TIEBitmap& bmp, const TImageIOParams& params)
{
    Exiv2::ExifData exif;
    if (params.ExifData.size() >= 8) {
        try {
            Exiv2::ExifData read;
            Exiv2::ExifParser::decode(read, reinterpret_cast<const Exiv2::byte*>(params.ExifData.constData()),
                                      uint32_t(params.ExifData.size()));
            exif = CameraDataOf(read);
        } catch (...) {
            exif.clear();
        }
    }
    StampWrittenPicture(exif, bmp, params);
    return exif;
}

}  // namespace

void ParseExif(TImageIOParams& params)
{
    params.EXIF_HasEXIFData = false;
    if (params.ExifData.size() < 8)
        return;
    QuietExiv2();
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(params.ExifData.constData()),
                                  uint32_t(params.ExifData.size()));
        if (exif.empty())
            return;
        params.EXIF_HasEXIFData = true;
        const auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (o != exif.end() && o->count() > 0) {
            const long v = o->toLong(0);
            params.EXIF_Orientation = (v >= 1 && v <= 8) ? int(v) : 0;
        }
        params.EXIF_Software = TagText(exif, "Exif.Image.Software");
        // A JFIF header without a unit gives only an aspect ratio; the EXIF
        // resolution (inches unless it says centimetres) is the picture's.
        if (params.DpiX <= 0 || params.DpiY <= 0) {
            const double x = TagNumber(exif, "Exif.Image.XResolution");
            const double y = TagNumber(exif, "Exif.Image.YResolution");
            // Unit 1 ("none") gives only an aspect ratio again.
            const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
            const long u = unit != exif.end() && unit->count() > 0 ? unit->toLong(0) : 2;
            const double f = u == 3 ? 2.54 : 1.0;
            if ((u == 2 || u == 3) && std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) {
                params.DpiX = x * f;
                params.DpiY = y * f;
            }
        }
        TExifCameraData& c = params.Camera;
        c.Make = TagText(exif, "Exif.Image.Make");
        c.Model = TagText(exif, "Exif.Image.Model");
        c.DateTime = TagText(exif, "Exif.Photo.DateTimeOriginal");
        if (c.DateTime.isEmpty())
            c.DateTime = TagText(exif, "Exif.Image.DateTime");
        c.ImageDescription = TagText(exif, "Exif.Image.ImageDescription");
        c.ExposureTime = TagNumber(exif, "Exif.Photo.ExposureTime");
        c.FNumber = TagNumber(exif, "Exif.Photo.FNumber");
        c.FocalLength = TagNumber(exif, "Exif.Photo.FocalLength");
        const auto iso = exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"));
        if (iso != exif.end() && iso->count() > 0)
            c.IsoSpeed = int(iso->toLong(0));
    } catch (...) {
        // A damaged EXIF block costs the camera data, never the picture.
        params.EXIF_HasEXIFData = false;
        params.EXIF_Orientation = 0;
    }
}

QByteArray BuildExifForWrite(const TIEBitmap& bmp, const TImageIOParams& params)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    QuietExiv2();
    try {
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (params.ExifData.size() >= 8) {
            try {
                order = Exiv2::ExifParser::decode(
                    exif, reinterpret_cast<const Exiv2::byte*>(params.ExifData.constData()),
                    uint32_t(params.ExifData.size()));
            } catch (...) {
                exif.clear();
                order = Exiv2::littleEndian;
            }
            if (order == Exiv2::invalidByteOrder)
                order = Exiv2::littleEndian;
        }
        StampWrittenPicture(exif, bmp, params);
        Exiv2::ExifThumb thumb(exif);
        thumb.erase();
        const QByteArray t = ThumbnailJpeg(bmp);
        if (!t.isEmpty())
            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(t.constData()), long(t.size()));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exif);
        if (blob.size() + 6 > 65533) {
            // Too large for one segment: drop the thumbnail and try again.
            thumb.erase();
            blob.clear();
            Exiv2::ExifParser::encode(blob, order, exif);
        }
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return {};
    }
}

void ReadKeptMetadata(const QByteArray& data, TImageIOParams& params)
{
    QuietExiv2();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()), long(data.size()));
        if (!image.get())
            return;
        image->readMetadata();
        // A JPEG's EXIF block is taken by its reader; other files' camera
        // data is read here, so that saving them again keeps it.
        if (params.ExifData.isEmpty() && image->mimeType() != "image/jpeg" && !image->exifData().empty()) {
            const Exiv2::ExifData camera = CameraDataOf(image->exifData());
            if (!camera.empty()) {
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, camera);
                params.ExifData = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
                // The camera data only: the reader's orientation and
                // resolution (a TIFF's own tags) stand.
                const int orientation = params.EXIF_Orientation;
                ParseExif(params);
                params.EXIF_Orientation = orientation;
            }
        }
        if (params.IccProfile.isEmpty() && image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            params.IccProfile = QByteArray(reinterpret_cast<const char*>(icc->pData_), qsizetype(icc->size_));
        }
        if (params.XmpPacket.isEmpty() && !image->xmpPacket().empty())
            params.XmpPacket = QByteArray::fromStdString(image->xmpPacket());
        if (params.IptcData.isEmpty() && !image->iptcData().empty()) {
            Exiv2::DataBuf iim = Exiv2::IptcParser::encode(image->iptcData());
            params.IptcData = QByteArray(reinterpret_cast<const char*>(iim.pData_), qsizetype(iim.size_));
        }
    } catch (...) {
        // Metadata that cannot be read is left behind; the picture still opens.
    }
}

QByteArray ExifBlockForOtherFormats(const TIEBitmap& bmp, const TImageIOParams& params)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    QuietExiv2();
    try {
        const Exiv2::ExifData exif = ExifForOtherFormats(bmp, params);
        if (exif.empty())
            return {};
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return {};
    }
}

QByteArray WithKeptMetadata(TImageFileFormat format, const QByteArray& bytes, const TIEBitmap& bmp,
                            const TImageIOParams& params)
{
    // A JPEG's EXIF block is written by its encoder; TIFF and PNG get theirs
    // here. The TIFF and PNG writers store the colour profile themselves
    // (PNG with its name).
    // (A PSD's writer stores all of it in its image resources.)
    const bool jpeg = format == TImageFileFormat::Jpeg;
    const bool other = format == TImageFileFormat::Tiff || format == TImageFileFormat::Png;
    if (!jpeg && !other)
        return bytes;
    const bool exifToAdd = other && (!params.ExifData.isEmpty() || !params.EXIF_Software.isEmpty());
    const bool anything = exifToAdd || (jpeg && !params.IccProfile.isEmpty()) || !params.XmpPacket.isEmpty() ||
                          !params.IptcData.isEmpty();
    if (!anything)
        return bytes;
    QuietExiv2();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (!image.get())
            return bytes;
        image->readMetadata();
        if (jpeg && !params.IccProfile.isEmpty()) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(params.IccProfile.constData()),
                               long(params.IccProfile.size()));
            try {
                image->setIccProfile(icc, true);
            } catch (...) {
                // A profile whose header disagrees with its size is not written.
            }
        }
        if (exifToAdd) {
            // The written file's own tags (a TIFF's layout and resolution)
            // stand; the camera data is added beside them.
            Exiv2::ExifData& exif = image->exifData();
            for (const Exiv2::Exifdatum& d : ExifForOtherFormats(bmp, params)) {
                const auto at = exif.findKey(Exiv2::ExifKey(d.key()));
                if (at == exif.end())
                    exif.add(d);
                else if (d.key() == "Exif.Image.Software" || d.key() == "Exif.Image.Orientation")
                    at->setValue(&d.value());
            }
        }
        if (!params.XmpPacket.isEmpty()) {
            image->setXmpPacket(params.XmpPacket.toStdString());
            // The packet goes out as read; it is not rebuilt from parsed values.
            image->writeXmpFromPacket(true);
        }
        if (!params.IptcData.isEmpty()) {
            Exiv2::IptcData iptc;
            if (Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte*>(params.IptcData.constData()),
                                          uint32_t(params.IptcData.size())) == 0)
                image->setIptcData(iptc);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf all = io.read(long(io.size()));
        if (all.size_ <= 0)
            return bytes;
        return QByteArray(reinterpret_cast<const char*>(all.pData_), qsizetype(all.size_));
    } catch (...) {
        // The picture is written without the metadata rather than not at all.
        return bytes;
    }
}

}  // namespace imageio
