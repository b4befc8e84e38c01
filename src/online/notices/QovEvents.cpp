/*
 * Keeps a per-user list of dated notices in text files and merges in newer ones fetched over HTTP.
 * A worker writes the fetched "events.dat" and pictures into "Sessions/", then posts the outcome
 * to the interface thread, where FinishDownload merges them with the same AddFromFolder that loads
 * the user's own folder. A merged notice must pass the picture name check, Init and the list of
 * deleted ids before it enters m_list. LoadFromAppData has to come before the merge of a download,
 * because it empties the lists and reads the ids the merge checks. The worker and the list share
 * only a TDownload block; the destructor aborts the worker, waits for it and saves.
 */
#include "online/notices/QovEvents.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <limits>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "online/net/HttpClient.h"
#include "platform/fs/SafeFile.h"
#include "platform/parallel/WorkerFailure.h"
#include "platform/text/Encoding.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

const QString kEventsFile = QStringLiteral("events.dat");
const QString kInternalHistoryFile = QStringLiteral("internal_history.dat");
const QString kDeleteHistoryFile = QStringLiteral("delete_history.dat");
const QString kSessionsFolder = QStringLiteral("Sessions/");
constexpr int kDownloadTimeoutMs = 10000;
// The history files hold ids, one a line; a few hundred at most.
constexpr qint64 kMaxHistoryBytes = 1024 * 1024;

QStringList ReadTextLines(const QString& path, qint64 cap)
{
    // A failed read gives the same empty list as an empty file, so a missing history or notices
    // file simply means no entries.
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, cap))
        return {};
    return SplitTextLines(DecodeTextAuto(bytes));
}

// The program's own files: UTF-16 with a byte-order mark, CR LF.
bool WriteTextLines(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return WriteFileAtomic(path, EncodeText(text, TTextEncoding::Utf16LE));
}

QString DateText(const QDateTime& d)
{
    // The two limits are written as words so that ParseDate restores them exactly; as a plain date
    // the maximum would lose its 23:59:59.999. Any other date loses its time of day: 5 March 2024
    // 14:30 is written as "05.03.2024" and reads back as midnight.
    if (d == EventDateMax())
        return QStringLiteral("max");
    if (d == EventDateMin())
        return QStringLiteral("min");
    return d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QDateTime ParseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("-") || t.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0)
        return EventDateMax();
    if (t.compare(QLatin1String("min"), Qt::CaseInsensitive) == 0)
        return EventDateMin();
    // Three numbers are not enough: "31.02.2024" is no valid date and falls through to the current
    // time. Init compares days only, so a notice whose end date cannot be read still passes that
    // test on the day it is read.
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() == 3) {
        bool okD = false, okM = false, okY = false;
        const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM), y = parts[2].toInt(&okY);
        const QDate date(y, m, d);
        if (okD && okM && okY && y >= 1 && date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    // Text that is no date reads as now, as the old files expect.
    return QDateTime::currentDateTime();
}

// Whole numbers kept where one more or one less still fits an int.
int ClampedInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max() - 1));
}

int ParseIndex(const QString& text)
{
    // The file counts from 1 and the fields from 0: "3" gives 2, which is etSale as a type. Text
    // that is no number counts as 1 and gives 0, while "0" gives -1.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ClampedInt((ok ? v : 1) - 1);
}

bool ParseBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Any whole number but 0 is true; an empty value or another word is false.
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    return ok && v != 0;
}

QString FromFileText(QString text)
{
    return text.replace(QLatin1String("||"), QLatin1String("\n"));
}

QString ToFileText(QString text)
{
    // CR LF has to go first: replaced after the single CR, it would turn into two line breaks and
    // so into "||||". A field takes one line of the file, so no real break may remain.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1String("\n"), QLatin1String("||"));
}

// The picture is bounded by its bytes and by the size its header declares,
// both before anything is decoded. Qt's allocation limit is left alone: it
// is one setting for every reader of the process, not for this one.
QImage DecodeEventPicture(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxEventPictureBytes || !PngChunkLengthsFit(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxEventPictureSide || size.height() > kMaxEventPictureSide)
        return {};
    QImage image = reader.read();
    // Measured again, so that the limit holds for the decoded image and not just for the header. A
    // failed read has width 0 and passes through as the null image callers test for.
    if (image.width() > kMaxEventPictureSide || image.height() > kMaxEventPictureSide)
        return {};
    return image;
}

