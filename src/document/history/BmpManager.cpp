#include "document/history/BmpManager.h"

#include "shell/settings/ProgramRegistry.h"

#include "document/open/FileMessages.h"
#include "document/history/InstanceList.h"
#include "document/history/SystemResources.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/gr32/PixelMemory.h"
#include "platform/parallel/WorkerFailure.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// A backup file written on a worker thread. The thread owns nothing else:
// the picture is held here until the job is taken in on the main thread.
struct TSpillJob {
    std::shared_ptr<const TBitmap32> bmp;
    QString fileName;
    std::atomic<bool> cancel{false};  // the point was dropped: stop, remove the file
    bool keep = false;                // the point came back into use: stays in memory
    // Written by the worker before it ends, read after join().
    bool ok = false;
    QString why;
    THistoryFileInfo info;
    std::atomic<bool> done{false};
    std::thread thread;
};

namespace {

// Stores alive in this process. They share the process's backup folder (a
// new store is made before the one it replaces goes), so only the first one
// clears the folder and only the last one removes it.
int g_liveStores = 0;

std::function<void(const QString&)>& SpillErrorHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}


// Texts shown to the user when the history cannot do its job.
QString MsgNoMemory()
{
    return QStringLiteral("Недостаточно памяти, чтобы сохранить шаг в истории действий. "
                          "Изменения остались на изображении, но отменить этот шаг будет нельзя.");
}
QString MsgSpillFailed(const QString& why)
{
    return QStringLiteral("Не удалось выгрузить шаг истории действий на диск (%1). "
                          "Шаг остаётся в памяти.").arg(ExplainWriteFailure(why));
}
QString MsgSpillCause(const QString& cause)
{
    return QStringLiteral("Не удалось выгрузить шаг истории действий на диск. %1 "
                          "Шаги остаются в памяти; об этом больше не будет сообщено, пока запись снова не удастся.")
        .arg(cause);
}
QString MsgReadFailed(const QString& caption, const QString& why)
{
    return QStringLiteral("Не удалось прочитать с диска шаг истории действий «%1» (%2). "
                          "Этот шаг удалён из истории.").arg(caption, ExplainReadFailure(why));
}

QString MsgDiskShort(const QString& folder)
{
    return MSG_HISTORY_DISK_SHORT + QLatin1Char('\n') + QDir::toNativeSeparators(folder);
}
QString MsgStepsDropped(const QStringList& captions)
{
    return MSG_HISTORY_STEPS_DROPPED + QLatin1Char('\n') + captions.join(QLatin1Char('\n'));
}

// Points are kept without transparency, so what the history gives back is
// exactly what a backup file holds.
std::shared_ptr<const TBitmap32> OpaqueTakeOver(TBitmap32&& src)
{
    auto dst = std::make_shared<TBitmap32>(std::move(src));
    MakeOpaque(*dst);
    dst->SetDrawMode(TDrawMode::dmOpaque);
    return dst;
}

QString CutCaption(const QString& caption)
{
    if (caption.size() <= TBmpManager::kMaxCaptionLength)
        return caption;
    int n = TBmpManager::kMaxCaptionLength;
    if (caption.at(n - 1).isHighSurrogate())
        --n;  // never split a character in two
    return caption.left(n);
}

