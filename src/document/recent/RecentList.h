#pragma once

#include <QDate>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One remembered picture: its full path and the day it was last opened.
struct TRecientElement {
    QString FileName;
    QDateTime FileDate;
};

// The list of recently opened pictures kept in "RecientLst.xml" (a project
// container: root "RecientLst", "FCount", then "FName<i>"/"FDate<i>" oldest
// first). No widgets: the clock and the test for a file's existence are
// given, so the list behaves the same in tests on any day.
class TRecentList {
public:
    using TClock = std::function<QDateTime()>;
    using TFileExists = std::function<bool(const QString&)>;
    static constexpr int MaxEntries = 100;

    explicit TRecentList(QString fileName, TClock clock = {}, TFileExists fileExists = {});

    const QString& FileName() const { return m_fileName; }
    QDateTime Now() const;
    QDate Today() const { return Now().date(); }

    // Sorted by FileDate, oldest first; equal dates keep their order.
    std::vector<TRecientElement> ReMass;
    int Count = 0;

    void SortRecient();
    // Reads the file. Missing files' entries are dropped. A missing file
    // gives an empty list. A damaged file is set aside (renamed with the
    // suffix ".damaged") and the list starts empty; false then, with the
    // reason in *error. Never throws.
    bool LoadXML(QString* error = nullptr);
    // Writes the list through a temporary file; false with the reason when
    // it cannot, the file on disk then stays as it was. Another copy of the
    // program may have written the file since it was read: under a lock
    // (a lock file beside the list) the file is read again and its entries
    // this list does not hold are merged in (a file listed in both keeps
    // its later date) before the write, so neither copy loses the other's
    // photos. With merge false the list is written as it stands (a list the
    // user cleared).
    bool SaveXML(QString* error = nullptr, bool merge = true);
    // Records that a file was opened or saved: a listed file moves to now,
    // a new one is appended (or replaces the oldest of a full list); then the
    // list is written and read back.
    bool AddToRecientLst(const QString& reFileName, QString* error = nullptr);
    // The same record in memory only; the caller writes the list later.
    void Remember(const QString& reFileName);
    // Empties the list, writes it and reads it back.
    bool ClearAll(QString* error = nullptr);
    // Forgets the entries in memory (the file stays).
    void Forget();

    // The newest entry first, k = 0 .. Count-1.
    const TRecientElement& Newest(int k) const { return ReMass[ReMass.size() - 1 - size_t(k)]; }

private:
    // Reads the file's entries (those whose files exist) without touching
    // this list; false with the reason when the file cannot be read.
    bool ReadEntries(std::vector<TRecientElement>& out, QString* error) const;
    void Merge(const std::vector<TRecientElement>& other);

    QString m_fileName;
    TClock m_clock;
    TFileExists m_fileExists;
};

// The window's filter settings.
struct TRecentFilter {
    int DateTab = 0;         // 0 all, 1 today, 2 yesterday, 3 week, 4 month, 5 period
    QDate PeriodFrom;        // the two date edits of the period tab
    QDate PeriodTo;
    int ExtIndex = 0;        // item of the type list; 0: every type
    QString Search;          // case-sensitive, in the name without folder and extension
    int Orientation = 0;     // 0 any, 1 horizontal, 2 vertical
};

// The ten type groups of the type list (items 1..10) and their captions.
int RecentTypeGroupCount();
QString RecentTypeCaption(int index);
// Whether extWithDot (".NEF") belongs to group index, without regard to case.
bool IsEquilExts(const QString& extWithDot, int index);
// The same day ANumberOfMonth months away; the last day of the month when
// that day does not exist there.
QDate IncMonth(int ANumberOfMonth, const QDate& value);
// The first and last moment a tab shows.
struct TDateSpan {
    QDateTime From;
    QDateTime To;
};
TDateSpan RecentDateSpan(const TRecentFilter& filter, const QDate& today);

// Whether an entry passes the filters. pictureSize gives the upright size
// of a picture (consulted only for the orientation filter, last).
using TPictureSizeFn = std::function<std::optional<QSize>(const QString&)>;
bool FilterImages(const TRecientElement& entry, const TRecentFilter& filter, const QDate& today,
                  const TPictureSizeFn& pictureSize);
