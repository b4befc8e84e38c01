#include "document/open/FileMessages.h"

#include <cerrno>
#include <cstring>

namespace {

// The common causes a system call reports, by the text it reports them with.
QString CommonCause(const QString& reason)
{
    const struct {
        int code;
        const char* text;
    } causes[] = {
        {ENOSPC, "На диске недостаточно места."},
        {EDQUOT, "На диске недостаточно места."},
        {EFBIG, "На диске недостаточно места для файла такого размера."},
        {EACCES, "Нет прав доступа к файлу или папке."},
        {EPERM, "Нет прав доступа к файлу или папке."},
        {EROFS, "Диск или папка доступны только для чтения."},
    };
    for (const auto& c : causes)
        if (reason.contains(QString::fromLocal8Bit(strerror(c.code)), Qt::CaseInsensitive))
            return QString::fromUtf8(c.text);
    return {};
}

bool StartsWithLatin(const QString& text)
{
    for (const QChar ch : text)
        if (ch.isLetter())
            return ch.script() == QChar::Script_Latin;
    return false;
}

// A reason split into the program's words and the library's: "Файл JPEG
// повреждён: Premature end of JPEG file" gives both, a bare library text
// only the second.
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
    const TSplitReason parts = Split(reason);
    QString first = CommonCause(reason);
    if (first.isEmpty())
        first = parts.own.isEmpty() ? unknownCause : parts.own;
    const QString second = parts.library.isEmpty() && first != reason ? reason : parts.library;
    if (first.isEmpty())
        return second;
    return second.isEmpty() || second == first ? first : first + QLatin1Char('\n') + second;
}

}  // namespace

QString ExplainReadFailure(const QString& reason)
{
    // Whatever a decoder says in its own words means the file's content is
    // not what its name promises.
    return Explain(reason, QStringLiteral("Файл повреждён или не является изображением."));
}

QString ExplainWriteFailure(const QString& reason) { return Explain(reason, QString()); }
