#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/text/Encoding.h"

// The program's Fotos.lst in the per-user data folder: a list of lines
// (counted from 0) of which a few hold calendar and save settings; all other
// lines are kept exactly as they are.
//   line 2   "Free" or "Fixed": the calendar's free layout
//   line 8   the calendar month's index
//   line 9   the calendar year
//   line 10  "1" when files saved with Save As go to the recent files
class TFotosList {
public:
    // GetUserDataPath("Fotos.lst"): the factory copy is taken on first use.
    static QString DefaultFileName();

    // False when the file is missing, cannot be read, is larger than
    // kMaxSettingsFileBytes or is not text (damaged): the program cannot
    // start without it (the list is then empty).
    bool Load(const QString& fileName);
    // The user's list; the program folder's copy when the user has none and
    // none could be made (a data folder that cannot be written), or when the
    // user's was damaged (it is then set aside as "Fotos.lst.damaged").
    bool Load();

    // Writes the lines atomically (CR LF after each line).
    bool Save(const QString& fileName, QString* error = nullptr) const;
    bool Save(QString* error = nullptr) const { return Save(DefaultFileName(), error); }

    const QStringList& Lines() const { return m_lines; }
    void SetLines(const QStringList& lines) { m_lines = lines; }

    // Month index from line 8, 0 when it is not a number; nullopt when the
    // list has no line 8.
    std::optional<int> CalendarMonthIndex() const;
    // Year from line 9: DefaultCalendarYear when it is not a number, the
    // current year when the list has no line 9.
    int CalendarYear() const;
    // Line 10 is "1".
    bool SaveAsToRecent() const;

    // Written only when the list already has the line (2 and 8 need more
    // than 8 lines, 9 more than 9 lines).
    void SetFreeLayout(bool free);
    void SetCalendarMonthIndex(int index);
    void SetCalendarYearText(const QString& year);
    // Line 10; a shorter list is padded with empty lines.
    void SetSaveAsToRecent(bool on);

private:
    QStringList m_lines;
    TTextEncoding m_encoding = TTextEncoding::Cp1251;
    bool m_damaged = false;
};
