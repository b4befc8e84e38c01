// The editor's side of the metadata: what a file's EXIF, XMP and IPTC
// blocks say and what a written file keeps of them. The metadata library
// (Exiv2) parses and writes them in the helper process only
// (app/rawdecoder/Metadata.cpp): a block that overflows its parser or loops
// ends the helper, and costs the picture its metadata, never the program.
#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <string>

#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawProcess.h"

namespace imageio {
namespace {

using metawire::TReader;
using metawire::TWriter;

std::string_view View(const QByteArray& b) { return std::string_view(b.constData(), size_t(b.size())); }

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed(); }

QByteArray Bytes(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// What the editor says of a picture it writes: the source's block, the
// Software text and the written size.
void WriteWritten(TWriter& w, const QByteArray& exif, const TImageIOParams& params, int width, int height)
{
    w.Bytes(View(exif));
    w.Bytes(params.EXIF_Software.toStdString());
    w.I32(width);
    w.I32(height);
}

// A JPEG of the picture reduced to fit 160 x 160, for the EXIF thumbnail.
QByteArray ThumbnailJpeg(const TIEBitmap& bmp)
{
    if (bmp.Empty())
        return {};
    const double s = std::min(1.0, 160.0 / std::max(bmp.Width(), bmp.Height()));
    const int tw = std::max(1, int(bmp.Width() * s)), th = std::max(1, int(bmp.Height() * s));
    QImage img(tw, th, QImage::Format_RGB888);
    if (img.isNull())
        return {};  // no memory for it: the block goes without a thumbnail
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

}  // namespace

void ParseExif(TImageIOParams& params)
{
    params.EXIF_HasEXIFData = false;
    if (params.ExifData.size() < 8)
        return;
    TWriter request;
    request.Bytes(View(params.ExifData));
    std::string answer;
    if (!CallMetadataHelper(metawire::cmdExifFields, request.Out(), answer, QStringLiteral("an EXIF block"))) {
        // A block the helper could not read costs the camera data, never the picture.
        params.EXIF_Orientation = 0;
        return;
    }
    TReader r(answer);
    const uint32_t parsed = r.U32();
    if (parsed == metawire::parsedNothing && r.AtEnd())
        return;
    if (parsed != metawire::parsedFields) {
        params.EXIF_Orientation = 0;
        return;
    }
    const bool hasOrientation = r.I32() != 0;
    const int64_t orientation = r.I64();
    const QString software = Text(r.Bytes());
    const double x = r.F64(), y = r.F64();
    const int64_t unit = r.I64();
    TExifCameraData c;
    c.Make = Text(r.Bytes());
    c.Model = Text(r.Bytes());
    c.DateTime = Text(r.Bytes());
    const QString dateTime = Text(r.Bytes());
    c.ImageDescription = Text(r.Bytes());
    c.ExposureTime = r.F64();
    c.FNumber = r.F64();
    c.FocalLength = r.F64();
    const bool hasIso = r.I32() != 0;
    const int64_t iso = r.I64();
    if (!r.AtEnd()) {
        params.EXIF_Orientation = 0;
        return;
    }
    params.EXIF_HasEXIFData = true;
    if (hasOrientation)
        params.EXIF_Orientation = (orientation >= 1 && orientation <= 8) ? int(orientation) : 0;
    params.EXIF_Software = software;
    // A JFIF header without a unit gives only an aspect ratio; the EXIF
    // resolution (inches unless it says centimetres) is the picture's.
    if (params.DpiX <= 0 || params.DpiY <= 0) {
        // Unit 1 ("none") gives only an aspect ratio again.
        const double f = unit == 3 ? 2.54 : 1.0;
        if ((unit == 2 || unit == 3) && std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) {
            params.DpiX = x * f;
            params.DpiY = y * f;
        }
    }
    if (c.DateTime.isEmpty())
        c.DateTime = dateTime;
    if (hasIso)
        c.IsoSpeed = int(iso);
    else
        c.IsoSpeed = params.Camera.IsoSpeed;
    params.Camera = c;
}

QByteArray BuildExifForWrite(const TIEBitmap& bmp, const TImageIOParams& params, int jpegWidth, int jpegHeight)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    TWriter request;
    WriteWritten(request, params.ExifData, params, bmp.Width(), bmp.Height());
    request.Bytes(View(ThumbnailJpeg(bmp)));
    request.I32(jpegWidth > 0 ? jpegWidth : bmp.Width());
    request.I32(jpegHeight > 0 ? jpegHeight : bmp.Height());
    // The resolution the JPEG's header states, for its EXIF to say the same.
    request.F64(params.DpiX);
    request.F64(params.DpiY);
    std::string answer;
    if (!CallMetadataHelper(metawire::cmdExifForJpeg, request.Out(), answer, QStringLiteral("a written JPEG's EXIF")))
        return {};
    TReader r(answer);
    const std::string_view block = r.Bytes();
    return r.AtEnd() ? Bytes(block) : QByteArray();
}

namespace {

thread_local bool t_metadataUnwanted = false;

void ReadKeptParts(const QByteArray& data, TImageIOParams& params, uint32_t want)
{
    if (t_metadataUnwanted)
        return;
    TWriter request;
    request.U32(want);
    request.Bytes(View(data));
    std::string answer;
    // Metadata that cannot be read is left behind; the picture still opens.
    QString reason;
    if (!CallMetadataHelper(metawire::cmdKeptMetadata, request.Out(), answer, QStringLiteral("a file's metadata"), 0,
                            &reason)) {
        params.MetadataUnread = IsHelperFailure(reason);
        return;
    }
    TReader r(answer);
    for (;;) {
        const uint32_t part = r.U32();
        if (!r.Ok() || part == metawire::partEnd)
            break;
        const std::string_view bytes = r.Bytes();
        if (!r.Ok())
            break;
        switch (part) {
        case metawire::partCamera: {
            // A JPEG's EXIF block is taken by its reader; other files'
            // camera data is read here, so that saving them again keeps it.
            params.ExifData = Bytes(bytes);
            // The camera data only: the reader's orientation and
            // resolution (a TIFF's own tags) stand.
            const int orientation = params.EXIF_Orientation;
            ParseExif(params);
            params.EXIF_Orientation = orientation;
            break;
        }
        case metawire::partIcc: params.IccProfile = Bytes(bytes); break;
        case metawire::partXmp: params.XmpPacket = Bytes(bytes); break;
        case metawire::partIptc: params.IptcData = Bytes(bytes); break;
        default: break;
        }
    }
}

}  // namespace

TMetadataUnwanted::TMetadataUnwanted() : m_before(t_metadataUnwanted) { t_metadataUnwanted = true; }
TMetadataUnwanted::~TMetadataUnwanted() { t_metadataUnwanted = m_before; }

void ReadKeptMetadata(const QByteArray& data, TImageIOParams& params)
{
    uint32_t want = 0;
    if (params.ExifData.isEmpty())
        want |= metawire::kWantCamera;
    if (params.IccProfile.isEmpty())
        want |= metawire::kWantIcc;
    if (params.XmpPacket.isEmpty())
        want |= metawire::kWantXmp;
    if (params.IptcData.isEmpty())
        want |= metawire::kWantIptc;
    ReadKeptParts(data, params, want);
}

void ReadRawKeptMetadata(const QByteArray& data, TImageIOParams& params, bool keepProfile)
{
    ReadKeptParts(data, params, metawire::kWantCamera | (keepProfile ? metawire::kWantIcc : 0));
}

QByteArray ExifBlockForOtherFormats(const TIEBitmap& bmp, const TImageIOParams& params)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    TWriter request;
    WriteWritten(request, params.ExifData, params, bmp.Width(), bmp.Height());
    std::string answer;
    if (!CallMetadataHelper(metawire::cmdExifForOtherFormats, request.Out(), answer,
                            QStringLiteral("a written file's EXIF")))
        return {};
    TReader r(answer);
    const std::string_view block = r.Bytes();
    return r.AtEnd() ? Bytes(block) : QByteArray();
}