int ReadLimit(const TRegistry& reg, const QString& name, int fallback)
{
    try {
        return reg.ValueExists(name) ? reg.ReadInteger(name) : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

QString TBmpManager::BackUpParentFolder(const QString& userDataDir)
{
    return userDataDir + QStringLiteral("/Temp/BackUpFiles");
}

namespace {

QString ResolveUserDataDir(QString dir)
{
    if (dir.isEmpty())
        dir = UserDataDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Qov Software/Quarvelink");
    return dir;
}

}  // namespace

int TBmpManager::CleanupDeadInstances(const QString& userDataDir)
{
    return CleanupDeadInstanceScratch(ResolveUserDataDir(userDataDir));
}

TBmpManager::TBmpManager(const QString& userDataDir)
    : m_userDataDir(ResolveUserDataDir(userDataDir)), m_alive(std::make_shared<TBmpManager*>(this))
{
    const QString parent = BackUpParentFolder(m_userDataDir);
    m_backUpFolder = parent + QLatin1Char('/') + QString::number(CurrentInstanceId()) + QLatin1Char('/');
    // Start from an empty folder: whatever is there is left from an earlier run.
    if (g_liveStores++ == 0)
        QDir(m_backUpFolder).removeRecursively();
    QDir().mkpath(m_backUpFolder);

    CleanupDeadInstanceScratch(m_userDataDir);
    LoadFromRegistry();
}

TBmpManager::~TBmpManager()
{
    SaveToRegistry();
    for (TBMP_item& item : m_items) {
        ForgetSpill(item);
        DeleteBackupFile(item);
    }
    FinishSpill(true);  // the called-off write removes its file
    m_items.clear();
    m_stack.clear();
    JoinRelease();
    JoinPrepare();
    if (--g_liveStores == 0)
        QDir(m_backUpFolder).removeRecursively();
    CleanupDeadInstanceScratch(m_userDataDir);
}

void TBmpManager::SetError(const QString& text)
{
    m_lastError = text;
}

void TBmpManager::AddError(const QString& text)
{
    m_lastError = m_lastError.isEmpty() ? text : m_lastError + QStringLiteral("\n\n") + text;
}

void TBmpManager::TellDiskShort()
{
    if (m_diskShortTold)
        return;
    m_diskShortTold = true;
    AddError(MsgDiskShort(m_backUpFolder));
}

void TBmpManager::SpillFailed(const QString& message)
{
    if (m_spillFailureTold)
        return;
    // The picture just opened alone is no step yet: the window says nothing
    // then, so the failure counts as told only from the first step on.
    if (Count() > 1)
        m_spillFailureTold = true;
    SetError(message);
}

void TBmpManager::HoldFirstPoint()
{
    m_firstHeld = m_items.empty() ? nullptr : m_items.front().bmp;
}

bool TBmpManager::Add(const TBitmap32& bmp, const QString& caption)
{
    m_lastError.clear();
    if (IsOpaque(bmp)) {
        // An opaque picture is stored as it is: the point and the caller
        // share its memory until one of them changes.
        std::shared_ptr<TBitmap32> shared;
        try {
            shared = std::make_shared<TBitmap32>(bmp);
        } catch (const std::bad_alloc&) {
            SetError(MsgNoMemory());
            return false;
        }
        shared->SetDrawMode(TDrawMode::dmOpaque);
        return AddPoint(std::move(shared), caption);
    }
    std::shared_ptr<TBitmap32> copy;
    try {
        copy = std::make_shared<TBitmap32>();
        copy->SetSizeUninitialized(bmp.Width(), bmp.Height());
    } catch (const std::bad_alloc&) {
        SetError(MsgNoMemory());
        return false;
    }
    CopyOpaque(bmp, *copy);
    copy->SetDrawMode(TDrawMode::dmOpaque);
    return AddPoint(std::move(copy), caption);
}

bool TBmpManager::Add(TBitmap32&& bmp, const QString& caption)
{
    m_lastError.clear();
    std::shared_ptr<const TBitmap32> own;
    try {
        own = OpaqueTakeOver(std::move(bmp));
    } catch (const std::bad_alloc&) {
        SetError(MsgNoMemory());
        return false;
    }
    return AddPoint(std::move(own), caption);
}

bool TBmpManager::AddPoint(std::shared_ptr<const TBitmap32> bmp, const QString& caption)
{
    try {
        // Everything that may fail happens before the store is touched.
        const size_t newCount = size_t(m_curr + 2);
        m_items.reserve(newCount);
        m_stack.reserve(newCount);
        TBMP_item item;
        item.bmp = std::move(bmp);
        item.str = CutCaption(caption);
        item.loaded = true;

        ClearRight();
        m_items.push_back(std::move(item));
        m_curr = Count() - 1;
        m_stack.push_back(m_curr);
    } catch (const std::bad_alloc&) {
        SetError(MsgNoMemory());
        return false;
    }
    OptimizeMemory(true);
    OptimizeSizeOnDisk();
    return true;
}

bool TBmpManager::SetCurrent(int n)
{
    m_lastError.clear();
    if (n < 0 || n >= Count())
        return false;
    TBMP_item& item = m_items[size_t(n)];
    if (item.loaded) {
        // A point whose file is still being written is used from memory and
        // stays there; its file, once complete, serves a later move to disk.
        if (item.spill)
            item.spill->keep = true;
        m_curr = n;
        return true;
    }
    if (n == 0 && m_firstHeld) {
        // The picture as opened is still held: its file is not needed.
        item.bmp = m_firstHeld;
        item.loaded = true;
        m_curr = n;
        return true;
    }
    QString why;
    if (!item.fileName.isEmpty()) {
        std::shared_ptr<TBitmap32> picture;
        try {
            // Memory of the picture size let go lately comes back here
            // without being faulted in again (the bitmaps keep one such).
            picture = std::make_shared<TBitmap32>();
            picture->SetSizeUninitialized(item.fileInfo.width, item.fileInfo.height);
        } catch (const std::bad_alloc&) {
            SetError(MsgNoMemory());
            return false;
        }
        if (ReadHistoryFile(item.fileName, item.fileInfo, *picture, &why)) {
            item.bmp = std::move(picture);
            item.loaded = true;
            m_curr = n;
            return true;
        }
    } else {
        why = QStringLiteral("файл не найден");
    }
    const QString caption = item.str;
    DropPoint(n);
    SetError(MsgReadFailed(caption, why));
    return false;
}

std::shared_ptr<const TBitmap32> TBmpManager::GetBitmap(int n)
{
    if (!SetCurrent(n))
        return nullptr;
    return m_items[size_t(n)].bmp;
}

bool TBmpManager::GetCaptions(int n, QString& s1, QString& s2)
{
    if (n < 0 || n >= Count())
        return false;
    s1 = n == 0 ? QString() : m_items[size_t(n)].str;
    s2 = n + 1 >= Count() ? QString() : m_items[size_t(n + 1)].str;
    m_curr = n;
    return true;
}

QString TBmpManager::GetCaption(int n) const
{
    return n >= 0 && n < Count() ? m_items[size_t(n)].str : QString();
}

QStringList TBmpManager::GetStrings() const
{
    QStringList list;
    list.reserve(Count());
    for (const TBMP_item& item : m_items)
        list << item.str;
    return list;
}

QString TBmpManager::GetSavedFileName(int n) const
{
    return n >= 0 && n < Count() ? m_items[size_t(n)].fileName : QString();
}

void TBmpManager::Release(TBMP_item& item)
{
    // Memory nobody else holds goes back to the bitmaps' own keeping, which
    // hands it to the next picture of the same size. When they keep one
    // already, the older is unmapped, which costs as much as a copy: that
    // happens on a thread of its own (one at a time), not in an undo.
    if (item.bmp && item.bmp.use_count() == 1 && !item.bmp->IsShared()) {
        m_letGo = true;
        JoinRelease();
        try {
            m_release = std::thread(qv::Guarded([bmp = std::move(item.bmp)]() mutable { bmp.reset(); }));
        } catch (const std::exception&) {
            // no thread: the memory goes here (the lambda took it, and is gone)
        }
    }
    item.bmp.reset();
    item.loaded = false;
}

void TBmpManager::JoinRelease()
{
    if (m_release.joinable())
        m_release.join();
}

void TBmpManager::JoinPrepare()
{
    if (m_prepare.joinable())
        m_prepare.join();
}

void TBmpManager::PrepareEditMemory()
{
    const bool letGo = std::exchange(m_letGo, false);
    if (letGo || m_curr < 0 || m_curr >= Count())
        return;
    const TBMP_item& item = m_items[size_t(m_curr)];
    if (!item.loaded || !item.bmp)
        return;
    // A backup file being written lets its point's memory go once done.
    if (std::any_of(m_items.begin(), m_items.end(), [this](const TBMP_item& i) { return Leaving(i); }))
        return;
    const size_t bytes = item.bmp->ByteSize();
    if (bytes < (size_t(4) << 20))
        return;
    const int mb = int(bytes / 1048576) + 1;
    // The block counts against the history's in-memory limit as a point
    // would: a large picture whose points fill it already (the opened one
    // and an edit's result) gets no third picture's worth laid out beside
    // them; the next edit takes its memory then.
    if (GetAllPointSizeInMemory() + mb > m_maxSizeInMemoryMb)
        return;
    if (GetFreePhisicalSizeInMemory() - mb < m_minFreePhisicalSizeInMemoryMb ||
        GetPercentOfSizeInMemory() > m_maxPercentOfSizeInMemory)
        return;
    // One at a time: one that still runs serves the next edit already; one
    // that has ended is joined, which costs nothing.
    if (m_preparing.load(std::memory_order_acquire))
        return;
    JoinPrepare();
    try {
        m_preparing.store(true, std::memory_order_relaxed);
        m_prepare = std::thread(qv::Guarded([bytes, running = &m_preparing] {
            const auto ended = qScopeGuard([running] { running->store(false, std::memory_order_release); });
            // Not of low priority: a page being mapped holds the process's
            // memory map, and a command that maps memory of its own would
            // wait for a worker the machine's other work keeps from running.
            // The command never waits for this otherwise: a picture of the
            // size takes the block as it is, and one of another size stops
            // the mapping at its next page.
            try {
                PreparePixelMemory(bytes);
            } catch (const std::bad_alloc&) {
                // no memory laid out: the edit takes fresh memory
            }
        }));
        ++m_preparations;
    } catch (const std::exception&) {
        // no thread: the edit takes fresh memory, as without this
        m_preparing.store(false, std::memory_order_relaxed);
    }
}

void TBmpManager::DeleteBackupFile(TBMP_item& item)
{
    if (!item.fileName.isEmpty())
        QFile::remove(item.fileName);
    item.fileName.clear();
}

void TBmpManager::ClearRight()
{
    const int keep = m_curr + 1;
    if (keep >= Count())
        return;
    // A dropped point can never come back, so its backup file goes too; left
    // behind it would only eat the disk space the disk limit guards.
    for (size_t i = size_t(keep); i < m_items.size(); ++i) {
        ForgetSpill(m_items[i]);
        DeleteBackupFile(m_items[i]);
        Release(m_items[i]);
    }
    m_items.resize(size_t(keep));
    std::erase_if(m_stack, [keep](int i) { return i >= keep; });
}

void TBmpManager::DeleteLast()
{
    if (m_curr <= 0)
        return;
    --m_curr;
    ClearRight();
}

void TBmpManager::DropPoint(int n)
{
    if (n == 0)
        m_firstHeld.reset();
    ForgetSpill(m_items[size_t(n)]);
    DeleteBackupFile(m_items[size_t(n)]);
    Release(m_items[size_t(n)]);
    m_items.erase(m_items.begin() + n);
    StackUpdate(n, true);
    if (m_curr > n || (m_curr == n && (n > 0 || m_items.empty())))
        --m_curr;
}

void TBmpManager::DelFirstPoint()
{
    if (Count() < 2 || m_curr <= 0)
        return;
    DropPoint(0);
}

QString TBmpManager::GetNewFileName() const
{
    for (int i = 0;; ++i) {
        const QString name = m_backUpFolder + QString::number(i) + QStringLiteral(".bmp");
        if (!QFileInfo::exists(name))
            return name;
    }
}

bool TBmpManager::SavePointToDisk(int n)
{
    if (n < 0 || n >= Count())
        return false;
    return SendToDisk(n) && FinishSpill(true);
}

bool TBmpManager::WaitForSpills()
{
    const bool ok = FinishSpill(true);
    JoinRelease();
    JoinPrepare();
    return ok;
}

std::function<void()>& TBmpManager::SpillHookForTest()
{
    static std::function<void()> hook;
    return hook;
}

void TBmpManager::SetSpillErrorHandler(std::function<void(const QString&)> handler)
{
    SpillErrorHandler() = std::move(handler);
}

bool TBmpManager::Leaving(const TBMP_item& item) const { return item.spill && !item.spill->keep; }

bool TBmpManager::SendToDisk(int n)
{
    TBMP_item& item = m_items[size_t(n)];
    if (item.spill) {
        item.spill->keep = false;  // its write runs already: it leaves once done
        return true;
    }
    if (!item.loaded)
        return true;
    if (!item.fileName.isEmpty() && QFileInfo::exists(item.fileName)) {
        Release(item);  // read back from its file earlier: never written twice
        return true;
    }
    // One write at a time: the one before must have ended (and succeeded).
    if (!FinishSpill(true))
        return false;
    // The folder may have gone since the store was made.
    if (!QDir().mkpath(m_backUpFolder)) {
        const int err = errno;
        QString cause = FileSystemCause(err, m_backUpFolder);
        if (cause.isEmpty())
            cause = QStringLiteral("Не удалось создать папку.");
        SpillFailed(MsgSpillCause(QStringLiteral("Папка %1: %2").arg(QDir::toNativeSeparators(m_backUpFolder), cause)));
        return false;
    }
    // The name is taken now, on this thread: the empty file holds it, so no
    // other point picks it while the write runs.
    const QString name = GetNewFileName();
    {
        int err = HistoryNewFileErrorForTest().load(std::memory_order_relaxed);
        int fd = -1;
        if (err == 0) {
            fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                err = errno;
        }
        if (fd < 0) {
            QString cause = FileSystemCause(err, m_backUpFolder);
            if (cause.isEmpty())
                cause = QString::fromLocal8Bit(strerror(err));
            SpillFailed(MsgSpillCause(cause));
            return false;
        }
        ::close(fd);
    }
    auto job = std::make_shared<TSpillJob>();
    job->bmp = item.bmp;
    job->fileName = name;
    const std::weak_ptr<TBmpManager*> alive = m_alive;
    try {
        job->thread = std::thread(qv::Guarded([job = job.get(), alive, hook = SpillHookForTest()] {
            if (hook)
                hook();
            job->ok = WriteHistoryFile(job->fileName, *job->bmp, &job->info, &job->why, &job->cancel);
            job->done.store(true, std::memory_order_release);
            // The outcome is taken in on the main thread, while the store lives.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [alive] {
                    if (const auto store = alive.lock())
                        (*store)->SpillEnded();
                }, Qt::QueuedConnection);
        }));
    } catch (const std::exception&) {
        QFile::remove(name);
        SpillFailed(MsgSpillFailed(QStringLiteral("не удалось запустить запись")));
        return false;
    }
    item.spill = job;
    m_spill = std::move(job);
    return true;
}

