/*
 * Holds the text forms that tracking uses, as functions that keep no state. A message's values
 * arrive either as lines or as "a=1; b=2"; TrackingLogLine writes them into the log as they are,
 * while TrackingJson has TrackingPairs split them for the web. The UTF-16LE pair converts log text
 * to bytes and back, and the rest choose a log name, build the header and shorten home paths.
 */
#include "online/tracking/TrackingFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

// Moves the local time to UTC+3: 14:00 in zone 5 is shifted by -2 hours to 12:00, and in zone -4
// by +7 to 21:00.
QDateTime TrackingStamp(const QDateTime& local, int timeZone)
{
    return local.addSecs(qint64(3 - timeZone) * 3600);
}

QString TrackingLogLine(bool sent, bool web, const QDateTime& stamp, const QString& name, const QString& values,
                        bool lineBreak)
{
    // Both marks have a fixed width at the start of the line, so a failed "[-][!]" can later be
    // found and flipped to "[+]" without moving other text.
    QString line = sent ? QStringLiteral("[+]") : QStringLiteral("[-]");
    line += web ? QStringLiteral("[!] ") : QStringLiteral("[ ] ");
    line += stamp.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    line += QStringLiteral(" - ") + name;
    if (lineBreak)
        line += QStringLiteral("\r\n") + values + QStringLiteral("\r\n\r\n");
    else if (!values.isEmpty())
        line += QStringLiteral(": ") + values + QStringLiteral("\r\n");
    else
        line += QStringLiteral("\r\n");
    return line;
}

QByteArray EncodeUtf16LE(const QString& text)
{
    // May start uninitialised because the loop writes both bytes of each unit. The low byte goes
    // first whatever the machine's own order: "A" becomes 41 00.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[2 * i] = char(units[i] & 0xFF);
        out[2 * i + 1] = char(units[i] >> 8);
    }
    return out;
}

bool DecodeUtf16LE(const QByteArray& bytes, QString& text)
{
    text.clear();
    if (bytes.size() % 2 != 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype n = bytes.size() / 2;
    qsizetype start = 0;
    // A leading byte order mark is skipped: FF FE 41 00 gives n = 2, start = 1 and the text "A".
    // Empty input succeeds with empty text.
    if (n > 0 && p[0] == 0xFF && p[1] == 0xFE)
        start = 1;
    text.resize(n - start);
    QChar* out = text.data();
    for (qsizetype i = start; i < n; ++i)
        out[i - start] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return true;
}

QList<QPair<QString, QString>> TrackingPairs(const QString& values)
{
    QString text = values;
    text.replace(QStringLiteral("; "), QStringLiteral("\r\n"));
    text = text.trimmed();
    QList<QPair<QString, QString>> pairs;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // Splits at the first "=", so "Value1=a=b" gives "Value1" and "a=b". Lines without "=" or
        // with nothing before it are dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    return pairs;
}

namespace {

QByteArray JsonString(const QString& s)
{
    // A one-element array gives the escaped string between its brackets.
    const QByteArray array = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

QByteArray TrackingJson(const QString& name, const QString& values)
{
    // Put together by hand because QJsonObject would sort the names and merge equal ones.
    // "Window=Main; Duration=12" gives {"Window":"Main","Duration":"12"} under the message name;
    // no values give {}.
    QByteArray json = "{" + JsonString(name) + ":{";
    bool first = true;
    for (const auto& pair : TrackingPairs(values)) {
        if (!first)
            json += ',';
        first = false;
        json += JsonString(pair.first) + ':' + JsonString(pair.second);
    }
    json += "}}";
    return json;
}

QString ScrubHome(const QString& text)
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    // With a home of "/" each slash in the text would turn into "~", so such a text is returned
    // unchanged.
    if (home.size() <= 1 || !text.contains(home))
        return text;
    QString out = text;
    out.replace(home, QStringLiteral("~"));
    return out;
}

QString NextLogFileName(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    // Takes the lowest free number, so with Log1 and Log3 present it returns Log2.
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("Log%1.log").arg(n));
        // exists() follows links and is false for one whose target is gone; the second test keeps
        // such a name from counting as free.
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return {};
}

QString TrackingHeader(const QString& projectId, const QString& version, const QString& abVersion,
                       const QString& hardId, const QString& macId, const QString& sessionId)
{
    // An empty value still keeps its line, so the header has six lines in a fixed order, with no
    // line end after the last.
    return QStringList{QStringLiteral("ID-Project=") + projectId, QStringLiteral("ID-Version=") + version,
                       QStringLiteral("ID-AB=") + abVersion,      QStringLiteral("HardID=") + hardId,
                       QStringLiteral("MacID=") + macId,          QStringLiteral("SessionID=") + sessionId}
        .join(QStringLiteral("\r\n"));
}
