// The editor's side of the metadata: what a file's EXIF, XMP and IPTC
// blocks say and what a written file keeps of them. The metadata library
// (Exiv2) parses and builds them in the helper process only
// (app/rawdecoder/Metadata.cpp): a block that overflows its parser or loops
// ends the helper, and costs the picture its metadata, never the program.
// What the helper answers is a block, believed once the editor's strict
// reader (MetadataBlocks.h) found it whole and of the photo asked about;
// the editor puts it into the file it encoded itself.
#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>

#include <cmath>
#include <string>

#include "platform/imagesuite/MetadataBlocks.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/rawproc/WrittenXmp.h"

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

// A block the helper built for a written picture, believed only when the
// strict reader finds it whole, of the photo it was asked about, and
// stamped as asked: the Software text, orientation 1, the written size
// (where the block states one; a JPEG's block always does).
bool BlockAsAsked(std::string_view block, size_t maxBytes, const TImageIOParams& params, int64_t width,
                  int64_t height, bool sizeRequired)
{
    metablocks::TExifFacts facts;
    if (!metablocks::CheckExifBlock(block, maxBytes, &facts) || !metablocks::SamePhoto(View(params.ExifData), facts))
        return false;
    if (!params.EXIF_Software.isEmpty() && facts.Software != params.EXIF_Software.toStdString())
        return false;
    if (facts.Orientation > 1)
        return false;
    if (sizeRequired || facts.PixelX >= 0 || facts.PixelY >= 0)
        return facts.PixelX == width && facts.PixelY == height;
    return true;
}

// The metadata step of a write could not give what the photo carries: the
// helper failed, its answer was refused, or the format cannot take a block.
// Nothing is lost when the photo carried nothing of it, or when the user
// agreed to write without it; otherwise the write stops here, before a byte
// is written, and the caller asks.
QByteArray Unavailable(const TImageIOParams& params, bool carried, const char* what, const QString& why)
{
    qWarning().noquote() << "The" << what << "could not be made:" << why;
    if (!carried || params.DropUnwritableMetadata)
        return {};
    throw EMetadataStepFailed();
}

QByteArray BlockUnavailable(const TImageIOParams& params, const char* what, const QString& why)
{
    return Unavailable(params, !params.ExifData.isEmpty(), what, why);
}

// A held block (read from the photo) that goes into a written file: as it
// is when the strict reader finds it whole; a block that is not, or that
// the format cannot take, is left out only where the user agreed.
QByteArray Held(const QByteArray& block, bool (*check)(std::string_view))
{
    return block.isEmpty() || check(View(block)) ? block : QByteArray();
}

}  // namespace

}  // namespace imageio

QString MetadataStepFailureText()
{
    return QStringLiteral("Модуль чтения файлов не смог подготовить сведения о снимке (EXIF): "
                          "файл не записан, чтобы их не потерять.");
}

bool IsMetadataStepFailure(const QString& error) { return error == MetadataStepFailureText(); }