bool ContainsText(const QStringList& list, const QString& s)
{
    return list.contains(s, Qt::CaseInsensitive);
}

QThreadPool& DownloadPool()
{
    // A pool of its own, made at the first download, so that a worker waiting on the network takes
    // no thread from Qt's global pool.
    static QThreadPool pool;
    return pool;
}

// Fetches "events.dat" and its pictures into dst; true when "events.dat" came.
bool FetchEvents(THttpClient& client, const QString& base, const QString& dst, const std::atomic<bool>& abort)
{
    QDir().mkpath(dst);
    THttpRequest request;
    request.TimeoutMs = kDownloadTimeoutMs;
    request.UserAgent = EventsUserAgent();
    request.Url = QUrl(base + kEventsFile);
    request.MaxAnswerBytes = kMaxEventsFileBytes;
    const QString eventsFile = dst + kEventsFile;
    THttpResult result = client.Send(request, &abort);
    // A truncated answer counts as a failure, since the cut may fall inside a notice. Removing the
    // file also keeps the copy of an earlier fetch from staying behind as if it were this one.
    if (!result.Ok || result.Truncated || abort || !WriteFileAtomic(eventsFile, result.Body)) {
        QFile::remove(eventsFile);
        return false;
    }
    QStringList names;
    for (const QString& line : SplitTextLines(DecodeTextAuto(result.Body))) {
        // 14 is the length of "imagefilename=". The rest of the line is taken untrimmed, as
        // LoadEvent takes it, so both use the same name.
        if (line.left(14).compare(QLatin1String("imagefilename="), Qt::CaseInsensitive) != 0)
            continue;
        // Only bare picture names: the notice of any other is dropped by the merge.
        const QString name = line.mid(14);
        if (IsSafeEventImageName(name) && !names.contains(name))
            names << name;
    }
    for (const QString& name : names) {
        if (abort)
            break;
        // The request is reused: only the address and the size limit change, the timeout and user
        // agent stay.
        request.Url = QUrl(base + name);
        request.MaxAnswerBytes = kMaxEventPictureBytes;
        result = client.Send(request, &abort);
        const QString file = dst + name;
        // The picture is decoded only as a test; the bytes are stored as they came. A picture that
        // fails costs its notice just the picture, and the fetch still counts as done.
        if (!result.Ok || result.Truncated || DecodeEventPicture(result.Body).isNull() ||
            !WriteFileAtomic(file, result.Body))
            QFile::remove(file);
    }
    return true;
}

}  // namespace

// Held by a shared pointer on both sides, so it outlives whichever of the list and the worker ends
// first. `abort` is read without the lock; `done` is guarded by `mutex` and announced through
// `cv`.
struct TQovEventList::TDownload {
    std::atomic<bool> abort{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

bool IsSafeEventImageName(const QString& name)
{
    // At least one character must stand before the ending: "a.png" passes, ".png" does not, and
    // "../a.png" fails at the slash.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_.-]+\\.png$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rule.match(name).hasMatch();
}

QImage LoadEventPicture(const QString& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, kMaxEventPictureBytes))
        return {};
    return DecodeEventPicture(bytes);
}

QDateTime EventDateMin() { return QDateTime(QDate(100, 1, 1), QTime(0, 0)); }
QDateTime EventDateMax() { return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)); }

QByteArray EventsUserAgent() { return (ProductName + QLatin1Char('/') + ProgramVersion).toUtf8(); }

// ---- One notice ------------------------------------------------------------------

void TQovEvent::Clear()
{
    *this = TQovEvent();
}

bool TQovEvent::IsActive() const
{
    // CountRuns is 1 when a notice without a stored count is first loaded. A critical notice seen
    // but never clicked thus stays active at counts 1, 2 and 3 and goes quiet at the fourth load;
    // an unseen one is active whatever its count.
    return !UserIsSee ||
           (EventPriority == int(TEventPriority::epCritical) && !UserIsClicked && CountRuns < 4);
}

