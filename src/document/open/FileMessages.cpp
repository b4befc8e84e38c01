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

bool StartsInOwnWords(const QString& reason)
{
    for (const QChar ch : reason)
        if (ch.isLetter())
            return ch.script() == QChar::Script_Cyrillic;
    return true;
}

}  // namespace

QString ExplainReadFailure(const QString& reason)
{
    if (const QString cause = CommonCause(reason); !cause.isEmpty())
        return cause + QLatin1Char('\n') + reason;
    if (StartsInOwnWords(reason))
        return reason;
    // Whatever else a decoder says in its own words means the file's content
    // is not what its name promises.
    return QStringLiteral("Файл повреждён или не является изображением.") + QLatin1Char('\n') + reason;
}

QString ExplainWriteFailure(const QString& reason)
{
    if (const QString cause = CommonCause(reason); !cause.isEmpty())
        return cause + QLatin1Char('\n') + reason;
    return reason;
}
