/*
 * Turns inotify events into grouped reports of changed folders. ReadEvents, on its own thread,
 * maps each event's watch to its folders, drops entries the filter refuses and posts the rest to
 * the object's thread. There Note gathers them in m_pending and Report hands them over when the
 * timer runs out. Folders without a system watch enter at Note from QFileSystemWatcher instead.
 * Only m_foldersOf is shared by both threads, under m_mutex; m_watchOf and m_pending stay on the
 * object's thread, where Add and Remove must be called too.
 */
#include "platform/fs/FolderWatch.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/parallel/WorkerFailure.h"

namespace {

// What a view of a folder's entries can show: entries coming, going and
// renamed, and the folder itself going. Attribute changes (a file touched
// by another program) and writes are not.
constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR;

}  // namespace

TFolderWatch::TFolderWatch(QObject* parent, TShows shows, TChanged changed)
    : QObject(parent), m_shows(std::move(shows)), m_changed(std::move(changed)), m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    connect(m_quiet, &QTimer::timeout, this, [this] { qv::RunGuarded([this] { Report(); }); });
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_stop = eventfd(0, EFD_CLOEXEC);
    // Without both descriptors no thread starts, and Add takes a thread that is not joinable as
    // the sign to use the toolkit's watch.
    if (m_fd < 0 || m_stop < 0)
        return;
    try {
        m_thread = std::thread(qv::Guarded([this] { ReadEvents(); }));
    } catch (const std::system_error&) {
        // No thread to be had: the toolkit's watch below.
    }
}

TFolderWatch::~TFolderWatch()
{
    if (m_thread.joinable()) {
        // The thread sleeps in poll without a timeout, so it has to be woken before the join; the
        // descriptors are closed only once nothing reads them.
        const uint64_t one = 1;
        (void)!write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    if (m_fd >= 0)
        close(m_fd);
    if (m_stop >= 0)
        close(m_stop);
}

bool TFolderWatch::Add(const QString& folder)
{
    if (folder.isEmpty() || m_watchOf.contains(folder))
        return !folder.isEmpty();
    if (m_thread.joinable()) {
        // Held over both the system call and the insert: an event may arrive as soon as the watch
        // exists, and the reader must not look it up before its folder is recorded.
        const std::lock_guard lock(m_mutex);
        const int watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kWatched);
        if (watch >= 0) {
            m_watchOf.insert(folder, watch);
            m_foldersOf[watch].append(folder);
            return true;
        }
    }
    // No watch of the system's left (its limit reached): the toolkit's
    // watch, which names no entry, or polls.
    if (!m_fallback) {
        m_fallback = new QFileSystemWatcher(this);
        connect(m_fallback, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString& path) { qv::RunGuarded([&] { Note(path, TEntry{}); }); });
    }
    if (!m_fallback->addPath(folder))
        return false;
    m_watchOf.insert(folder, -1);
    return true;
}

void TFolderWatch::Remove(const QString& folder)
{
    const auto it = m_watchOf.constFind(folder);
    if (it == m_watchOf.cend())
        return;
    const int watch = it.value();
    m_watchOf.erase(it);
    // Drops what was gathered but not yet reported, so Report never names a folder that is no
    // longer watched.
    m_pending.remove(folder);
    if (watch < 0) {
        m_fallback->removePath(folder);
        return;
    }
    const std::lock_guard lock(m_mutex);
    const auto folders = m_foldersOf.find(watch);
    if (folders == m_foldersOf.end())
        return;  // the folder went, and its watch with it
    folders->removeAll(folder);
    // The system gives two names of one folder the same watch number, so the watch is taken away
    // only with the last name using it.
    if (folders->isEmpty()) {
        m_foldersOf.erase(folders);
        inotify_rm_watch(m_fd, watch);
    }
}

