#include "shell/settings/FotosList.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "platform/fs/SafeFile.h"
#include "platform/text/TextCheck.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"

namespace {

constexpr int kLayoutLine = 2;
constexpr int kMonthLine = 8;
constexpr int kYearLine = 9;
constexpr int kRecentLine = 10;

// Lines as a text-file list holds them: a final line break ends the last
// line rather than starting an empty one.
QStringList SplitLines(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normalized.isEmpty())
        return {};
    if (normalized.endsWith(QLatin1Char('\n')))
        normalized.chop(1);
    return normalized.split(QLatin1Char('\n'));
}

}  // namespace

QString TFotosList::DefaultFileName()
{
    return GetUserDataPath(QStringLiteral("Fotos.lst"));
}

bool TFotosList::Load(const QString& fileName)
{
    m_lines.clear();
    m_encoding = TTextEncoding::Cp1251;
    m_damaged = false;
    if (!QFileInfo(fileName).isFile())
        return false;
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, kMaxSettingsFileBytes))
        return false;
    const QString text = DecodeTextAuto(bytes, &m_encoding);
    // A text list holds no NUL or other control character: such a file is
    // binary and damaged, and writing its decoded bytes back as lines would
    // only spread the damage.
    if (HoldsNonTextCharacters(text)) {
        m_encoding = TTextEncoding::Cp1251;
        m_damaged = true;
        return false;
    }
    m_lines = SplitLines(text);
    return true;
}

bool TFotosList::Load()
{
    const QString own = DefaultFileName();
    if (Load(own))
        return true;
    // The user's copy that does not read as a list is set aside (kept for a
    // look as "Fotos.lst.damaged"); the program's copy then serves.
    if (m_damaged && !QFileInfo(own).isSymLink()) {
        if (!SetFileAside(own))
            return false;
        qWarning("Fotos.lst is damaged and was set aside");
    }
    // A data folder that cannot be written has no copy of its own to give:
    // the program's copy serves. Anything standing under the name (a FIFO, a
    // device, a damaged file) is the user's and is not passed over.
    const QFileInfo ownInfo(own);
    if (own.isEmpty() || ownInfo.exists() || ownInfo.isSymLink() || ProgramDir.isEmpty())
        return false;
    return Load(QDir(ProgramDir).filePath(QStringLiteral("Fotos.lst")));
}

bool TFotosList::Save(const QString& fileName, QString* error) const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return WriteFileAtomic(fileName, EncodeText(text, m_encoding), error, kSettingsFileMode);
}

std::optional<int> TFotosList::CalendarMonthIndex() const
{
    if (m_lines.size() <= kMonthLine)
        return std::nullopt;
    bool ok = false;
    const int index = m_lines[kMonthLine].trimmed().toInt(&ok);
    return ok ? index : 0;
}

int TFotosList::CalendarYear() const
{
    if (m_lines.size() <= kYearLine)
        return QDate::currentDate().year();
    bool ok = false;
    const int year = m_lines[kYearLine].trimmed().toInt(&ok);
    return ok ? year : DefaultCalendarYear;
}

bool TFotosList::SaveAsToRecent() const
{
    return m_lines.size() > kRecentLine && m_lines[kRecentLine] == QLatin1String("1");
}

void TFotosList::SetFreeLayout(bool free)
{
    if (m_lines.size() > kMonthLine)
        m_lines[kLayoutLine] = free ? QStringLiteral("Free") : QStringLiteral("Fixed");
}

void TFotosList::SetCalendarMonthIndex(int index)
{
    if (m_lines.size() > kMonthLine)
        m_lines[kMonthLine] = QString::number(index);
}

void TFotosList::SetCalendarYearText(const QString& year)
{
    if (m_lines.size() > kYearLine)
        m_lines[kYearLine] = year;
}

void TFotosList::SetSaveAsToRecent(bool on)
{
    while (m_lines.size() <= kRecentLine)
        m_lines.append(QString());
    m_lines[kRecentLine] = on ? QStringLiteral("1") : QStringLiteral("0");
}
