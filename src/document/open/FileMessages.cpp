#include "document/open/FileMessages.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/fs/ReachableName.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/lang/QovLocalization.h"

#include <QDebug>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

// The common causes a system call reports, by the text it reports them with.
QString CommonCause(const QString& reason)
{
    for (const int code : {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, EISDIR, ENOTDIR, ENAMETOOLONG, EIO})
        if (reason.contains(QString::fromLocal8Bit(strerror(code)), Qt::CaseInsensitive))
            return FileSystemCause(code);
    // The safe file layer's own words.
    if (reason.contains(QLatin1String("file too large"), Qt::CaseInsensitive))
        return QStringLiteral("Файл слишком велик.");
    if (reason.contains(QLatin1String("not a regular file"), Qt::CaseInsensitive))
        return QStringLiteral("Это не обычный файл.");
    return {};
}

// A file's name in a message: where the file lies, not the run's link that
// reaches it.
QString ShownPath(const QString& path) { return QDir::toNativeSeparators(ShownFileName(path)); }

bool StartsWithLatin(const QString& text)
{
    for (const QChar ch : text)
        if (ch.isLetter())
            return ch.script() == QChar::Script_Latin;
    return false;
}

// A reason split into the program's words and the library's: "Не удалось
// создать файл: Permission denied" gives both, a bare library text only the
// second.
struct TSplitReason {
    QString own;
    QString library;
};

TSplitReason Split(const QString& reason)
{
    if (StartsWithLatin(reason))
        return {QString(), reason};
    const qsizetype colon = reason.indexOf(QStringLiteral(": "));
    if (colon > 0 && StartsWithLatin(reason.mid(colon + 2)))
        return {reason.left(colon) + QLatin1Char('.'), reason.mid(colon + 2)};
    return {reason, QString()};
}

QString Explain(const QString& reason, const QString& unknownCause)
{
    // A cause the file layer named (FileSystemFailure) stands as it was
    // named, whatever language the system's words after it are in.
    const qsizetype colon = reason.indexOf(QStringLiteral(": "));
    const QString named = colon > 0 ? reason.left(colon) + QLatin1Char('.') : reason;
    if (IsFileSystemCause(named)) {
        if (colon > 0)
            qWarning().noquote() << "File access failed:" << reason;
        return named;
    }
    // The library's or the system's own words (English) are kept for the log.
    const TSplitReason parts = Split(reason);
    if (!parts.library.isEmpty())
        qWarning().noquote() << "File access failed:" << reason;
    const QString cause = CommonCause(reason);
    if (!cause.isEmpty())
        return cause;
    return parts.own.isEmpty() ? unknownCause : parts.own;
}

}  // namespace

QString ExplainReadFailure(const QString& reason)
{
    // Whatever a decoder says in its own words means the file's content is
    // not what its name promises.
    return Explain(reason, QStringLiteral("Файл повреждён или не является изображением."));
}

QString ExplainWriteFailure(const QString& reason) { return Explain(reason, QStringLiteral("Не удалось записать файл.")); }

QString FileWriteFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("не удалось записать файл \"%1\": %2")
        .arg(ShownPath(path), ExplainWriteFailure(reason));
}

QString FileReadFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("не удалось прочитать файл \"%1\": %2")
        .arg(ShownPath(path), ExplainReadFailure(reason));
}

QString CannotOpenFileMessage(const QString& path, const QString& reason)
{
    QString text = MSG_FILE_NOT_OPEN + QLatin1Char('\n') + ShownPath(path);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + ExplainReadFailure(reason);
    return text;
}

QString CannotOpenDataFileMessage(const QString& path, const QString& reason)
{
    return MSG_FILE_NOT_OPEN + QLatin1Char('\n') + ShownPath(path) + QLatin1Char('\n') +
           Explain(reason, QStringLiteral("Файл повреждён."));
}

QString CannotWriteFileMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось записать файл\n%1\n%2")
        .arg(ShownPath(path), ExplainWriteFailure(reason));
}

namespace {
bool g_helperMissingTold = false;
}  // namespace

bool TellHelperMissingOnce(QWidget* parent)
{
    if (g_helperMissingTold || !HelperStartFailed())
        return false;
    g_helperMissingTold = true;
    MessageBox(parent, HelperMissingText(), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    return true;
}

void ForgetHelperMissingTold() { g_helperMissingTold = false; }
