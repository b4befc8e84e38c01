#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include "platform/parallel/WorkerFailure.h"

// Reading a folder's names may take long (a network share, a slow mount, a
// folder of thousands of photos): the windows read folders on a worker and
// say so when it takes a while.

// What a window says while a folder is being read.
QString FolderReadingText();
// How long a read goes unsaid: a quick folder shows no notice at all.
constexpr int kFolderReadNoticeMs = 500;

// Every listing of a folder's names calls this first. It counts the reads
// made on the window's thread and, for tests, holds the read (see below).
// Never throws.
void FolderReadStarts() noexcept;

// Tests make folder reads slow: while set, every read waits until the reads
// are let go or `ms` have passed (0 lets them go and ends it).
void HoldFolderReadsForTest(int ms);
// The reads waiting now, on any thread.
int FolderReadsHeldForTest();
// The folder reads made on the window's thread since the start of the run.
int FolderReadsOnWindowThreadForTest();

// The threads folder reads run on: their own, so that reads waiting on a
// slow disk never hold up the work of the shared pool (pictures decoded,
// photo data read), and more of them than there are cores, as they mostly
// wait. Call it on the window's thread.
QThreadPool* FolderReadPool();

// Runs `read` on a worker and hands what it returns to `done` on the
// window's thread by a queued call, unless `receiver` has gone by then.
// What `read` throws goes the workers' failure road (WorkerFailure.h) and
// `done` is not called. `read` must touch only what is its own.
template <class Read, class Done>
void ReadFolderOffThread(QObject* receiver, Read read, Done done)
{
    QPointer<QObject> self(receiver);
    FolderReadPool()->start(
        qv::Guarded([self, read = std::move(read), done = std::move(done)]() mutable {
            auto result = std::make_shared<decltype(read())>(read());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result, done = std::move(done)]() mutable {
                    if (self)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        }));
}

// The notice of a read under way: Start when a read begins, Stop when its
// result has come (or it is dropped); `show` is called with true once the
// read has gone on for kFolderReadNoticeMs, with false when it stops after
// that. Several reads at once count as one until all have stopped.
class TFolderReadNotice : public QObject {
    Q_OBJECT
public:
    TFolderReadNotice(QObject* parent, std::function<void(bool shown)> show);
    void Start();
    void Stop();
    // Stops every read at once (the window closed, the folder changed).
    void StopAll();
    bool Shown() const { return m_shown; }
    bool Reading() const { return m_reads > 0; }

private:
    std::function<void(bool)> m_show;
    QTimer m_timer;
    int m_reads = 0;
    bool m_shown = false;
};
