#include "document/recent/RecentList.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "platform/imagesuite/FormatTable.h"
#include "platform/fs/ReachableName.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/project/ProjectFile.h"

namespace {

const QString kRoot = QStringLiteral("RecientLst");
const QString kCount = QStringLiteral("FCount");
const QString kName = QStringLiteral("FName");
const QString kDate = QStringLiteral("FDate");
// The bytes of a name that is no valid text (hex): the name itself is kept
// as it shows, which several names may share.
const QString kBytes = QStringLiteral("FBytes");

// A damaged list goes out of the way (or, when it cannot, away) so the
// next write starts afresh.
void SetAside(const QString& fileName)
{
    if (!SetFileAside(fileName))
        QFile::remove(fileName);
}

// Why the list's file cannot be written where it lies, as the system says
// it: something else under its name, its folder gone, no rights there.
QString WhyNotWritable(const QString& fileName)
{
    const QFileInfo target(fileName);
    if (target.isDir())
        return QString::fromLocal8Bit(strerror(EISDIR));
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QString::fromLocal8Bit(strerror(ENOENT));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    return {};
}

}  // namespace

TRecentList::TRecentList(QString fileName, TClock clock, TFileExists fileExists)
    : m_fileName(std::move(fileName)), m_clock(std::move(clock)), m_fileExists(std::move(fileExists))
{
    if (!m_fileExists)
        m_fileExists = [](const QString& name) { return !name.isEmpty() && QFileInfo(name).isFile(); };
}

QDateTime TRecentList::Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

void TRecentList::SortRecient()
{
    // Stable: entries of one day keep their order.
    std::stable_sort(ReMass.begin(), ReMass.end(),
                     [](const TRecientElement& a, const TRecientElement& b) { return a.FileDate < b.FileDate; });
}

bool TRecentList::LoadXML(QString* error)
{
    const QFileInfo info(m_fileName);
    if (!info.exists()) {
        Forget();
        return true;
    }
    std::vector<TRecientElement> kept;
    if (!ReadEntries(kept, error)) {
        if (info.isFile())
            SetAside(m_fileName);
        Forget();
        return false;
    }
    ReMass = std::move(kept);
    Count = int(ReMass.size());
    SortRecient();
    return true;
}

bool TRecentList::ReadEntries(std::vector<TRecientElement>& kept, QString* error) const
{
    kept.clear();
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return true;
    TProjectFile file;
    file.SetFileName(m_fileName);
    try {
        if (!info.isFile())
            throw EProjectFileError(QStringLiteral("\"%1\" is not a file").arg(info.fileName()));
        file.OpenFile(true);
        const TElementDocXML* root = file.GetRoot();
        if (!root || root->Name() != kRoot)
            throw EProjectFileError(QStringLiteral("Invalid file header"));
    } catch (const EProjectFileError& e) {
        if (error)
            *error = e.Message();
        return false;
    }

    // A hostile count costs nothing: the walk ends after MaxEntries kept or
    // MaxEntries skipped entries.
    const qint64 stored = std::max<qint64>(0, file.ReadInteger(nullptr, kCount, 0));
    const QDateTime today(Today(), QTime(0, 0));
    int skipped = 0;
    for (qint64 k = 0; k < stored; ++k) {
        const QString n = QString::number(k);
        TRecientElement e;
        e.FileName = file.ReadString(nullptr, kName + n, QString());
        // A name that is no valid text is reached again by its bytes (the
        // run's link to it gone with the run), never by the way it shows.
        const QByteArray bytes =
            QByteArray::fromHex(file.ReadString(nullptr, kBytes + n, QString()).toLatin1());
        if (bytes.startsWith('/') && !bytes.contains('\0'))
            e.FileName = ReachableFileName(bytes);
        e.FileDate = file.ReadDateTime(nullptr, kDate + n, today);
        if (m_fileExists(e.FileName)) {
            kept.push_back(std::move(e));
            if (int(kept.size()) >= MaxEntries)
                break;
        } else if (++skipped >= MaxEntries) {
            break;
        }
    }
    file.CloseFile();
    return true;
}