int TQovEvent::LoadEvent(const QStringList& lines, int start, const QString& folder)
{
    Clear();
    int end = start + 1;
    while (end < lines.size() && lines[end].trimmed().compare(QLatin1String("[event]"), Qt::CaseInsensitive) != 0)
        ++end;
    // The first of duplicate names counts.
    QHash<QString, QString> values;
    for (int i = start + 1; i < end; ++i) {
        // Only the first '=' divides name from value, so a link with '=' in its query stays whole.
        // Names are lowered here, which is why the lookups below use lower case.
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = lines[i].left(eq).trimmed().toLower();
        if (!values.contains(name))
            values.insert(name, lines[i].mid(eq + 1));
    }
    auto value = [&](const char* name, bool* found = nullptr) {
        const auto it = values.constFind(QString::fromLatin1(name));
        if (found)
            *found = it != values.constEnd();
        return it != values.constEnd() ? *it : QString();
    };
    EventID = value("id");
    EventURL = value("url");
    ImageFileName = value("imagefilename");
    bool found = false;
    QString t = value("datestart", &found);
    // A missing date keeps the limit set by Clear, but a date line with an empty value goes
    // through ParseDate and becomes the current time.
    if (found)
        DateStart = ParseDate(t);
    t = value("dateend", &found);
    if (found)
        DateEnd = ParseDate(t);
    // A missing entry reads as index 0, so a notice without a type becomes etArticle and not the
    // etTemplates of a new notice.
    EventType = ParseIndex(value("type"));
    EventPriority = ParseIndex(value("priority"));
    EventAvailable = ParseIndex(value("available"));
    Title = FromFileText(value("title"));
    Text = FromFileText(value("text"));
    IsInternalEvent = ParseBool(value("internal"));
    UserIsSee = ParseBool(value("usersee"));
    UserIsClicked = ParseBool(value("userclicked"));
    bool ok = false;
    const qint64 runs = value("countruns").trimmed().toLongLong(&ok);
    // This load is counted here: a stored 3 becomes 4, and a missing count becomes 1.
    CountRuns = ClampedInt((ok ? runs : 0) + 1);
    if (!ImageFileName.isEmpty() && NameIsSafe())
        PngImage = LoadEventPicture(folder + ImageFileName);
    return end;
}

void TQovEvent::SaveEvent(QStringList& lines, const QString& folder) const
{
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    // The three indexes get back the 1 that ParseIndex takes off. CountRuns is written as it
    // stands, because LoadEvent adds the next run.
    lines << QString() << QStringLiteral("[Event]") << QStringLiteral("ID=") + EventID
          << QStringLiteral("DateStart=") + DateText(DateStart) << QStringLiteral("DateEnd=") + DateText(DateEnd)
          << QStringLiteral("Type=") + QString::number(EventType + 1)
          << QStringLiteral("Priority=") + QString::number(EventPriority + 1)
          << QStringLiteral("Available=") + QString::number(EventAvailable + 1)
          << QStringLiteral("Title=") + ToFileText(Title) << QStringLiteral("Text=") + ToFileText(Text)
          << QStringLiteral("URL=") + EventURL << QStringLiteral("ImageFileName=") + ImageFileName
          << QStringLiteral("Internal=") + flag(IsInternalEvent) << QStringLiteral("UserSee=") + flag(UserIsSee)
          << QStringLiteral("UserClicked=") + flag(UserIsClicked)
          << QStringLiteral("CountRuns=") + QString::number(CountRuns);
    // This is how a picture fetched into "Sessions/" reaches the user's own folder: it is encoded
    // again from memory. Encoding into a buffer first means the file is touched only when the
    // whole PNG succeeded.
    if (!PngImage.isNull() && IsSafeEventImageName(ImageFileName)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (PngImage.save(&buffer, "PNG"))
            WriteFileAtomic(folder + ImageFileName, png);
    }
}

bool TQovEvent::Init(const std::vector<std::unique_ptr<TQovEvent>>& list,
                     const std::vector<std::unique_ptr<TQovEvent>>* more) const
{
    // 1 stands for "Available=2" in the file.
    if (EventID.isEmpty() || EventAvailable == 1)
        return false;
    auto holds = [this](const std::vector<std::unique_ptr<TQovEvent>>& l) {
        for (const auto& e : l)
            if (e->EventID == EventID)
                return true;
        return false;
    };
    if (holds(list) || (more && holds(*more)))
        return false;
    // Both end days count, so a notice ending today still enters. The user's own file goes through
    // this test at each load too, which is how expired notices drop out.
    const QDate today = QDate::currentDate();
    return today >= DateStart.date() && today <= DateEnd.date();
}

