/*
 * Runs folder reads on a pool of their own, counts those begun on the window's thread and times
 * the notice for a slow one. FolderReadStarts, called on whichever thread lists a folder, shares
 * one hold record under its mutex with the test functions. TFolderReadNotice has no lock: its
 * count and timer belong to the thread it lives in.
 */
#include "platform/fs/FolderRead.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct THold {
    std::mutex mutex;
    std::condition_variable released;
    int ms = 0;
    quint64 round = 0;  // a new hold or a release starts another round
    int waiting = 0;
};

THold& Hold()
{
    static THold hold;
    return hold;
}

std::atomic<int> g_onWindowThread{0};

constexpr int kFolderReadThreads = 8;

}  // namespace

QThreadPool* FolderReadPool()
{
    // Owned by the application, which waits for its reads when it ends.
    static QPointer<QThreadPool> pool;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QThreadPool::globalInstance();
    if (!pool) {
        pool = new QThreadPool(app);
        pool->setMaxThreadCount(kFolderReadThreads);
    }
    return pool;
}

QString FolderReadingText() { return QStringLiteral("Чтение папки…"); }

void FolderReadStarts() noexcept
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        g_onWindowThread.fetch_add(1, std::memory_order_relaxed);
    THold& hold = Hold();
    std::unique_lock lock(hold.mutex);
    if (hold.ms <= 0)
        return;
    const quint64 round = hold.round;
    ++hold.waiting;
    // Waits for the round to change, not for ms to reach 0, so a new hold also frees the reads
    // already waiting.
    hold.released.wait_for(lock, std::chrono::milliseconds(hold.ms), [&] { return hold.round != round; });
    --hold.waiting;
}

void HoldFolderReadsForTest(int ms)
{
    THold& hold = Hold();
    {
        const std::lock_guard lock(hold.mutex);
        hold.ms = ms;
        ++hold.round;
    }
    hold.released.notify_all();
}

int FolderReadsHeldForTest()
{
    THold& hold = Hold();
    const std::lock_guard lock(hold.mutex);
    return hold.waiting;
}

int FolderReadsOnWindowThreadForTest() { return g_onWindowThread.load(std::memory_order_relaxed); }

TFolderReadNotice::TFolderReadNotice(QObject* parent, std::function<void(bool shown)> show)
    : QObject(parent), m_show(std::move(show))
{
    m_timer.setSingleShot(true);
    // A coarse timer may run up to 5 % early: a read that ends within the
    // delay would flash the notice.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFolderReadNoticeMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reads == 0 || m_shown)
            return;
        m_shown = true;
        m_show(true);
    });
}

void TFolderReadNotice::Start()
{
    if (m_reads++ == 0)
        m_timer.start();
}

void TFolderReadNotice::Stop()
{
    // A Stop arriving after StopAll finds 0 and is ignored, so the count never goes negative. With
    // two reads, the first Stop leaves 1 and returns; the second reaches 0 and ends the notice.
    if (m_reads == 0 || --m_reads > 0)
        return;
    StopAll();
}

void TFolderReadNotice::StopAll()
{
    m_reads = 0;
    m_timer.stop();
    if (m_shown) {
        // Cleared before the call, so Shown() already answers false inside it.
        m_shown = false;
        m_show(false);
    }
}
