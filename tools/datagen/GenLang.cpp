// Writes the program's Russian language file, Lang/Russian.ini, from the
// built-in texts: UTF-8 with a byte-order mark, CR LF line ends, the sections
// in reading order, every key with its built-in text and line breaks as "|".
#include <QDir>
#include <QString>

#include <cstdio>

#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "shell/lang/QovLocalization.h"
#include "tools/datagen/Generators.h"

namespace {

QString LanguageFileText()
{
    QString out;
    QString section;
    for (const TLangText& t : LangTexts()) {
        if (section != QLatin1String(t.section)) {
            if (!section.isEmpty())
                out += QStringLiteral("\r\n");
            section = QLatin1String(t.section);
            out += QLatin1Char('[') + section + QStringLiteral("]\r\n");
        }
        QString value = QString::fromUtf8(t.builtIn);
        value.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
        value.replace(QLatin1Char('\r'), QLatin1Char('|')).replace(QLatin1Char('\n'), QLatin1Char('|'));
        out += QString::fromUtf8(t.key) + QLatin1Char('=') + value + QStringLiteral("\r\n");
    }
    return out;
}

bool WriteLanguageFile(const QString& programDir)
{
    const QString dir = QDir(programDir).filePath(QStringLiteral("Lang"));
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "datagen: cannot create %s\n", qPrintable(dir));
        return false;
    }
    QString error;
    const QString path = QDir(dir).filePath(QStringLiteral("Russian.ini"));
    if (!WriteFileAtomic(path, EncodeText(LanguageFileText(), TTextEncoding::Utf8Bom), &error)) {
        std::fprintf(stderr, "datagen: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"language file", &WriteLanguageFile});

}  // namespace
