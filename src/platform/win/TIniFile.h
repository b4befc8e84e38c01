#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/text/Encoding.h"

// An INI file held in memory, with the rules the program's files rely on:
// [sections] of key=value lines, section and key names compared without
// regard to case, names and values trimmed, ';' comment lines, the first of
// duplicate keys wins, sections and keys kept in file order when written.
// The file is read once at construction (a missing or unreadable file is an
// empty document) and written only by UpdateFile().
class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return m_fileName; }
    // Replaces the document by the given file's content; false when the file
    // cannot be read or is larger than kMaxSettingsFileBytes (the document is
    // then empty).
    bool LoadFromFile(const QString& fileName);
    void LoadFromText(const QString& text);
    QString ToText() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal (or $hex / 0x hex) integer; def when absent or not a number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer: non-zero is true; def when absent or not a number.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Decimal comma or point; def when absent or not a number.
    double ReadFloat(const QString& section, const QString& key, double def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;  // key names
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // The encoding UpdateFile writes; by default the one the file was read in
    // (UTF-8 without a byte-order mark for a new file).
    TTextEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TTextEncoding e) { m_encoding = e; }

    // Writes the document to FileName() atomically (CR LF line ends); a file
    // made anew is readable by its user only.
    bool UpdateFile(QString* error = nullptr) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    // Names are found through hashes of their case-folded form kept beside
    // the ordered lists, so loading a file with many keys stays linear.
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index;  // folded key -> position in entries
    };
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    Section& AddSection(const QString& name);
    static const Entry* FindEntryIn(const Section& s, const QString& key);
    const Entry* FindEntry(const QString& section, const QString& key) const;
    void RebuildSectionIndex();

    QString m_fileName;
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex;  // folded name -> position in m_sections
    TTextEncoding m_encoding = TTextEncoding::Utf8;
};

// Parses a decimal number written with a decimal comma or point.
bool ParseDecimal(const QString& text, double& out);
// Writes a number with a decimal comma, the way the program's Russian-locale
// files hold them ("0,5"); up to 15 significant digits.
QString FormatDecimalComma(double value);
