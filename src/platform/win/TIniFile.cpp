#include "platform/win/TIniFile.h"

#include "platform/fs/SafeFile.h"

#include <cmath>

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

bool ParseDecimal(const QString& text, double& out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

QString FormatDecimalComma(double value)
{
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

TIniFile::TIniFile(const QString& fileName) { LoadFromFile(fileName); }

bool TIniFile::LoadFromFile(const QString& fileName)
{
    m_fileName = fileName;
    m_sections.clear();
    m_encoding = TTextEncoding::Utf8;
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes))
        return false;
    LoadFromText(DecodeTextAuto(bytes, &m_encoding));
    return true;
}

void TIniFile::LoadFromText(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            const QString name = (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed();
            current = FindSection(name);
            if (!current) {
                m_sections.push_back(Section{name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        if (!current)
            continue;  // lines before the first section belong to no section
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        bool exists = false;
        for (const Entry& e : current->entries)
            if (SameName(e.key, key)) {
                exists = true;
                break;
            }
        if (!exists)
            current->entries.push_back(Entry{key, line.mid(eq + 1).trimmed()});
    }
}

QString TIniFile::ToText() const
{
    QString out;
    bool first = true;
    for (const Section& s : m_sections) {
        if (!first)
            out += QStringLiteral("\r\n");
        first = false;
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
    }
    return out;
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& name)
{
    for (Section& s : m_sections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

const TIniFile::Entry* TIniFile::FindEntry(const QString& section, const QString& key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Entry& e : s->entries)
        if (SameName(e.key, key))
            return &e;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Entry* e = FindEntry(section, key);
    return e ? e->value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Entry* e = FindEntry(section, key);
    if (!e)
        return def;
    QString v = e->value.trimmed();
    bool ok = false;
    int result = 0;
    if (v.startsWith(QLatin1Char('$')))
        result = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        result = v.mid(2).toInt(&ok, 16);
    else
        result = v.toInt(&ok, 10);
    return ok ? result : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const Entry* e = FindEntry(section, key);
    double v = def;
    if (e && ParseDecimal(e->value, v))
        return v;
    return def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* s = FindSection(section);
    if (!s) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    // A value is one line: line breaks would split it into a bogus key.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (Entry& e : s->entries)
        if (SameName(e.key, key)) {
            e.value = v;
            return;
        }
    s->entries.push_back(Entry{key, v});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindEntry(section, key) != nullptr;
}

QStringList TIniFile::ReadSections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        out << s.name;
    return out;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            out << e.key;
    return out;
}

void TIniFile::EraseSection(const QString& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
        if (SameName(it->name, section)) {
            m_sections.erase(it);
            return;
        }
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (SameName(it->key, key)) {
            s->entries.erase(it);
            return;
        }
}

bool TIniFile::UpdateFile(QString* error) const
{
    if (m_fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    return WriteFileAtomic(m_fileName, EncodeText(ToText(), m_encoding), error);
}