QString MakeUtmLink(const QString& url, const QString& medium, const QString& campaign)
{
    QString result = url;
    // The search ignores case but the cut is made in the original text. The 4 keeps ".php" and
    // drops the query: "page.php?id=5" becomes "page.php" before the tag is added.
    const int php = url.toLower().indexOf(QLatin1String(".php?"));
    if (php >= 0)
        result = url.left(php + 4);
    QString tag = QStringLiteral("?utm_source=notice&utm_medium=[TYPE]&utm_campaign=[NAME]");
    tag.replace(tag.indexOf(QLatin1String("[TYPE]")), 6, medium);
    tag.replace(tag.indexOf(QLatin1String("[NAME]")), 6, campaign);
    return result + tag;
}

// ---- The list ----------------------------------------------------------------------

TQovEventList::TQovEventList(const QString& appDataFolder, const QString& eventsFolderUrl, QObject* parent)
    : QObject(parent), AppDataFolder(appDataFolder), AppEventsFolderURL(eventsFolderUrl)
{
}

TQovEventList::~TQovEventList()
{
    // m_download stays set after a finished download, and the wait then ends at once. A worker
    // still busy after five seconds is left behind; it holds its own reference to the block and,
    // seeing `abort`, posts nothing to this list.
    if (m_download) {
        m_download->abort = true;
        std::unique_lock<std::mutex> lock(m_download->mutex);
        m_download->cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_download->done; });
    }
    SaveToAppData();
}

std::unique_ptr<TQovEventList> TQovEventList::CreateForUser()
{
    QString address;
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            address = reg.ReadString(QStringLiteral("EventsAddress")).trimmed();
    } catch (...) {
        // Without a readable setting the address stays empty, and the list then works from the
        // local files alone.
        address.clear();
    }
    // File names are appended straight to the address, so it must end in a slash.
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    auto list = std::make_unique<TQovEventList>(GetUserDataPath(QStringLiteral("Events/")), address);
    list->LoadFromAppData();
    // The outcome arrives through the event queue, so callbacks the caller sets right after this
    // returns are in place before FinishDownload runs.
    list->StartCheckEventsOnSite(MakeHttpClient(address));
    return list;
}

int TQovEventList::GetCountActive() const
{
    int n = 0;
    for (const auto& e : m_list)
        n += e->IsActive() ? 1 : 0;
    return n;
}

TQovEvent* TQovEventList::Event(int index) const
{
    return index >= 0 && index < int(m_list.size()) ? m_list[size_t(index)].get() : nullptr;
}

void TQovEventList::AddEvent(std::unique_ptr<TQovEvent> event)
{
    if (!event || event->EventID.isEmpty() || !event->NameIsSafe())
        return;
    // The older notice with this id goes first, because Init refuses an id the list already holds.
    // Change is not run here; notices added from OnInitInternalEvents are announced by the Change
    // that follows it in FinishDownload.
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if ((*it)->EventID == event->EventID) {
            m_list.erase(it);
            break;
        }
    }
    // Copied now, because the notice may be moved into the list before they are needed. The id of
    // an internal notice is recorded even when Init refuses it.
    const bool internal = event->IsInternalEvent;
    const QString id = event->EventID;
    if (event->Init(m_list))
        m_list.insert(m_list.begin(), std::move(event));
    if (internal && !FoundInternalEventInHistory(id))
        m_internalHistory << id;
}

bool TQovEventList::FoundInternalEventInHistory(const QString& id) const
{
    return ContainsText(m_internalHistory, id);
}

void TQovEventList::Change()
{
    if (OnChangeEvents)
        OnChangeEvents(this);
}

bool TQovEventList::AddFromFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QDir().mkpath(folder);
    const QStringList lines = ReadTextLines(folder + kEventsFile, kMaxEventsFileBytes);
    std::vector<std::unique_ptr<TQovEvent>> kept;
    for (int i = 0; i < lines.size();) {
        auto event = std::make_unique<TQovEvent>();
        i = event->LoadEvent(lines, i, folder);
        // A notice already in the list is refused here, so fetching it again does not reset its
        // seen and clicked flags. Passing `kept` also catches an id repeated within the same file.
        if (event->NameIsSafe() && event->Init(m_list, &kept) && !ContainsText(m_deleted, event->EventID))
            kept.push_back(std::move(event));
    }
    if (kept.empty())
        return false;
    // The new notices go in as one block in file order, so the file's first becomes the head of
    // the list.
    m_list.insert(m_list.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    Change();
    // With 4 notices in the list and 3 new ones, the last 2 of the 7 are dropped and their ids
    // remembered, so that the next merge does not bring them back.
    while (m_list.size() > size_t(kMaxEventCount)) {
        m_deleted << m_list.back()->EventID;
        m_list.pop_back();
    }
    DropDeletedOverflow();
    return true;
}