bool TBmpManager::FinishSpill(bool wait)
{
    if (!m_spill || (!wait && !m_spill->done.load(std::memory_order_acquire)))
        return true;
    const std::shared_ptr<TSpillJob> job = std::move(m_spill);
    m_spill.reset();
    job->thread.join();
    job->bmp.reset();
    const auto owner = std::find_if(m_items.begin(), m_items.end(), [&](const TBMP_item& i) { return i.spill == job; });
    if (owner == m_items.end()) {
        // The point was dropped while its file was written.
        if (job->ok)
            QFile::remove(job->fileName);
        return true;
    }
    owner->spill.reset();
    if (!job->ok) {
        SpillFailed(MsgSpillFailed(job->why));
        return false;
    }
    m_spillFailureTold = false;
    owner->fileName = job->fileName;
    owner->fileInfo = job->info;
    if (!job->keep)
        Release(*owner);
    return true;
}

void TBmpManager::ForgetSpill(TBMP_item& item)
{
    if (item.spill)
        item.spill->cancel.store(true, std::memory_order_relaxed);
    item.spill.reset();
}

void TBmpManager::SpillEnded()
{
    if (!SpillErrorHandler())
        return;  // the next call into the store takes the outcome in
    const QString before = m_lastError;
    if (!FinishSpill(false)) {
        const QString error = m_lastError;
        m_lastError = before;
        // Said already in this shortage: nothing more to say.
        if (!error.isEmpty() && error != before)
            SpillErrorHandler()(error);
    }
}

