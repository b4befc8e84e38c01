/*
 * Ties the save dialog's filter text, its 1-based entry numbers and file extensions together. The
 * numbering rests on the order of SaveAsFormats(): the filter is built from that list, and the
 * lookups in both directions index the same list, so entry n is element n - 1. Entry 0 means that
 * nothing is preselected. The functions keep no state between calls.
 */
#include "document/save/SaveFormats.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"

QString SaveDialogFilter()
{
    return NamedFormatEntries(CAPTION_FORMAT + QLatin1Char(' '), SaveAsFormats()).join(QStringLiteral(";;"));
}

// Keeps the order of ResultSaveFormats() except for `first`, which moves to the front. If `first`
// is not writable or not in that list, it is not added.
QString WritableFormatsFilter(TImageFileFormat first)
{
    QStringList parts;
    for (TImageFileFormat f : ResultSaveFormats()) {
        if (!CanWriteFormat(f))
            continue;
        const QString part = NamedFormatEntries(CAPTION_FORMAT + QLatin1Char(' '), TFormatList(&f, 1)).join(QString());
        if (f == first)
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
    const TFormatList formats = SaveAsFormats();
    // The first format that lists the extension wins; a match at i = 2 returns entry 3.
    for (size_t i = 0; i < formats.size(); ++i)
        if (FormatExtensions(formats[i]).contains(e))
            return int(i) + 1;
    return 0;
}

QString DefaultExtForSaveFilter(int filterIndex)
{
    const TFormatList formats = SaveAsFormats();
    // The lower bound is tested before the cast, since a negative index would turn into a huge
    // size_t.
    if (filterIndex >= 1 && size_t(filterIndex) <= formats.size())
        return QString::fromLatin1(ImageFormatRow(formats[size_t(filterIndex) - 1])->SaveAsExtension);
    return QStringLiteral("jpeg");
}

int LargestSideForSave(const QString& path)
{
    // An icon's directory stores each side in one byte (0 for 256).
    return ImageFormatFromName(path) == TImageFileFormat::Ico ? 256 : 0;
}

// Call it only when LargestSideForSave(path) is not 0, or the text would name a limit of 0 × 0.
QString ReducedSaveQuestion(const QString& path, int width, int height)
{
    const int side = LargestSideForSave(path);
    return QStringLiteral("Файл %1 вмещает изображение не больше %2 × %2 точек, а это изображение %3 × %4.\n"
                          "В файл будет записана уменьшенная копия, а фотография останется несохранённой.\n"
                          "Записать уменьшенную копию?")
        .arg(QFileInfo(path).fileName())
        .arg(side)
        .arg(width)
        .arg(height);
}

TSaveAsChoice SaveAsChoiceForFile(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const TImageFileFormat format = ImageFormatFromName(fileName);
    const TImageFormatRow* row = ImageFormatRow(format);
    if (row && row->SaveAs != format) {
        // A format that cannot be written here: the entry it is offered as,
        // and that entry's own extension for a bare name.
        const TFormatList formats = SaveAsFormats();
        const auto at = std::find(formats.begin(), formats.end(), row->SaveAs);
        return {int(at - formats.begin()) + 1, QString::fromLatin1(row->SaveAsExtension)};
    }
    // A writable format keeps its own entry and its own extension; a name
    // of no entry keeps the entry shown last.
    return {SaveFilterIndexForExt(ext), ext};
}

QString CompleteSaveFileName(const QString& chosen, const QString& defaultExt)
{
    if (chosen.isEmpty())
        return chosen;
    // Only a writable suffix counts as an extension: "photo.cr2" with the default "jpeg" becomes
    // "photo.cr2.jpeg".
    if (CanWriteFormat(ImageFormatFromName(QFileInfo(chosen).suffix())))
        return chosen;
    const QString ext = CanWriteFormat(ImageFormatFromName(defaultExt)) ? defaultExt : QStringLiteral("jpg");
    QString name = chosen;
    // Drops one trailing dot, so "photo." becomes "photo.jpeg" and not "photo..jpeg".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + QLatin1Char('.') + ext;
}
