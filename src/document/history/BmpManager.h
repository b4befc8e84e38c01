#pragma once

#include "document/history/HistoryFiles.h"
#include "platform/gr32/TBitmap32.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TSpillJob;

// One point of the undo history.
struct TBMP_item {
    // The picture while it is held in memory (fully opaque); shared with
    // callers that asked for it, never changed once stored.
    std::shared_ptr<const TBitmap32> bmp;
    QString str;       // the step's caption, at most 128 characters
    QString fileName;  // the backup file once written, else empty
    bool loaded = false;  // the picture is held in memory
    THistoryFileInfo fileInfo;  // what the backup file must hold
    // The write of this point's backup file while it runs on its worker
    // thread; the point stays in memory (and usable) until it has ended.
    std::shared_ptr<TSpillJob> spill;
};

enum TGettingPointCount { gpcAll, gpcLoaded, gpcOnDisk };

// The undo history of the edited picture: every step's picture with its
// caption. Recently used points stay in memory; the others go to backup
// files in a folder of this copy of the program, within limits on the memory
// the points take, the system's free memory and its memory load. While the
// disk is short of free space no backup file is written (the points stay in
// memory, and the store says so once) and the oldest points held only in
// their files before the current one are dropped, never the first point (the
// picture as opened); the store names the dropped ones.
//
// Failures never pass silently: a call that fails returns false (or an empty
// pointer) and LastError() tells why in words for the user. A call that
// succeeded but could not keep within the limits (a backup file could not be
// written) returns true and also leaves its reason in LastError().
//
// Backup files are written on a worker thread, so a commit that passes the
// memory limit does not wait for the disk: the point leaving memory counts as
// gone for the limits from the moment its write starts, stays readable in
// memory until the write has ended (a move to it keeps it in memory), and its
// file name is recorded only once the file is complete. One write runs at a
// time; the next one waits for it. The outcome of a write is taken in on the
// main thread: by the next call into the store, or at once through the
// handler set with SetSpillErrorHandler when an application runs, which then
// hears of a failed write.
class TBmpManager {
public:
    static constexpr int kDefaultMaxSizeInMemoryMb = 800;
    static constexpr int kDefaultMinFreePhisicalSizeInMemoryMb = 150;
    static constexpr int kDefaultMaxPercentOfSizeInMemory = 60;
    static constexpr int kDefaultMinFreeSpaceOnDiskMb = 200;
    static constexpr int kMaxCaptionLength = 128;

    // userDataDir: the per-user data folder (UserDataDir when empty). The
    // backup folder is made (empty) under it, the folders of copies of the
    // program that are no longer running are removed, and the limits are read
    // from the registry.
    explicit TBmpManager(const QString& userDataDir = QString());
    // Writes the limits to the registry and removes this store's backup files.
    ~TBmpManager();
    TBmpManager(const TBmpManager&) = delete;
    TBmpManager& operator=(const TBmpManager&) = delete;

    int ItemIndex() const { return m_curr; }
    int Count() const { return int(m_items.size()); }

    int MaxSizeInMemoryMb() const { return m_maxSizeInMemoryMb; }
    void SetMaxSizeInMemoryMb(int v) { m_maxSizeInMemoryMb = v; }
    int MinFreePhisicalSizeInMemoryMb() const { return m_minFreePhisicalSizeInMemoryMb; }
    void SetMinFreePhisicalSizeInMemoryMb(int v) { m_minFreePhisicalSizeInMemoryMb = v; }
    int MaxPercentOfSizeInMemory() const { return m_maxPercentOfSizeInMemory; }
    void SetMaxPercentOfSizeInMemory(int v) { m_maxPercentOfSizeInMemory = v; }
    int MinFreeSpaceOnDiskMb() const { return m_minFreeSpaceOnDiskMb; }
    void SetMinFreeSpaceOnDiskMb(int v) { m_minFreeSpaceOnDiskMb = v; }