void TBmpManager::StackUpdate(int n, bool del_num)
{
    const auto it = std::find(m_stack.begin(), m_stack.end(), n);
    if (it == m_stack.end())
        return;
    m_stack.erase(it);
    if (del_num) {
        for (int& i : m_stack)
            if (i > n)
                --i;
    } else {
        m_stack.push_back(n);
    }
}

bool TBmpManager::OptimizeSizeInMemory(bool withOptimizeOnDisk)
{
    m_lastError.clear();
    return OptimizeMemory(withOptimizeOnDisk);
}

bool TBmpManager::OptimizeMemory(bool withOptimizeOnDisk)
{
    // A write that ended since is taken in first; a failed one stops here.
    if (!FinishSpill(false))
        return false;
    while (FreeSpaceInMemoryIsOver()) {
        // The least recently used point in memory, preferring one whose
        // memory nobody outside the store shares (the first point shares the
        // opened picture; writing it out would free nothing).
        const auto inMemory = [this](int i) { return m_items[size_t(i)].loaded && !Leaving(m_items[size_t(i)]); };
        auto victim = std::find_if(m_stack.begin(), m_stack.end(), [&](int i) {
            const TBMP_item& item = m_items[size_t(i)];
            return inMemory(i) && item.bmp.use_count() == 1 && !item.bmp->IsShared();
        });
        if (victim == m_stack.end())
            victim = std::find_if(m_stack.begin(), m_stack.end(), inMemory);
        if (victim == m_stack.end())
            break;
        // A disk short of space takes no backup file: it would eat the room
        // the limit keeps free, and the oldest files would then go to make
        // room for it. The points stay in memory while it lasts.
        if (FreeSpaceOnDiskIsOver()) {
            if (Count() > 1)
                TellDiskShort();
            break;
        }
        const int n = *victim;
        // A failed write means the disk is full or unwritable: the point stays
        // in memory and no other point is tried now.
        if (!SendToDisk(n))
            return false;
        StackUpdate(n, false);
        if (withOptimizeOnDisk)
            OptimizeSizeOnDisk();
    }
    return true;
}