void TQovEventList::DropDeletedOverflow()
{
    // New ids are appended, so the oldest stand in front: of 503 ids the first 3 go.
    if (m_deleted.size() > kMaxDeletedIds)
        m_deleted.erase(m_deleted.begin(), m_deleted.begin() + (m_deleted.size() - kMaxDeletedIds));
}

void TQovEventList::LoadFromAppData()
{
    m_list.clear();
    m_internalHistory.clear();
    m_deleted.clear();
    if (AppDataFolder.isEmpty())
        return;
    auto ids = [](const QStringList& lines) {
        QStringList out;
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty())
                out << line.trimmed();
        return out;
    };
    m_internalHistory = ids(ReadTextLines(AppDataFolder + kInternalHistoryFile, kMaxHistoryBytes));
    // Must be read before AddFromFolder below, which checks each notice against these ids.
    m_deleted = ids(ReadTextLines(AppDataFolder + kDeleteHistoryFile, kMaxHistoryBytes));
    DropDeletedOverflow();
    AddFromFolder(AppDataFolder);
}

void TQovEventList::SaveToAppData() const
{
    if (AppDataFolder.isEmpty() || !QDir().mkpath(AppDataFolder))
        return;
    // With no notices the existing file is left as it is, not replaced by an empty one.
    if (!m_list.empty()) {
        QStringList lines;
        for (const auto& e : m_list)
            if (e->NameIsSafe())
                e->SaveEvent(lines, AppDataFolder);
        WriteTextLines(AppDataFolder + kEventsFile, lines);
    }
    WriteTextLines(AppDataFolder + kInternalHistoryFile, m_internalHistory);
    WriteTextLines(AppDataFolder + kDeleteHistoryFile, m_deleted);
}

// ---- Download -------------------------------------------------------------------------

bool TQovEventList::DownloadRunning() const
{
    if (!m_download)
        return false;
    // The worker sets `done` under this lock. It does so after posting its outcome, so a false
    // answer here does not mean the merge has already happened.
    std::lock_guard<std::mutex> lock(m_download->mutex);
    return !m_download->done;
}

void TQovEventList::StartCheckEventsOnSite(std::shared_ptr<THttpClient> client)
{
    if (DownloadRunning())
        return;
    if (AppEventsFolderURL.isEmpty() || AppDataFolder.isEmpty() || !client) {
        // Queued even though there is nothing to wait for, so the caller sees the same order as
        // with a download. With the list as context, Qt drops the call if the list is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] { FinishDownload(false); }, Qt::QueuedConnection);
        return;
    }
    auto download = std::make_shared<TDownload>();
    m_download = download;
    // The worker gets copies of the strings, so it never reads the list's members from its own
    // thread.
    const QString base = AppEventsFolderURL;
    const QString dst = AppDataFolder + kSessionsFolder;
    QPointer<TQovEventList> guard(this);
    DownloadPool().start(qv::Guarded([download, client, base, dst, guard] {
        bool fetched = false;
        try {
            fetched = FetchEvents(*client, base, dst, download->abort);
        } catch (...) {
            fetched = false;
        }
        // Posted to the application object, since the list may be destroyed while the worker runs.
        // The guard is tested on the interface thread, where the list lives, so it cannot vanish
        // between the test and the call.
        if (!download->abort) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [guard, fetched] {
                        if (guard)
                            guard->FinishDownload(fetched);
                    },
                    Qt::QueuedConnection);
        }
        std::lock_guard<std::mutex> lock(download->mutex);
        download->done = true;
        download->cv.notify_all();
    }));
}

void TQovEventList::FinishDownload(bool fetched)
{
    // A failed fetch skips only the merge. The internal notices come after it, so those added
    // through AddEvent stand in front of the fetched ones.
    if (fetched)
        AddFromFolder(AppDataFolder + kSessionsFolder);
    if (OnInitInternalEvents)
        OnInitInternalEvents(this);
    Change();
}
