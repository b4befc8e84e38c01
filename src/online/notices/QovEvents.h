#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class THttpClient;

// Notices: short messages from the maker (articles, lessons, offers, news,
// templates) and the program's own tips, listed under the notices button.
// The list lives in the per-user folder "Events/" and is refreshed once per
// run from the maker's notices folder on the web.

enum class TEventType : int { etArticle, etLesson, etSale, etNews, etTemplates, etOthers };
enum class TEventPriority : int { epNormal, epCritical };

// Caps on what a notices folder may hand us.
constexpr qint64 kMaxEventsFileBytes = 256 * 1024;
constexpr qint64 kMaxEventPictureBytes = 2 * 1024 * 1024;
constexpr int kMaxEventPictureSide = 1024;
// The list keeps this many notices; the ones pushed out never come back.
constexpr int kMaxEventCount = 5;
// The newest ids kept in "delete_history.dat".
constexpr int kMaxDeletedIds = 500;

// True for a bare picture name a notice may carry: [A-Za-z0-9_.-]+ ending in
// ".png" (no folder part, so nothing is read or written outside the folder).
bool IsSafeEventImageName(const QString& name);

// Loads a notice picture from a file: a regular file of at most
// kMaxEventPictureBytes that decodes to at most kMaxEventPictureSide on each
// side. A null image otherwise.
QImage LoadEventPicture(const QString& path);

// The earliest and latest dates a notice may carry ("min" and "max").
QDateTime EventDateMin();
QDateTime EventDateMax();

class TQovEventList;

class TQovEvent {
public:

    QString EventID;
    QDateTime DateStart = EventDateMin();
    QDateTime DateEnd = EventDateMax();
    int EventType = int(TEventType::etTemplates);  // TEventType; other values show no type picture
    int EventPriority = int(TEventPriority::epNormal);
    int EventAvailable = 0;  // the file's "Available" minus 1; 1 keeps the notice out
    QString Title;           // line breaks as '\n'
    QString Text;
    QString EventURL;
    QString ImageFileName;
    bool IsInternalEvent = false;
    bool UserIsSee = false;
    bool UserIsClicked = false;
    int CountRuns = 0;  // runs in which the notice was loaded from disk
    QImage PngImage;    // null: no picture of its own

    // Back to a new notice: no texts, valid from "min" to "max", templates,
    // normal, available, no flags, no runs, no picture.
    void Clear();
    // Not seen yet, or critical, not clicked and loaded in fewer than 4 runs.
    bool IsActive() const;

    // Reads the block after line `start` up to the next "[Event]" line (any
    // case) and returns that line's index (or the line count). Pictures are
    // read from `folder` (ending in '/'). CountRuns grows by one.
    int LoadEvent(const QStringList& lines, int start, const QString& folder);
    // Appends the block's lines; writes the picture (when any) into `folder`.
    void SaveEvent(QStringList& lines, const QString& folder) const;
    // Whether the notice may enter `list` (with `more` notices counted as in it).
    bool Init(const std::vector<std::unique_ptr<TQovEvent>>& list,
              const std::vector<std::unique_ptr<TQovEvent>>* more = nullptr) const;
    // False when the block was unusable beyond what Init checks: a picture
    // name that is not a bare PNG name.
    bool NameIsSafe() const { return ImageFileName.isEmpty() || IsSafeEventImageName(ImageFileName); }
};

// Tags a link of the program's own notices: a ".php?" query is cut, then
// "?utm_source=notice&utm_medium=<medium>&utm_campaign=<campaign>" appended.
QString MakeUtmLink(const QString& url, const QString& medium, const QString& campaign);

// The notices of the run, newest first, with the files in AppDataFolder.
// Lives on the interface thread; only the download touches the network and
// the "Sessions/" folder.
class TQovEventList : public QObject {
public:
    // `appDataFolder` ends in '/'; `eventsFolderUrl` is the maker's notices
    // folder (empty: nothing is fetched). Loads nothing yet.
    TQovEventList(const QString& appDataFolder, const QString& eventsFolderUrl, QObject* parent = nullptr);
    // Saves, after stopping a download under way.
    ~TQovEventList() override;

    // The list of the run: the folder "Events/" of the per-user data and
    // the notices address of the settings ("EventsAddress", empty by default).
    static std::unique_ptr<TQovEventList> CreateForUser();

    QString AppDataFolder;
    QString AppEventsFolderURL;
    std::function<void(TQovEventList*)> OnChangeEvents;
    std::function<void(TQovEventList*)> OnInitInternalEvents;

    int GetCount() const { return int(m_list.size()); }
    int GetCountActive() const;
    TQovEvent* Event(int index) const;  // null outside the range
    void AddEvent(std::unique_ptr<TQovEvent> event);
    bool FoundInternalEventInHistory(const QString& id) const;
    void Change();

    const QStringList& EventListDeleted() const { return m_deleted; }
    const QStringList& InternalEventsHistory() const { return m_internalHistory; }

    // Merges the "events.dat" of a folder (see the .cpp); true when any
    // notice was kept.
    bool AddFromFolder(const QString& folder);
    void LoadFromAppData();
    void SaveToAppData() const;

    // Fetches the maker's notices on a worker and merges them on this
    // thread, then runs OnInitInternalEvents and Change. Without an
    // address only those last two run (queued).
    void StartCheckEventsOnSite(std::shared_ptr<THttpClient> client);
    // True while a download runs.
    bool DownloadRunning() const;

private:
    void DropDeletedOverflow();
    void FinishDownload(bool fetched);

    std::vector<std::unique_ptr<TQovEvent>> m_list;
    QStringList m_deleted;
    QStringList m_internalHistory;
    struct TDownload;
    std::shared_ptr<TDownload> m_download;
};

// The user agent of the notices download: "Quarvelink/<version>".
QByteArray EventsUserAgent();