void TBmpManager::OptimizeSizeOnDisk()
{
    if (!FreeSpaceOnDiskIsOver()) {
        m_diskShortTold = false;
        return;
    }
    // Only a point held in its backup file alone gives space back when it
    // goes: a point in memory costs the disk nothing. The points before the
    // current one go, oldest first, but never the first (the picture as
    // opened).
    QStringList dropped;
    for (int n = 1; n < m_curr && FreeSpaceOnDiskIsOver();) {
        const TBMP_item& item = m_items[size_t(n)];
        if (item.loaded || item.spill || item.fileName.isEmpty()) {
            ++n;
            continue;
        }
        dropped << item.str;
        DropPoint(n);
    }
    if (!dropped.isEmpty())
        AddError(MsgStepsDropped(dropped));
    else if (Count() > 1)
        TellDiskShort();
}

int TBmpManager::GetOnePointSizeInMemoryOne(int n) const
{
    // A point whose file is being written counts as gone already.
    if (n < 0 || n >= Count() || !m_items[size_t(n)].bmp || Leaving(m_items[size_t(n)]))
        return 0;
    const qint64 bytes = qint64(m_items[size_t(n)].bmp->ByteSize());
    return bytes > 0 ? int(bytes / 1048576) + 1 : 0;
}

int TBmpManager::GetAllPointSizeInMemory() const
{
    int sum = 0;
    for (int i = 0; i < Count(); ++i)
        sum += GetOnePointSizeInMemoryOne(i);
    return sum;
}