QByteArray WithKeptMetadata(TImageFileFormat format, const QByteArray& bytes, const TIEBitmap& bmp,
                            const TImageIOParams& params)
{
    return WithKeptMetadata(format, bytes, bmp.Width(), bmp.Height(), params);
}

QByteArray WithKeptMetadata(TImageFileFormat format, const QByteArray& bytes, int width, int height,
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
    if (!anything || uint64_t(bytes.size()) + (1u << 20) > metawire::kMaxPayloadBytes)
        return bytes;
    TWriter request;
    request.Reserve(size_t(bytes.size()) + size_t(params.ExifData.size() + params.IccProfile.size() +
                                                  params.XmpPacket.size() + params.IptcData.size()) + 256);
    request.U32(jpeg ? 1 : 0);
    request.U32(exifToAdd ? 1 : 0);
    request.Bytes(View(bytes));
    WriteWritten(request, params.ExifData, params, width, height);
    request.Bytes(jpeg ? View(params.IccProfile) : std::string_view());
    request.Bytes(View(params.XmpPacket));
    request.Bytes(View(params.IptcData));
    std::string answer;
    // The picture is written without the metadata rather than not at all.
    if (!CallMetadataHelper(metawire::cmdWithKeptMetadata, request.Out(), answer,
                            QStringLiteral("a written file's metadata")))
        return bytes;
    TReader r(answer);
    const bool changed = r.U32() != 0;
    const std::string_view result = r.Bytes();
    if (!r.AtEnd() || !changed || result.empty())
        return bytes;
    return Bytes(result);
}

}  // namespace imageio