    // Appends a point after the current one (dropping every later point) and
    // makes it current; the stored picture is fully opaque. An opaque picture
    // is shared with the caller (copy on write), a transparent one is copied
    // opaque; the rvalue form takes the picture over.
    // False, with the store unchanged, when the point could not be stored.
    bool Add(const TBitmap32& bmp, const QString& caption);
    bool Add(TBitmap32&& bmp, const QString& caption);

    // Makes point n current, reading it back from its backup file when it is
    // on disk. When that file is missing or damaged the point is dropped from
    // the history (the others keep their order, the current point stays
    // current) and false is returned with the reason in LastError().
    bool SetCurrent(int n);
    // SetCurrent(n), then the point's picture; empty when that failed.
    std::shared_ptr<const TBitmap32> GetBitmap(int n);
    std::shared_ptr<const TBitmap32> GetBitmapSimple(int n) { return GetBitmap(n); }
    // Point n's picture while it is held in memory (never read from its
    // backup file here); nullptr otherwise.
    std::shared_ptr<const TBitmap32> HeldPicture(int n) const
    {
        return n >= 0 && n < Count() ? m_items[size_t(n)].bmp : nullptr;
    }

    // s1: caption of point n (empty for point 0); s2: caption of point n+1
    // (empty at the last point). Makes n current. False when n is out of range.
    bool GetCaptions(int n, QString& s1, QString& s2);
    QString GetCaption(int n) const;
    QString GetOnePointString(int n) const { return GetCaption(n); }
    QStringList GetStrings() const;
    QString GetSavedFileName(int n) const;

    // The first point's picture (the picture as opened) stays held here even
    // while the point lies in its backup file: the way back to it never
    // depends on that file (the user's data folder may be removed under a
    // running program). The window, which keeps the opened picture itself
    // and shares it with the first point, asks for this; it then costs no
    // memory.
    void HoldFirstPoint();

    // Drops every point after the current one, with their backup files.
    void ClearRight();
    // Makes the previous point current and drops the ones after it; never
    // drops the first point.
    void DeleteLast();
    // Drops the oldest point unless it is the current one.
    void DelFirstPoint();
    // Moves a point held in memory to its backup file and waits for the
    // write. False (the point staying in memory) when the file could not be
    // written.
    bool SavePointToDisk(int n);
    // Waits for the backup file being written, if any, and takes in its
    // outcome (and for memory being let go or laid out for the next edit).
    // False (with the reason in LastError()) when the write failed.
    bool WaitForSpills();
    // Lays out memory for the next edit of the current point's picture on a
    // worker thread: a block of the picture's size is mapped
    // and kept by the bitmaps' pool (PreparePixelMemory), where the next
    // picture of that size (the edit's own copy) finds it, even half mapped.
    // The edit then writes into memory the kernel has already mapped instead
    // of faulting in a whole picture's pages while the user waits. Called
    // after an open, after a commit and after a move through the history;
    // nothing is done when memory of a point let go lately (or about to be,
    // its backup file being written) serves that edit, while the last
    // preparation still runs, for pictures
    // below 4 MB (memory the heap hands out again already mapped) or when
    // the system's free memory is short by the store's own limits.
    void PrepareEditMemory();
    // Tests: how many preparations have started.
    int EditMemoryPreparations() const { return m_preparations; }
    // Called on the main thread with the message of a backup file that could
    // not be written in the background (the point stays in memory). Without
    // a handler the message waits for the next call into the store.
    static void SetSpillErrorHandler(std::function<void(const QString&)> handler);
    // Tests: runs on the worker thread before each backup file is written.
    static std::function<void()>& SpillHookForTest();
    // Use order: moves n to the most recently used place, or with del_num
    // removes it and renumbers the later indexes.
    void StackUpdate(int n, bool del_num);
    // Moves least recently used points to disk while the memory limits are
    // broken (with withOptimizeOnDisk, checking the disk limit after each).
    // False when a backup file could not be written.
    bool OptimizeSizeInMemory(bool withOptimizeOnDisk);
    // Drops the oldest points before the current one held only in their
    // backup files while the disk is short of free space, never the first
    // point (the picture as opened); their
    // captions go into LastError(). With none to drop, LastError() says the
    // disk is short (once, until it has room again and runs short anew).
    void OptimizeSizeOnDisk();

