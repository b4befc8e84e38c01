/*
 * Turns the os-release text and Qt's kernel facts into the four strings that describe the system.
 * GetSystemDescription reads the file, ParseOsRelease splits its bytes into pairs, and
 * DescribeSystem picks names from them and fills gaps. The last two touch no file and share no
 * state, so their results depend on their arguments alone.
 */
#include "shell/errors/SystemDescription.h"

#include <QFile>
#include <QSysInfo>

QHash<QString, QString> ParseOsRelease(const QByteArray& text)
{
    QHash<QString, QString> pairs;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // No equals sign gives -1 and an empty key gives 0; both lines are dropped.
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        const QByteArray raw = line.mid(eq + 1);
        QByteArray value;
        char quote = 0;
        bool closed = true;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            // A quote opens only as the value's first character; later ones are plain text unless
            // they match it and close the value.
            if (i == 0 && (c == '"' || c == '\'')) {
                quote = c;
                closed = false;
                continue;
            }
            if (quote && c == quote) {
                closed = true;
                break;
            }
            // Backslashes stay literal inside single quotes; elsewhere "a\"b" yields a"b.
            if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                value += raw[++i];
                continue;
            }
            value += c;
        }
        if (!closed)
            continue;
        pairs.insert(key, QString::fromUtf8(value));
    }
    return pairs;
}

TSystemDescription DescribeSystem(const QHash<QString, QString>& osRelease, const QString& fallbackName,
                                  const QString& kernelType, const QString& kernelVersion,
                                  const QString& cpuArchitecture)
{
    TSystemDescription d;
    d.Vendor = osRelease.value(QStringLiteral("NAME"));
    d.System = osRelease.value(QStringLiteral("PRETTY_NAME"));
    // Must come before Vendor takes the fallback, or fallbackName would be joined to VERSION.
    // NAME=Debian with VERSION=12 gives "Debian 12".
    if (d.System.isEmpty() && !d.Vendor.isEmpty()) {
        const QString version = osRelease.value(QStringLiteral("VERSION"));
        d.System = version.isEmpty() ? d.Vendor : d.Vendor + QLatin1Char(' ') + version;
    }
    if (d.Vendor.isEmpty())
        d.Vendor = fallbackName;
    if (d.System.isEmpty())
        d.System = fallbackName;
    d.Edition = (kernelType + QLatin1Char(' ') + kernelVersion).trimmed();
    if (!cpuArchitecture.isEmpty()) {
        // s390x is a 64-bit machine without 64 in its name.
        const bool wide = cpuArchitecture.contains(QLatin1String("64")) || cpuArchitecture == QLatin1String("s390x");
        d.Bits = (wide ? QStringLiteral("64-bit (") : QStringLiteral("32-bit (")) + cpuArchitecture
               + QLatin1Char(')');
    }
    return d;
}

TSystemDescription GetSystemDescription()
{
    QByteArray osRelease;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // At most 64 KB is read; the second path is tried only when the first does not open.
            osRelease = file.read(64 * 1024);
            break;
        }
    }
    return DescribeSystem(ParseOsRelease(osRelease), QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                          QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}
