/*
 * Keeps one constant row per picture format and derives from it the format lookups, dialog
 * filters, MIME list and README tables. The signature tests come first because the rows store them
 * as function pointers; each gets only the leading bytes of a file and must cope with fewer than
 * it needs. Lookups by format go through ImageFormatRow, whose null result becomes an empty list
 * or a dropped entry, and space-separated row texts are split by Words before being joined again
 * for their use. The dialog lists are separate arrays ordered by hand, so their order is
 * independent of the row order. Returned spans and row pointers refer to static storage, so
 * callers own nothing.
 */
#include "platform/imagesuite/FormatTable.h"

#include "platform/imagesuite/MetafileIO.h"

#include <cstring>
#include <vector>

namespace {

using F = TImageFileFormat;
using S = TReaderSide;

// The length is passed in because several signatures contain NUL bytes, at which a string
// comparison would stop.
bool Starts(const QByteArray& head, const char* sig, qsizetype n)
{
    // The size is tested first, so memcmp never reads past a short or empty head; such a head
    // simply does not match.
    return head.size() >= n && std::memcmp(head.constData(), sig, size_t(n)) == 0;
}

bool IsJpeg(const QByteArray& h) { return Starts(h, "\xFF\xD8\xFF", 3); }
bool IsPng(const QByteArray& h) { return Starts(h, "\x89PNG\r\n\x1A\n", 8); }
bool IsGif(const QByteArray& h) { return Starts(h, "GIF87a", 6) || Starts(h, "GIF89a", 6); }
bool IsPsd(const QByteArray& h) { return Starts(h, "8BPS", 4); }
bool IsPdf(const QByteArray& h) { return Starts(h, "%PDF", 4); }

bool IsTiff(const QByteArray& h)
{
    // Both byte orders are accepted with magic number 42 ('*', classic TIFF) and 43 ('+',
    // BigTIFF).
    return Starts(h, "II*\0", 4) || Starts(h, "MM\0*", 4) || Starts(h, "II+\0", 4) || Starts(h, "MM\0+", 4);
}

// Camera formats with a signature of their own (asked before TIFF: some of
// them begin with a TIFF byte-order mark). The one at byte 6 stands after a
// byte-order mark and a header length, never after TIFF's magic number: a
// TIFF whose directory offset and first pixels happen to spell it is a TIFF.
bool IsCameraRaw(const QByteArray& h)
{
    // The last test needs 14 bytes, 6 skipped plus 8 compared, and checks that size before it
    // touches the bytes.
    return Starts(h, "FUJIFILMCCD-RAW", 15) || Starts(h, "FOVb", 4) || Starts(h, "\0MRM", 4) ||
           Starts(h, "IIRO", 4) || Starts(h, "IIRS", 4) || Starts(h, "MMOR", 4) || Starts(h, "IIU\0", 4) ||
           (h.size() >= 14 && !IsTiff(h) && std::memcmp(h.constData() + 6, "HEAPCCDR", 8) == 0);
}

// "BM", then the size of the header that follows the file header.
bool IsBmp(const QByteArray& h)
{
    // 18 bytes are the 14 of the file header plus the 4 of the size field read below; the indexing
    // relies on this check.
    if (!Starts(h, "BM", 2) || h.size() < 18)
        return false;
    // Going through uint8_t matters where char is signed: byte 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the other bytes when they are combined.
    const auto at = [&](int i) { return uint32_t(uint8_t(h[i])); };
    // The field is little-endian and is put together by shifts, so the host's byte order does not
    // matter: 28 00 00 00 gives 40.
    const uint32_t dib = at(14) | (at(15) << 8) | (at(16) << 16) | (at(17) << 24);
    // "BM" alone is a weak signature that ordinary text can begin with, so only these exact header
    // sizes are accepted.
    return dib == 12 || dib == 16 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

// "P1".."P6" and white space.
bool IsPnm(const QByteArray& h)
{
    // "P6" and a newline match, while "P65" does not: the third byte must be white space, which
    // keeps short text from passing as a picture.
    return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6' &&
           (h[2] == ' ' || h[2] == '\n' || h[2] == '\r' || h[2] == '\t');
}

// Wrapped to fit the row's function pointer type; either kind of metafile counts, as both share
// one row.
bool IsMetafile(const QByteArray& h) { return imageio::MetafileKindOf(h) != imageio::TMetafileKind::None; }

constexpr unsigned kAllMetadata = fmExif | fmIcc | fmXmp | fmIptc;

// clang-format off
const TImageFormatRow kFormats[] = {
    {F::Jpeg, "JPEG", "JPEG Bitmap", "jpg jpeg jpe jif", "", "", IsJpeg, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Helper, kAllMetadata, F::Jpeg, "jpeg", "image/jpeg"},
    {F::Png, "PNG", "Portable Network Graphic", "png", "", "", IsPng, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Helper, kAllMetadata, F::Png, "png", "image/png"},
    {F::Gif, "GIF", "CompuServe Bitmap", "gif", "", "", IsGif, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Editor, fmNone, F::Gif, "gif", "image/gif"},
    {F::Psd, "PSD", "Photoshop PSD", "psd", "", "", IsPsd, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Helper, kAllMetadata, F::Psd, "psd", "image/vnd.adobe.photoshop image/x-psd"},
    {F::Pdf, "PDF", "Adobe PDF", "pdf", "", "", IsPdf, F::Unknown, F::Tiff,
     false, true, S::Editor, S::Editor, fmNone, F::Pdf, "pdf", "application/pdf"},
    {F::CameraRaw, "RAW", "RAW",
     "crw cr2 nef raw pef raf x3f bay orf srf mrw dcr sc2 rw2 dng srw arw nrw", "",
     "sr2 kdc mef 3fr k25 erf cam cs1 dc2 fff mdc mos ptx pxn rdc rwl iiq", IsCameraRaw, F::Tiff, F::Unknown,
     true, false, S::Helper, S::Helper, fmExif, F::Jpeg, "jpg",
     "image/x-canon-crw image/x-canon-cr2 image/x-nikon-nef image/x-nikon-nrw image/x-panasonic-rw "
     "image/x-panasonic-raw image/x-panasonic-rw2 image/x-pentax-pef image/x-fuji-raf image/x-sigma-x3f "
     "image/x-olympus-orf image/x-sony-srf image/x-sony-arw image/x-minolta-mrw image/x-kodak-dcr "
     "image/x-adobe-dng image/x-samsung-srw"},
    {F::Tiff, "TIFF", "TIFF Bitmap", "tif tiff fax g3n g3f xif", "", "", IsTiff, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Helper, kAllMetadata, F::Tiff, "tif", "image/tiff"},
    {F::Bmp, "BMP", "Windows Bitmap", "bmp dib rle", "", "", IsBmp, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Editor, fmNone, F::Bmp, "bmp", "image/bmp image/x-bmp image/x-ms-bmp image/rle"},
    {F::Pnm, "PXM", "Portable Pixmap, GrayMap, BitMap", "pxm ppm pgm pbm pnm", "", "", IsPnm, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Editor, fmNone, F::Pnm, "pxm",
     "image/x-portable-anymap image/x-portable-pixmap image/x-portable-graymap image/x-portable-bitmap"},
    {F::Metafile, "WMF/EMF", "Windows Metafile", "emf wmf", "", "", IsMetafile, F::Unknown, F::Unknown,
     true, false, S::Helper, S::Editor, fmNone, F::Jpeg, "jpg", "image/wmf image/x-wmf image/emf image/x-emf"},
    // No signature: the name decides.
    {F::Targa, "TARGA", "Targa Bitmap", "tga targa vda icb vst pix", "icb", "", nullptr, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Editor, fmNone, F::Targa, "tga", "image/x-tga"},
    {F::Ico, "ICO", "Windows Icon", "ico", "", "cur", nullptr, F::Unknown, F::Unknown,
     true, true, S::Editor, S::Editor, fmNone, F::Ico, "ico", "image/vnd.microsoft.icon image/x-icon"},
};
// clang-format on

QStringList Words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// {"tif", "tiff"} becomes "*.tif *.tiff"; an empty list gives an empty string.
QString Patterns(const QStringList& exts)
{
    QStringList globs;
    for (const QString& e : exts)
        globs << QStringLiteral("*.") + e;
    return globs.join(QLatin1Char(' '));
}

}  // namespace

std::span<const TImageFormatRow> ImageFormatTable() { return kFormats; }

// Unknown has no row and so ends in null; callers must test the result unless they pass a format
// known to have one.
const TImageFormatRow* ImageFormatRow(TImageFileFormat format)
{
    for (const TImageFormatRow& row : kFormats)
        if (row.Format == format)
            return &row;
    return nullptr;
}

QStringList FormatExtensions(TImageFileFormat format)
{
    const TImageFormatRow* row = ImageFormatRow(format);
    return row ? Words(row->Extensions) : QStringList();
}

QStringList FormatMoreExtensions(TImageFileFormat format)
{
    const TImageFormatRow* row = ImageFormatRow(format);
    return row ? Words(row->MoreExtensions) : QStringList();
}

// These words stay in FormatExtensions too: "icb" is returned by both for Targa, so whoever wants
// only the names that open must subtract this list.
QStringList FormatRefusedExtensions(TImageFileFormat format)
{
    const TImageFormatRow* row = ImageFormatRow(format);
    return row ? Words(row->RefusedByName) : QStringList();
}

QString FormatPatterns(TFormatList formats)
{
    // Everything is collected before one join, so the separator also falls between formats: BMP
    // and GIF give "*.bmp *.dib *.rle *.gif".
    QStringList exts;
    for (TImageFileFormat f : formats)
        exts << FormatExtensions(f);
    return Patterns(exts);
}

QString FormatPatterns(TImageFileFormat format) { return Patterns(FormatExtensions(format)); }

QString FormatExtensionWords(TImageFileFormat format) { return FormatExtensions(format).join(QLatin1Char(',')); }

QString FormatExtensionWords(TFormatList formats)
{
    QStringList exts;
    for (TImageFileFormat f : formats)
        exts << FormatExtensions(f);
    return exts.join(QLatin1Char(','));
}

QStringList NamedFormatEntries(const QString& prefix, TFormatList formats)
{
    // A format without a row adds no entry, so positions match those of `formats` only when each
    // one has a row. GIF with the prefix "Save " gives "Save GIF (*.gif)".
    QStringList entries;
    for (TImageFileFormat f : formats)
        if (const TImageFormatRow* row = ImageFormatRow(f))
            entries << prefix + QString::fromLatin1(row->Name) + QStringLiteral(" (") + FormatPatterns(f) +
                           QLatin1Char(')');
    return entries;
}

QStringList TitledFormatEntries(TFormatList formats)
{
    // BMP gives "Windows Bitmap (bmp,dib,rle) (*.bmp *.dib *.rle)".
    QStringList entries;
    for (TImageFileFormat f : formats)
        if (const TImageFormatRow* row = ImageFormatRow(f))
            entries << QString::fromLatin1(row->Title) + QStringLiteral(" (") + FormatExtensionWords(f) +
                           QStringLiteral(") (") + FormatPatterns(f) + QLatin1Char(')');
    return entries;
}

TFormatList OpenDialogFormats()
{
    // Static because the returned span only points at the array. The list is not derived from the
    // Opens flags, so a new row shows up here only when it is named.
    static constexpr F list[] = {F::Tiff, F::Gif, F::Jpeg, F::Bmp, F::Png, F::Targa, F::Pnm, F::Psd, F::CameraRaw};
    return list;
}

TFormatList SaveAsFormats()
{
    // Each format named here needs a row with Saves set; PDF and ICO are offered although the open
    // list leaves them out.
    static constexpr F list[] = {F::Tiff, F::Gif, F::Jpeg, F::Pnm, F::Bmp, F::Targa, F::Png, F::Pdf, F::Psd, F::Ico};
    return list;
}

TFormatList ResultSaveFormats()
{
    static constexpr F list[] = {F::Jpeg, F::Png, F::Bmp, F::Gif, F::Tiff, F::Pdf, F::Psd};
    return list;
}

// Shares the open dialog's list, so a change there also changes what the navigator steps through.
TFormatList NavigatorFormats() { return OpenDialogFormats(); }

TFormatList FinishedPictureFormats()
{
    // Built once, on the first call, and never altered afterwards, so spans handed out earlier
    // stay valid.
    static const std::vector<F> list = [] {
        std::vector<F> formats;
        for (F f : OpenDialogFormats())
            if (f != F::CameraRaw)
                formats.push_back(f);
        return formats;
    }();
    return list;
}

QString DesktopMimeTypes()
{
    QStringList types;
    for (const TImageFormatRow& row : kFormats)
        if (row.Opens)
            types << Words(row.MimeTypes);
    // Desktop entry lists end each item with a semicolon, the last one included, hence the extra
    // one after the join.
    return types.join(QLatin1Char(';')) + QLatin1Char(';');
}

QString ReadmeFormatTable()
{
    const auto yes = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    QString text = QStringLiteral("| format | extensions | opens | saves | EXIF | colour profile | XMP | IPTC |\n"
                                  "|---|---|---|---|---|---|---|---|\n");
    for (const TImageFormatRow& row : kFormats) {
        QStringList exts = Words(row.Extensions);
        // The table shows only names that open, so Targa is listed as "tga, targa, vda, vst, pix",
        // without "icb".
        for (const QString& refused : Words(row.RefusedByName))
            exts.removeAll(refused);
        // The multi-argument arg fills all places in one pass, so a percent sign in an inserted
        // text is not taken for another place.
        text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                    .arg(QString::fromLatin1(row.Name), exts.join(QStringLiteral(", ")), yes(row.Opens),
                         yes(row.Saves), yes(row.Metadata & fmExif), yes(row.Metadata & fmIcc),
                         yes(row.Metadata & fmXmp), yes(row.Metadata & fmIptc));
    }
    return text;
}

QString ReadmeMetadataPlacesTable()
{
    // Where each block lies in a file of the format: read from, and written
    // to (one place where only one is written). A format left out keeps none.
    static const struct {
        // Must have a row in kFormats: the loop below uses the looked-up row without a null test.
        TImageFileFormat Format;
        // The four places must not be null, as `cell` reads their first character; an empty text
        // stands for no place and prints as "-".
        const char* Exif;
        const char* Icc;
        const char* Xmp;
        const char* Iptc;
    } kPlaces[] = {
        {F::Jpeg, "APP1 \"Exif\"", "APP2 \"ICC_PROFILE\"", "APP1 XMP", "APP13 Photoshop block, resource 0x0404"},
        {F::Png, "eXIf chunk or \"Raw profile type exif\" text chunk; written to the text chunk", "iCCP chunk",
         "iTXt \"XML:com.adobe.xmp\"", "\"Raw profile type iptc\" text chunk"},
        {F::Psd, "image resource 0x0422", "image resource 0x040F", "image resource 0x0424", "image resource 0x0404"},
        {F::CameraRaw, "the camera's directories (read only)", "", "", ""},
        {F::Tiff, "first directory and its EXIF directory", "tag 34675", "tag 700",
         "tag 33723, or the Photoshop block (tag 34377) resource 0x0404; written to tag 33723"},
    };
    QString text = QStringLiteral("| format | EXIF | colour profile | XMP | IPTC |\n|---|---|---|---|---|\n");
    const auto cell = [](const char* place) {
        return *place ? QString::fromLatin1(place) : QStringLiteral("-");
    };
    // The places are kept by hand beside the Metadata bits of kFormats; a format that gains or
    // loses a block there needs the same change here for the two README tables to agree.
    for (const auto& p : kPlaces)
        text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                    .arg(QString::fromLatin1(ImageFormatRow(p.Format)->Name), cell(p.Exif), cell(p.Icc), cell(p.Xmp),
                         cell(p.Iptc));
    return text;
}