void TFolderWatch::ReadEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        QHash<QString, QList<TEntry>> shown;
        for (;;) {
            // The descriptor does not block: reading goes on until the queue is empty, so a burst
            // of events makes one post to the window's thread.
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            // Events vary in length: each is a fixed header followed by e.len bytes of name, and
            // the next one starts right after those.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                inotify_event e;
                std::memcpy(&e, buffer + at, sizeof e);
                const char* name = buffer + at + sizeof(inotify_event);
                at += ssize_t(sizeof(inotify_event) + e.len);
                QList<QString> folders;
                {
                    const std::lock_guard lock(m_mutex);
                    if (e.mask & IN_Q_OVERFLOW) {
                        // Changes were lost: every folder may have changed.
                        for (const QList<QString>& f : std::as_const(m_foldersOf))
                            folders += f;
                    } else {
                        folders = m_foldersOf.value(e.wd);
                        // The folder went (or its file system): the watch is no more.
                        if (e.mask & IN_IGNORED)
                            m_foldersOf.remove(e.wd);
                    }
                }
                TEntry entry;
                // Events about the folder itself or a lost queue keep the empty entry, which
                // passes by the filter and means that anything may have changed.
                if (e.len > 0 && !(e.mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF))) {
                    // The name is padded with zero bytes up to e.len, so it is cut at the first of
                    // them.
                    entry.name = QByteArray(name, qsizetype(strnlen(name, e.len)));
                    entry.gone = (e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
                    entry.folder = (e.mask & IN_ISDIR) != 0;
                    if (!entry.folder && !entry.gone && !folders.isEmpty()) {
                        // A link to a folder is shown as a folder.
                        struct stat st {};
                        const QByteArray path = QFile::encodeName(folders.front()) + '/' + entry.name;
                        entry.folder = stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
                    }
                    if (m_shows && !m_shows(entry))
                        continue;
                }
                for (const QString& folder : std::as_const(folders)) {
                    QList<TEntry>& entries = shown[folder];
                    if (entries.size() < 256)
                        entries.append(entry);
                    else
                        entries.back() = TEntry{};  // too many to go through: anything changed
                }
            }
        }
        if (shown.isEmpty())
            continue;
        // Queued with this object as context, so the call is dropped if the object is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, shown = std::move(shown)] {
                qv::RunGuarded([&] {
                    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                        for (const TEntry& entry : it.value())
                            Note(it.key(), entry);
                });
            },
            Qt::QueuedConnection);
    }
}

void TFolderWatch::Note(const QString& folder, TEntry entry)
{
    // The folder may have been removed while this call was waiting in the queue.
    if (!m_watchOf.contains(folder))
        return;
    if (entry.name.isEmpty() && m_watchOf.value(folder) >= 0) {
        // The folder itself went: its watch is no more.
        const std::lock_guard lock(m_mutex);
        // ReadEvents drops the watch from m_foldersOf when the system ends it. Forgetting the
        // folder here as well lets a later Add watch it anew instead of taking it as already
        // watched.
        if (!m_foldersOf.contains(m_watchOf.value(folder)))
            m_watchOf.remove(folder);
    }
    QList<TEntry>& entries = m_pending[folder];
    if (entries.size() < 256)
        entries.append(std::move(entry));
    else
        entries.back() = TEntry{};
    if (!m_quiet->isActive())
        m_firstChange.start();
    // Each change restarts the quiet wait, but never past kLongestWaitMs from the first one. A
    // change 200 ms after the first waits the full 300 ms; one at 850 ms waits only 150, so the
    // report still comes at about 1000 ms.
    m_quiet->start(int(std::clamp<qint64>(kLongestWaitMs - m_firstChange.elapsed(), 0, kQuietMs)));
}

void TFolderWatch::Report()
{
    // Emptied before the callback runs, so changes noted from then on belong to the next report.
    const QHash<QString, QList<TEntry>> changes = std::exchange(m_pending, {});
    if (!changes.isEmpty() && m_changed)
        m_changed(changes);
}
