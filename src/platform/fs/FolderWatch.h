#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

class QFileSystemWatcher;
class QTimer;

// Watches folders for the changes a view of them would show. The system
// names each entry that came, went or was renamed; the names are read on a
// thread of the watch's own, and only the entries the view shows (`shows`)
// reach the window's thread: files of no interest coming and going in a
// watched folder (the system's temporary folder, which other programs
// change all the time) cost the window neither a read of the folder, nor a
// repaint, nor a moment of its time. The changes of a moment are taken
// together: `changed` is called on the window's thread once the folders
// have been quiet for kQuietMs, and at least every kLongestWaitMs while they
// never are. Where the system gives no such watch (its limit reached),
// every change of a folder counts, as an entry with no name.
class TFolderWatch : public QObject {
public:
    struct TEntry {
        QByteArray name;      // empty: anything in the folder may have changed
        // A folder; for an entry that came, a link to one as well (looked
        // at on the watch's thread).
        bool folder = false;
        bool gone = false;  // removed, or renamed away
    };
    // Called on the watch's thread: it may look only at the entry.
    using TShows = std::function<bool(const TEntry& entry)>;
    // The folders whose shown entries changed, with those entries.
    using TChanged = std::function<void(const QHash<QString, QList<TEntry>>& changes)>;

    static constexpr int kQuietMs = 300;
    static constexpr int kLongestWaitMs = 1000;

    TFolderWatch(QObject* parent, TShows shows, TChanged changed);
    ~TFolderWatch() override;

    // False when the folder cannot be watched at all.
    bool Add(const QString& folder);
    void Remove(const QString& folder);

private:
    void ReadEvents();  // the watch's thread
    void Note(const QString& folder, TEntry entry);
    void Report();

    TShows m_shows;
    TChanged m_changed;
    int m_fd = -1;
    int m_stop = -1;  // wakes the watch's thread to end
    std::thread m_thread;
    QFileSystemWatcher* m_fallback = nullptr;  // made when the system's watches fail
    QHash<QString, int> m_watchOf;             // folder -> watch (-1: the fallback's)
    std::mutex m_mutex;                        // guards m_foldersOf
    QHash<int, QList<QString>> m_foldersOf;    // watch -> folders (two names of one folder share it)
    QTimer* m_quiet = nullptr;
    QElapsedTimer m_firstChange;
    QHash<QString, QList<TEntry>> m_pending;
};