namespace imageio {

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
    QString reason;
    if (!CallMetadataHelper(metawire::cmdExifForJpeg, request.Out(), answer, QStringLiteral("a written JPEG's EXIF"),
                            0, &reason))
        return BlockUnavailable(params, "JPEG's EXIF block", reason);
    TReader r(answer);
    const std::string_view block = r.Bytes();
    const int64_t w = jpegWidth > 0 ? jpegWidth : bmp.Width(), h = jpegHeight > 0 ? jpegHeight : bmp.Height();
    if (!r.AtEnd() || !BlockAsAsked(block, metablocks::kMaxJpegExifBytes, params, w, h, true))
        return BlockUnavailable(params, "JPEG's EXIF block", QStringLiteral("the helper's answer was refused"));
    return Bytes(block);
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
    // Whatever kept the helper from answering (it is missing, ended, ran
    // past its time limit on a busy machine, or answered out of step), what
    // the file carries is unknown: a save asks before it goes without it.
    if (!CallMetadataHelper(metawire::cmdKeptMetadata, request.Out(), answer, QStringLiteral("a file's metadata"))) {
        params.MetadataUnread = true;
        return;
    }
    TReader r(answer);
    for (;;) {
        const uint32_t part = r.U32();
        if (r.Ok() && part == metawire::partEnd)
            break;
        const std::string_view bytes = r.Bytes();
        if (!r.Ok()) {
            qWarning().noquote() << "The helper's answer of a file's metadata was out of step";
            params.MetadataUnread = true;
            break;
        }
        // A part the strict reader refuses is left behind like one the
        // helper could not read: a save asks before it goes without it.
        const bool sound = part == metawire::partCamera ? metablocks::CheckExifBlock(bytes, metablocks::kMaxBlockBytes)
                           : part == metawire::partIcc  ? metablocks::CheckIccProfile(bytes)
                           : part == metawire::partXmp  ? metablocks::CheckXmpPacket(bytes)
                           : part == metawire::partIptc ? metablocks::CheckIptcRecords(bytes)
                                                        : true;
        if (!sound) {
            qWarning().noquote() << "A metadata part of kind" << part << "from the helper was refused";
            params.MetadataUnread = true;
            continue;
        }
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

void ReadKeptMetadata(const QByteArray& data, TImageIOParams& params, bool profileRead)
{
    uint32_t want = 0;
    if (params.ExifData.isEmpty())
        want |= metawire::kWantCamera;
    if (params.IccProfile.isEmpty() && !profileRead)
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
    return ExifBlockForOtherFormats(bmp.Width(), bmp.Height(), params);
}

QByteArray ExifBlockForOtherFormats(int width, int height, const TImageIOParams& params)
{
    if (params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    TWriter request;
    WriteWritten(request, params.ExifData, params, width, height);
    std::string answer;
    QString reason;
    if (!CallMetadataHelper(metawire::cmdExifForOtherFormats, request.Out(), answer,
                            QStringLiteral("a written file's EXIF"), 0, &reason))
        return BlockUnavailable(params, "written file's EXIF block", reason);
    TReader r(answer);
    const std::string_view block = r.Bytes();
    if (!r.AtEnd())
        return BlockUnavailable(params, "written file's EXIF block", QStringLiteral("the answer was out of step"));
    // Nothing left of the camera data (and no Software text asked for).
    if (block.empty() && params.ExifData.isEmpty() && params.EXIF_Software.isEmpty())
        return {};
    // Little-endian, as the helper builds it: a TIFF takes it as it is.
    metablocks::TExifFacts facts;
    if (!BlockAsAsked(block, metablocks::kMaxBlockBytes, params, width, height, false) ||
        !metablocks::CheckExifBlock(block, metablocks::kMaxBlockBytes, &facts) || !facts.LittleEndian)
        return BlockUnavailable(params, "written file's EXIF block", QStringLiteral("the helper's answer was refused"));
    return Bytes(block);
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
    // (PNG with its name); a PSD's writer stores all of it.
    const bool jpeg = format == TImageFileFormat::Jpeg;
    const bool other = format == TImageFileFormat::Tiff || format == TImageFileFormat::Png;
    if (!jpeg && !other)
        return bytes;
    const bool exifToAdd = other && (!params.ExifData.isEmpty() || !params.EXIF_Software.isEmpty());
    // The blocks the editor holds go in only when its reader finds them
    // whole (a JPEG's profile: its header states its size).
    // A profile of another colour space than the written RGB pixels is left
    // out, as no colour is converted.
    const bool iccFits = jpeg && ProfileFitsRgbPixels(params.IccProfile);
    const QByteArray icc = iccFits ? Held(params.IccProfile, metablocks::CheckIccProfile) : QByteArray();
    const QByteArray held = Held(params.XmpPacket, metablocks::CheckXmpPacket);
    // The packet's orientation and size put right as the EXIF block's are.
    const QByteArray xmp =
        held.isEmpty() ? held : QByteArray::fromStdString(writtenxmp::StampWrittenPicture(View(held), width, height));
    const QByteArray iptc = Held(params.IptcData, metablocks::CheckIptcRecords);
    const bool refused = (iccFits && icc.size() != params.IccProfile.size()) || held.size() != params.XmpPacket.size() ||
                         iptc.size() != params.IptcData.size();
    if (refused)
        Unavailable(params, true, "photo's own metadata", QStringLiteral("a block the reader refused"));
    if (!exifToAdd && icc.isEmpty() && xmp.isEmpty() && iptc.isEmpty())
        return bytes;
    const QByteArray exif = exifToAdd ? ExifBlockForOtherFormats(width, height, params) : QByteArray();
    QByteArray out;
    switch (format) {
    case TImageFileFormat::Jpeg: out = metablocks::JpegWithKeptBlocks(bytes, icc, xmp, iptc); break;
    case TImageFileFormat::Png: out = metablocks::PngWithKeptBlocks(bytes, exif, xmp, iptc); break;
    default: out = metablocks::TiffWithKeptBlocks(bytes, exif, xmp, iptc); break;
    }
    if (!out.isEmpty())
        return out;
    // The format cannot take a block (an XMP packet above a JPEG segment).
    Unavailable(params, true, "file's kept metadata", QStringLiteral("the format cannot take the blocks"));
    return bytes;
}

}  // namespace imageio
