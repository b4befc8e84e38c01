// Template files and folders: reading a template's text file, the
// per-user folders and the empty template copied into them.
#include "output/print/Templates.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/text/Encoding.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/UserDataPath.h"

// Only the first character counts if the locale gives a longer string; an empty one falls back to
// a point.
QChar SystemDecimalSeparator()
{
    const QString p = QLocale::system().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p[0];
}

// True means only that the text was read: an unknown orientation or unreadable page size is left
// in the result for the caller to check. On failure the output is untouched.
bool ReadLayoutTemplateFile(const QString& path, TLayoutTemplate& out)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, kMaxTemplateFileBytes))
        return false;
    out = ParseLayoutTemplate(DecodeTextAuto(bytes), SystemDecimalSeparator(), CAPTION_LANDSCAPE, CAPTION_PORTRAIT);
    return true;
}

QString TemplateFolder(bool landscape)
{
    return GetUserDataPath(CAPTION_COMPOSITION + (landscape ? CAPTION_H_DIR : CAPTION_V_DIR) + QLatin1Char('/'));
}

bool RefreshEmptyTemplates(const QString& programDir)
{
    const QString source = QDir(programDir).filePath(QStringLiteral("Composition/zero_composition_ru.jpg"));
    QByteArray bytes;
    // The source is read once, before either folder is written, so a missing picture changes
    // nothing.
    if (!ReadWholeFile(source, bytes, 16 * 1024 * 1024))
        return false;
    bool ok = true;
    for (bool landscape : {true, false}) {
        const QString folder = TemplateFolder(landscape);
        if (folder.isEmpty())
            return false;
        QString error;
        // The write stands before the && so that a failure in the landscape folder does not skip
        // the portrait one.
        ok = WriteFileAtomic(folder + QStringLiteral("0000000000.jpg"), bytes, &error) && ok;
    }
    return ok;
}

QStringList ListTemplatePreviews(const QString& folder)
{
    QStringList out;
    // QDir takes an empty path for the current directory, whose pictures would otherwise be
    // listed.
    if (folder.isEmpty())
        return out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (IsOpenableImageName(fi.fileName()))
            out << fi.absoluteFilePath();
    return out;
}
