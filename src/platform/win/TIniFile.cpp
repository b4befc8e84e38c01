/*
 * Keeps an INI document in memory as ordered sections of ordered entries, and finds both through
 * hashes from case-folded names to positions in those lists. Loading and writing extend list and
 * hash together, and a removal must correct the positions behind it, or lookups would hit the
 * wrong element. The disk is written only when UpdateFile turns the lists back into text.
 * Comments, repeated keys and lines outside a section are dropped on loading, so they are gone
 * from a file written back.
 */
#include "platform/win/TIniFile.h"

#include "platform/fs/SafeFile.h"

#include <QStringTokenizer>

#include <cmath>

namespace {

QString Folded(const QString& name) { return name.toCaseFolded(); }

}  // namespace

bool ParseDecimal(const QString& text, double& out)
{
    QString t = text.trimmed();
    // "1,5" reads as 1.5, while "1,234,5" becomes "1.234.5" and is refused.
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
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as "0,3".
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

TIniFile::TIniFile(const QString& fileName) { LoadFromFile(fileName); }

bool TIniFile::LoadFromFile(const QString& fileName)
{
    // The name is kept even when the read fails, so a later UpdateFile creates the file there.
    m_fileName = fileName;
    m_sections.clear();
    m_sectionIndex.clear();
    m_encoding = TTextEncoding::Utf8;
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, kMaxSettingsFileBytes))
        return false;
    // The detected encoding is remembered for UpdateFile to write in.
    LoadFromText(DecodeTextAuto(bytes, &m_encoding));
    return true;
}

void TIniFile::LoadFromText(const QString& text)
{
    m_sections.clear();
    m_sectionIndex.clear();
    // Points into m_sections, which may move when a section is added; it is therefore taken anew
    // from AddSection each time.
    Section* current = nullptr;
    // Views into the text: only names and values that are kept are copied.
    for (QStringView line : qTokenize(text, QLatin1Char('\n'))) {
        // Trimming also removes the CR of a CR LF line end.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // A header without its closing bracket takes the rest of the line: "[Main" names the
            // section "Main".
            const QString name = (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed().toString();
            // A repeated header continues the section already there, so both parts merge under the
            // first spelling.
            current = FindSection(name);
            if (!current)
                current = &AddSection(name);
            continue;
        }
        if (!current)
            continue;  // lines before the first section belong to no section
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines starting with it. Only the first "=" divides, so
        // "a=b=c" is key "a" with value "b=c".
        if (eq <= 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        QString folded = key.toString().toCaseFolded();
        if (!current->index.contains(folded)) {
            // The size before push_back is the position the new entry will get.
            current->index.insert(std::move(folded), qsizetype(current->entries.size()));
            current->entries.push_back(Entry{key.toString(), line.mid(eq + 1).trimmed().toString()});
        }
    }
}

QString TIniFile::ToText() const
{
    QString out;
    bool first = true;
    for (const Section& s : m_sections) {
        // A blank line goes between sections, not before the first.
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
    const auto it = m_sectionIndex.constFind(Folded(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*it)];
}

// The pointer holds only until a section is added or erased.
TIniFile::Section* TIniFile::FindSection(const QString& name)
{
    const auto it = m_sectionIndex.constFind(Folded(name));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*it)];
}

// The caller must have found the name absent: a second insert would point the hash at the new
// section and hide the old one. The position is taken before the section is appended.
TIniFile::Section& TIniFile::AddSection(const QString& name)
{
    m_sectionIndex.insert(Folded(name), qsizetype(m_sections.size()));
    m_sections.push_back(Section{name, {}, {}});
    return m_sections.back();
}

void TIniFile::RebuildSectionIndex()
{
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(Folded(m_sections[i].name), qsizetype(i));
}

const TIniFile::Entry* TIniFile::FindEntryIn(const Section& s, const QString& key)
{
    const auto it = s.index.constFind(Folded(key));
    return it == s.index.cend() ? nullptr : &s.entries[size_t(*it)];
}

const TIniFile::Entry* TIniFile::FindEntry(const QString& section, const QString& key) const
{
    const Section* s = FindSection(section);
    return s ? FindEntryIn(*s, key) : nullptr;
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
    // "$1F" and "0x1F" both give 31. A number too large for int fails the conversion and yields
    // def.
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
    // The default travels as 1 or 0; a word such as "true" is not a number and gives the default
    // too.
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
    if (!s)
        s = &AddSection(section);
    // A value is one line: line breaks would split it into a bogus key.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString folded = Folded(key);
    const auto it = s->index.constFind(folded);
    // A known key keeps its place and its spelling in the file; only the value changes.
    if (it != s->index.cend()) {
        s->entries[size_t(*it)].value = v;
        return;
    }
    s->index.insert(std::move(folded), qsizetype(s->entries.size()));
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
    const auto it = m_sectionIndex.constFind(Folded(section));
    if (it == m_sectionIndex.cend())
        return;
    m_sections.erase(m_sections.begin() + *it);
    // Sections behind the erased one have moved up by one, so their stored positions are made
    // anew.
    RebuildSectionIndex();
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->index.constFind(Folded(key));
    if (it == s->index.cend())
        return;
    // Copied because erasing from the hash ends the iterator's life. Positions behind it then move
    // down: deleting 1 from 0..3 turns 2 and 3 into 1 and 2.
    const qsizetype at = *it;
    s->entries.erase(s->entries.begin() + at);
    s->index.erase(it);
    for (auto i = s->index.begin(); i != s->index.end(); ++i)
        if (*i > at)
            --*i;
}

bool TIniFile::UpdateFile(QString* error) const
{
    // A document that was never given a file name has nowhere to be written.
    if (m_fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    return WriteFileAtomic(m_fileName, EncodeText(ToText(), m_encoding), error, kSettingsFileMode);
}