    // Measurements, in MB unless said otherwise.
    int GetOnePointSizeInMemoryOne(int n) const;
    int GetAllPointSizeInMemory() const;
    int GetFreePhisicalSizeInMemory() const;
    int GetPercentOfSizeInMemory() const;  // percent
    QString GetDiskLitera() const;
    int GetFreeSpaceOnDisk(const QString& disk) const;
    int GetMaxSizeImMemoryMB() const { return m_maxSizeInMemoryMb; }
    int GetMinFreeSpaceOnDiskMB() const { return m_minFreeSpaceOnDiskMb; }
    bool FreeSpaceInMemoryIsOver() const;
    bool FreeSpaceOnDiskIsOver() const;
    int GetPointCount(TGettingPointCount type) const;

    void LoadFromRegistry();
    void SaveToRegistry() const;

    // This copy's backup folder, ending in '/'.
    QString BackUpFolder() const { return m_backUpFolder; }
    // The parent of every copy's backup folder.
    static QString BackUpParentFolder(const QString& userDataDir);
    // Removes the backup folders of copies of the program that are no longer
    // running (a killed copy leaves its folder behind). Called at start-up,
    // so the space comes back before any picture is opened.
    static int CleanupDeadInstances(const QString& userDataDir);
    QString LastError() const { return m_lastError; }
    void ClearError() { m_lastError.clear(); }

private:
    bool AddPoint(std::shared_ptr<const TBitmap32> bmp, const QString& caption);
    void Release(TBMP_item& item);
    void JoinRelease();
    void JoinPrepare();
    bool OptimizeMemory(bool withOptimizeOnDisk);
    // Starts moving point n to disk: at once when its file is already there,
    // else by starting its write. False (with the reason) when it cannot.
    bool SendToDisk(int n);
    // Takes in the outcome of the write that runs, waiting for it with
    // `wait`; false when it failed.
    bool FinishSpill(bool wait);
    void ForgetSpill(TBMP_item& item);
    void SpillEnded();
    bool Leaving(const TBMP_item& item) const;
    void DropPoint(int n);
    void DeleteBackupFile(TBMP_item& item);
    QString GetNewFileName() const;
    void SetError(const QString& text);
    // Adds a reason after those of the same call.
    void AddError(const QString& text);
    void TellDiskShort();
    // A backup file could not be written: said once until one is written
    // again, whatever ran short (bytes, inodes, rights).
    void SpillFailed(const QString& message);

    std::vector<TBMP_item> m_items;  // oldest first
    std::vector<int> m_stack;        // every index once, least recently used first
    int m_curr = -1;
    int m_maxSizeInMemoryMb = kDefaultMaxSizeInMemoryMb;
    int m_minFreePhisicalSizeInMemoryMb = kDefaultMinFreePhisicalSizeInMemoryMb;
    int m_maxPercentOfSizeInMemory = kDefaultMaxPercentOfSizeInMemory;
    int m_minFreeSpaceOnDiskMb = kDefaultMinFreeSpaceOnDiskMb;
    QString m_userDataDir;
    QString m_backUpFolder;
    QString m_lastError;
    // The backup file being written, if any (its point's `spill` too).
    std::shared_ptr<TSpillJob> m_spill;
    // Lets a write's end reach this store on the main thread only while it
    // lives.
    std::shared_ptr<TBmpManager*> m_alive;
    // Lets go of the memory of a point leaving memory (see Release).
    std::thread m_release;
    // Lays out memory for the next edit (see PrepareEditMemory).
    std::thread m_prepare;
    std::atomic<bool> m_preparing{false};  // its thread runs
    bool m_diskShortTold = false;  // the user heard the disk is short, since it last had room
    bool m_spillFailureTold = false;  // the user heard a backup file failed, since one was last written
    std::shared_ptr<const TBitmap32> m_firstHeld;  // see HoldFirstPoint
    bool m_letGo = false;  // a point's memory went back since the last preparation
    int m_preparations = 0;
};