int TBmpManager::GetFreePhisicalSizeInMemory() const { return AvailablePhysicalMemoryMb(); }

int TBmpManager::GetPercentOfSizeInMemory() const { return PhysicalMemoryLoadPercent(); }

QString TBmpManager::GetDiskLitera() const { return FileSystemRootOf(m_backUpFolder); }

int TBmpManager::GetFreeSpaceOnDisk(const QString& disk) const
{
    return HistoryDiskFullForTest().load(std::memory_order_relaxed) ? 0 : FreeDiskSpaceMb(disk);
}

bool TBmpManager::FreeSpaceInMemoryIsOver() const
{
    return GetAllPointSizeInMemory() > m_maxSizeInMemoryMb
        || PhysicalMemoryIsShort(m_minFreePhisicalSizeInMemoryMb, m_maxPercentOfSizeInMemory);
}

bool TBmpManager::FreeSpaceOnDiskIsOver() const
{
    const int free = GetFreeSpaceOnDisk(m_backUpFolder);
    return free >= 0 && free < m_minFreeSpaceOnDiskMb;  // unknown space drops nothing
}

int TBmpManager::GetPointCount(TGettingPointCount type) const
{
    if (type == gpcAll)
        return Count();
    // A point whose file is being written counts as on disk, as for the limits.
    const int loaded = int(std::count_if(m_items.begin(), m_items.end(),
                                         [this](const TBMP_item& i) { return i.loaded && !Leaving(i); }));
    return type == gpcLoaded ? loaded : Count() - loaded;
}

