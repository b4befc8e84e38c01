#include "automation/MacroNames.h"

#include "automation/MacroTexts.h"

namespace {

// Longest file name most Linux file systems accept, in bytes of its UTF-8 form.
constexpr int kMaxFileNameBytes = 255;

bool Refuse(QString* error, const char* key)
{
    if (error)
        *error = MacroText(key);
    return false;
}

}  // namespace

bool CheckMacrosName(const QString& name, QString* error)
{
    if (name.trimmed().isEmpty())
        return Refuse(error, "MSG_NEW_MACROS_NO_NAME");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return Refuse(error, "MSG_MACROS_NAME_SEPARATOR");
    if (name.contains(QStringLiteral("..")) || name == QStringLiteral("."))
        return Refuse(error, "MSG_MACROS_NAME_DOTS");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return Refuse(error, "MSG_MACROS_NAME_CONTROL");
    }
    // A broken surrogate pair has no file-name form.
    if (!name.isValidUtf16())
        return Refuse(error, "MSG_MACROS_NAME_CONTROL");
    if ((name + QStringLiteral(".txt")).toUtf8().size() > kMaxFileNameBytes)
        return Refuse(error, "MSG_MACROS_NAME_TOO_LONG");
    return true;
}
