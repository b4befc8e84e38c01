#include "document/save/SaveFormats.h"

#include <QFileInfo>
#include <QStringList>

#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/lang/QovLocalization.h"

namespace {

struct SaveFilterEntry {
    const char* name;        // shown after the word "format"
    const char* patterns;    // extensions, space separated, the first one for nothing
    const char* defaultExt;  // added to a bare name once the entry is picked
};

// clang-format off
const SaveFilterEntry kSaveFilter[sfCount] = {
    {"TIFF",  "tif tiff fax g3n g3f xif", "tif"},
    {"GIF",   "gif",                      "gif"},
    {"JPEG",  "jpg jpeg jpe jif",         "jpeg"},
    {"PXM",   "pxm ppm pgm pbm",          "pxm"},
    {"BMP",   "bmp dib rle",              "bmp"},
    {"TARGA", "tga targa vda icb vst pix", "tga"},
    {"PNG",   "png",                      "png"},
    {"PDF",   "pdf",                      "pdf"},
    {"PSD",   "psd",                      "psd"},
};
// clang-format on

QStringList Extensions(const SaveFilterEntry& e)
{
    return QString::fromLatin1(e.patterns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QString SaveDialogFilter()
{
    QStringList parts;
    for (const SaveFilterEntry& e : kSaveFilter) {
        QStringList globs;
        for (const QString& ext : Extensions(e))
            globs << QStringLiteral("*.") + ext;
        parts << CAPTION_FORMAT + QLatin1Char(' ') + QString::fromLatin1(e.name) + QStringLiteral(" (") +
                     globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

QString WritableFormatsFilter(TImageFileFormat first)
{
    struct Entry {
        TImageFileFormat format;
        const char* text;
    };
    static const Entry entries[] = {
        {TImageFileFormat::Jpeg, "JPEG (*.jpg *.jpeg *.jpe *.jif)"},
        {TImageFileFormat::Png, "PNG (*.png)"},
        {TImageFileFormat::Bmp, "BMP (*.bmp *.dib *.rle)"},
        {TImageFileFormat::Gif, "GIF (*.gif)"},
        {TImageFileFormat::Tiff, "TIFF (*.tif *.tiff *.fax *.g3n *.g3f *.xif)"},
        {TImageFileFormat::Pdf, "PDF (*.pdf)"},
        {TImageFileFormat::Psd, "PSD (*.psd)"},
    };
    QStringList parts;
    for (const Entry& e : entries) {
        if (!CanWriteFormat(e.format))
            continue;
        const QString part = CAPTION_FORMAT + QLatin1Char(' ') + QLatin1String(e.text);
        if (e.format == first)
            parts.prepend(part);
        else
            parts << part;
    }
    return parts.join(QStringLiteral(";;"));
}

int SaveFilterIndexForExt(const QString& ext)
{
    const QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1).toLower() : ext.toLower();
    if (e.isEmpty())
        return 0;
    for (int i = 0; i < sfCount; ++i)
        if (Extensions(kSaveFilter[i]).contains(e))
            return i + 1;
    return 0;
}

QString DefaultExtForSaveFilter(int filterIndex)
{
    if (filterIndex >= 1 && filterIndex <= sfCount)
        return QString::fromLatin1(kSaveFilter[filterIndex - 1].defaultExt);
    return QStringLiteral("jpeg");
}

QString CompleteSaveFileName(const QString& chosen, const QString& defaultExt)
{
    if (chosen.isEmpty())
        return chosen;
    if (CanWriteFormat(ImageFormatFromName(QFileInfo(chosen).suffix())))
        return chosen;
    const QString ext = CanWriteFormat(ImageFormatFromName(defaultExt)) ? defaultExt : QStringLiteral("jpg");
    QString name = chosen;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + QLatin1Char('.') + ext;
}

void FlattenToRgb24(const TBitmap32& src, TIEBitmap& dst)
{
    dst.RemoveAlphaChannel();
    dst.AllocateUninitialized(src.Width(), src.Height());
    const int w = src.Width();
    qv::ParallelFor(src.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = src.ScanLine(y);
            uint8_t* d = dst.ScanLine(y);
            for (int x = 0; x < w; ++x, d += 3) {
                const TColor32 c = s[x];
                d[0] = uint8_t(c >> 16);
                d[1] = uint8_t(c >> 8);
                d[2] = uint8_t(c);
            }
        }
    });
}