void TRecentList::Merge(const std::vector<TRecientElement>& other)
{
    for (const TRecientElement& e : other) {
        const auto same = std::find_if(ReMass.begin(), ReMass.end(),
                                       [&](const TRecientElement& mine) { return mine.FileName == e.FileName; });
        if (same == ReMass.end())
            ReMass.push_back(e);
        else if (e.FileDate > same->FileDate)
            same->FileDate = e.FileDate;
    }
    SortRecient();
    // The newest stay.
    if (int(ReMass.size()) > MaxEntries)
        ReMass.erase(ReMass.begin(), ReMass.end() - MaxEntries);
    Count = int(ReMass.size());
}

bool TRecentList::SaveXML(QString* error, bool merge)
{
    // Another copy of the program writes the same file: one at a time, and
    // each first takes in what the other wrote. A lock that cannot be had
    // (held too long, or no room for the lock file) leaves the write to go
    // on alone: its own failure, if any, says why.
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(5000);
    if (merge) {
        std::vector<TRecientElement> onDisk;
        // A damaged file on disk has nothing to give: it is written over.
        if (ReadEntries(onDisk, nullptr))
            Merge(onDisk);
    }
    const auto unlock = qScopeGuard([&] {
        if (locked)
            lock.unlock();
    });
    TProjectFile file;
    file.SetFileName(m_fileName);
    try {
        try {
            file.OpenFile(false);
        } catch (const EProjectFileError& e) {
            // The check before writing names no cause: the system's is added.
            const QString why = WhyNotWritable(m_fileName);
            throw EProjectFileError(why.isEmpty() ? e.Message() : e.Message() + QLatin1Char(' ') + why);
        }
        TElementDocXML* root = file.AddElementXML(kRoot, nullptr);
        Count = int(ReMass.size());
        file.WriteInteger(root, kCount, Count);
        SortRecient();
        for (int i = 0; i < Count; ++i) {
            const QString n = QString::number(i);
            // A file reached through a link of the run is kept by where it
            // lies: as it shows, and by its bytes.
            const QByteArray native = NativeFileName(ReMass[size_t(i)].FileName);
            const QString shown = QFile::decodeName(native);
            file.WriteString(root, kName + n, shown);
            if (QFile::encodeName(shown) != native)
                file.WriteString(root, kBytes + n, QString::fromLatin1(native.toHex()));
            file.WriteDateTime(root, kDate + n, ReMass[size_t(i)].FileDate);
        }
        // The list names the user's photos: only its user may read it, as
        // the settings.
        QString reason;
        if (!WriteFileAtomic(m_fileName, BuildProjectContainer(file.SimploXML()->AsString()), &reason,
                             kSettingsFileMode))
            throw EProjectFileError(
                QStringLiteral("Cannot write file \"%1\". %2").arg(QFileInfo(m_fileName).fileName(), reason));
        file.CloseFile();
    } catch (const EProjectFileError& e) {
        if (error)
            *error = e.Message();
        return false;
    }
    return true;
}

bool TRecentList::AddToRecientLst(const QString& reFileName, QString* error)
{
    if (reFileName.isEmpty())
        return false;
    Remember(reFileName);
    if (!SaveXML(error))
        return false;
    return LoadXML(error);
}

void TRecentList::Remember(const QString& reFileName)
{
    if (reFileName.isEmpty())
        return;
    // The entries stand as the list's file gives them back, whether or not
    // it was written and read since the last record: a day without its time
    // (the stored time is not read). A time kept in memory would put a file
    // opened again before every file opened later the same day.
    for (TRecientElement& e : ReMass)
        e.FileDate = QDateTime(e.FileDate.date(), QTime(0, 0));
    const QDateTime now = Now();
    bool found = false;
    for (TRecientElement& e : ReMass) {
        if (e.FileName == reFileName) {
            e.FileDate = now;
            found = true;
        }
    }
    SortRecient();
    if (!found) {
        TRecientElement fresh{reFileName, QDateTime(now.date(), QTime(0, 0))};
        if (int(ReMass.size()) < MaxEntries)
            ReMass.push_back(std::move(fresh));
        else
            ReMass.front() = std::move(fresh);
    }
    Count = int(ReMass.size());
}

bool TRecentList::ClearAll(QString* error)
{
    Forget();
    // Cleared is cleared: nothing of the file's is merged back.
    if (!SaveXML(error, false))
        return false;
    return LoadXML(error);
}

void TRecentList::Forget()
{
    ReMass.clear();
    Count = 0;
}

// ---- filters -------------------------------------------------------------------