void TBmpManager::LoadFromRegistry()
{
    m_maxSizeInMemoryMb = kDefaultMaxSizeInMemoryMb;
    m_minFreePhisicalSizeInMemoryMb = kDefaultMinFreePhisicalSizeInMemoryMb;
    m_maxPercentOfSizeInMemory = kDefaultMaxPercentOfSizeInMemory;
    m_minFreeSpaceOnDiskMb = kDefaultMinFreeSpaceOnDiskMb;
    try {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
            return;
        m_maxSizeInMemoryMb = ReadLimit(reg, QStringLiteral("MaxSizeInMemoryMb"), m_maxSizeInMemoryMb);
        m_minFreePhisicalSizeInMemoryMb
            = ReadLimit(reg, QStringLiteral("MinFreePhisicalSizeInMemoryMb"), m_minFreePhisicalSizeInMemoryMb);
        m_maxPercentOfSizeInMemory = ReadLimit(reg, QStringLiteral("MaxPercentOfSizeInMemory"), m_maxPercentOfSizeInMemory);
        m_minFreeSpaceOnDiskMb = ReadLimit(reg, QStringLiteral("MinFreeSpaceOnDiskMb"), m_minFreeSpaceOnDiskMb);
    } catch (const std::exception&) {
        // settings that cannot be read keep their defaults
    }
}

void TBmpManager::SaveToRegistry() const
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        reg.WriteInteger(QStringLiteral("MaxSizeInMemoryMb"), m_maxSizeInMemoryMb);
        reg.WriteInteger(QStringLiteral("MinFreePhisicalSizeInMemoryMb"), m_minFreePhisicalSizeInMemoryMb);
        reg.WriteInteger(QStringLiteral("MaxPercentOfSizeInMemory"), m_maxPercentOfSizeInMemory);
        reg.WriteInteger(QStringLiteral("MinFreeSpaceOnDiskMb"), m_minFreeSpaceOnDiskMb);
    } catch (const std::exception&) {
        // a settings write that fails is not worth a message at shutdown
    }
}