namespace {

// The type box: each caption in the list's own words over the names of its
// format in the format table.
struct TypeGroup {
    const char* caption;
    TImageFileFormat format;  // Unknown: every type
};

const std::vector<TypeGroup>& TypeGroups()
{
    using F = TImageFileFormat;
    static const std::vector<TypeGroup> groups = {
        {"Все графические файлы", F::Unknown},
        {"TIFF Bitmap (*.tif, *.tiff, *.fax, *.g3n, *.g3f, *.xif)", F::Tiff},
        {"CompuServe (*.gif)", F::Gif},
        {"JPEG (*.jpg, *.jpeg, *.jpe, *.jif)", F::Jpeg},
        {"Windows Bitmap (*.bmp, *.dib, *.rle)", F::Bmp},
        {"PNG (*.png)", F::Png},
        {"Targa Bitmap (*.tga, *.targa, *.vda, *.icb, *.vst, *.pix)", F::Targa},
        {"Portable Pixmap, GrayMap (*.pxm, *.ppm, *.pgm, *.pbm)", F::Pnm},
        {"Adobe PDF  (*.pdf)", F::Pdf},
        {"Photoshop PSD (*.psd)", F::Psd},
        {"Файлы RAW (*.crw, *.cr2, *.nef, *.raw, *.pef, *.raf, *.x3f, *.bay, *.orf, *.srf, *.mrw, *.dcr, *.sc2, "
         "*.rw2, *.dng, *.srw, *.arw)",
         F::CameraRaw},
    };
    return groups;
}

}  // namespace

int RecentTypeGroupCount() { return int(TypeGroups().size()); }

QString RecentTypeCaption(int index)
{
    return index >= 0 && index < RecentTypeGroupCount() ? QString::fromUtf8(TypeGroups()[size_t(index)].caption)
                                                        : QString();
}

bool IsEquilExts(const QString& extWithDot, int index)
{
    if (index <= 0 || index >= RecentTypeGroupCount())
        return false;
    if (!extWithDot.startsWith(QLatin1Char('.')))
        return false;
    return FormatExtensions(TypeGroups()[size_t(index)].format).contains(extWithDot.mid(1).toLower());
}

QDate IncMonth(int ANumberOfMonth, const QDate& value)
{
    // QDate::addMonths keeps the day where it exists and otherwise takes the
    // last day of the target month.
    return value.addMonths(ANumberOfMonth);
}

TDateSpan RecentDateSpan(const TRecentFilter& filter, const QDate& today)
{
    auto start = [](const QDate& d) { return QDateTime(d, QTime(0, 0)); };
    auto end = [](const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); };
    switch (filter.DateTab) {
    case 1:
        return {start(today), end(today)};
    case 2:
        return {start(today.addDays(-1)), end(today.addDays(-1))};
    case 3:
        return {start(today.addDays(-7)), end(today)};
    case 4:
        return {start(IncMonth(-1, today)), end(today)};
    case 5: {
        const QDate a = filter.PeriodFrom.isValid() ? filter.PeriodFrom : today;
        const QDate b = filter.PeriodTo.isValid() ? filter.PeriodTo : today;
        return {start(std::min(a, b)), end(std::max(a, b))};
    }
    default:
        return {start(QDate(100, 1, 1)), end(QDate(9999, 12, 31))};
    }
}

bool FilterImages(const TRecientElement& entry, const TRecentFilter& filter, const QDate& today,
                  const TPictureSizeFn& pictureSize)
{
    if (!IsOpenableImageName(entry.FileName))
        return false;
    const TDateSpan span = RecentDateSpan(filter, today);
    if (entry.FileDate < span.From || entry.FileDate > span.To)
        return false;
    const QFileInfo info(entry.FileName);
    if (filter.ExtIndex > 0) {
        const QString suffix = info.suffix();
        if (suffix.isEmpty() || !IsEquilExts(QLatin1Char('.') + suffix, filter.ExtIndex))
            return false;
    }
    if (!filter.Search.isEmpty() && !info.completeBaseName().contains(filter.Search, Qt::CaseSensitive))
        return false;
    if (filter.Orientation > 0) {
        const std::optional<QSize> size = pictureSize ? pictureSize(entry.FileName) : std::nullopt;
        const int w = size ? size->width() : 0;
        const int h = size ? size->height() : 0;
        if (filter.Orientation == 1 && w < h)
            return false;
        if (filter.Orientation == 2 && w >= h)
            return false;
    }
    return true;
}
