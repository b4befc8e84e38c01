#include "document/history/BmpManager.h"
#include "document/history/HistoryFiles.h"
#include "document/history/InstanceList.h"
#include "document/history/SystemResources.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QScopeGuard>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// An opaque picture whose every pixel depends on the seed.
TBitmap32 Pattern(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            row[x] = 0xFF000000u | (s & 0x00FFFFFFu);
        }
    }
    return b;
}

class HistoryStore : public ::testing::Test {
protected:
    // A store whose limits depend only on the points it holds, never on how
    // busy the test machine is.
    std::unique_ptr<TBmpManager> MakeStore(int maxInMemoryMb = INT_MAX)
    {
        auto store = std::make_unique<TBmpManager>(dir.path());
        store->SetMaxSizeInMemoryMb(maxInMemoryMb);
        store->SetMinFreePhisicalSizeInMemoryMb(0);
        store->SetMaxPercentOfSizeInMemory(100);
        store->SetMinFreeSpaceOnDiskMb(0);
        return store;
    }

    // Five points of different sizes (the middle ones 300 x 200, 1 MB each by
    // the store's count), captioned c0..c4.
    void AddFive(TBmpManager& store)
    {
        const int sizes[][2] = {{320, 240}, {300, 200}, {300, 200}, {299, 201}, {7, 3}};
        for (uint32_t i = 0; i < 5; ++i) {
            pictures.push_back(Pattern(sizes[i][0], sizes[i][1], i + 1));
            ASSERT_TRUE(store.Add(pictures.back(), QStringLiteral("c%1").arg(i))) << store.LastError().toStdString();
        }
    }

    void ExpectPoint(TBmpManager& store, int n, const TBitmap32& expected)
    {
        const auto bmp = store.GetBitmap(n);
        ASSERT_TRUE(bmp) << "point " << n << ": " << store.LastError().toStdString();
        EXPECT_TRUE(*bmp == expected) << "point " << n;
        EXPECT_EQ(store.ItemIndex(), n);
    }

    QStringList BackupFiles(const TBmpManager& store) const
    {
        return QDir(store.BackUpFolder()).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    std::vector<TBitmap32> pictures;
};

TEST_F(HistoryStore, PointsComeBackBitIdenticalAndAddDropsTheRedoTail)
{
    auto store = MakeStore();
    AddFive(*store);
    EXPECT_EQ(store->Count(), 5);
    EXPECT_EQ(store->ItemIndex(), 4);
    for (int n : {3, 2, 1, 0, 1, 2, 3, 4, 0, 4})
        ExpectPoint(*store, n, pictures[size_t(n)]);
    EXPECT_TRUE(BackupFiles(*store).isEmpty());

    QString s1, s2;
    ASSERT_TRUE(store->GetCaptions(0, s1, s2));
    EXPECT_EQ(s1, QString());
    EXPECT_EQ(s2, QStringLiteral("c1"));
    ASSERT_TRUE(store->GetCaptions(4, s1, s2));
    EXPECT_EQ(s1, QStringLiteral("c4"));
    EXPECT_EQ(s2, QString());
    EXPECT_FALSE(store->GetCaptions(5, s1, s2));
    EXPECT_FALSE(store->SetCurrent(-1));
    EXPECT_FALSE(store->GetBitmap(5));

    ASSERT_TRUE(store->SetCurrent(2));
    const TBitmap32 next = Pattern(10, 10, 99);
    ASSERT_TRUE(store->Add(next, QStringLiteral("new")));
    EXPECT_EQ(store->GetStrings(), QStringList({"c0", "c1", "c2", "new"}));
    EXPECT_EQ(store->ItemIndex(), 3);
    ExpectPoint(*store, 3, next);
    ExpectPoint(*store, 2, pictures[2]);
}

TEST_F(HistoryStore, StoredPointsAreOpaqueCopiesAndCaptionsStayUnicode)
{
    auto store = MakeStore();
    TBitmap32 translucent = Pattern(5, 4, 7);
    translucent.SetPixel(1, 1, 0x00123456);
    translucent.SetPixel(2, 3, 0x80ABCDEF);
    TBitmap32 opaque = translucent;
    for (int y = 0; y < opaque.Height(); ++y)
        for (int x = 0; x < opaque.Width(); ++x)
            opaque.SetPixel(x, y, opaque.Pixel(x, y) | 0xFF000000u);

    const QString unicode = QStringLiteral("Кривые — ёжик 😀 ü");
    ASSERT_TRUE(store->Add(translucent, unicode));
    TBitmap32 moved = translucent;
    const QString longCaption = QString(127, QLatin1Char('x')) + QStringLiteral("😀") + QStringLiteral("tail");
    ASSERT_TRUE(store->Add(std::move(moved), longCaption));

    EXPECT_EQ(translucent.Pixel(2, 3), 0x80ABCDEFu) << "the caller's picture is not changed";
    ExpectPoint(*store, 0, opaque);
    ExpectPoint(*store, 1, opaque);
    EXPECT_EQ(store->GetCaption(0), unicode);
    // Cut to 128 characters, never through the middle of one.
    EXPECT_EQ(store->GetCaption(1), QString(127, QLatin1Char('x')));
    EXPECT_EQ(store->GetCaption(7), QString());
}

TEST_F(HistoryStore, MemoryLimitSendsPointsToDiskAndUndoReadsThemBack)
{
    struct Case {
        int limitMb;
        int minOnDisk;
    };
    for (const Case c : {Case{1, 3}, Case{0, 5}}) {
        SCOPED_TRACE(c.limitMb);
        pictures.clear();
        auto store = MakeStore(c.limitMb);
        AddFive(*store);
        ASSERT_TRUE(store->WaitForSpills());
        EXPECT_GE(store->GetPointCount(gpcOnDisk), c.minOnDisk);
        EXPECT_EQ(store->GetPointCount(gpcAll), 5);
        EXPECT_LE(store->GetAllPointSizeInMemory(), c.limitMb);

        // The spill files are plain 24-bit bitmaps any reader takes.
        const QString first = store->GetSavedFileName(0);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_TRUE(first.startsWith(store->BackUpFolder()));
        QImage image(first, "BMP");
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(image.hasAlphaChannel());
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(30).mid(28, 2), QByteArray("\x20\x00", 2)) << "32 bits per pixel, no conversion";
        EXPECT_EQ(image.pixel(17, 9), pictures[0].Pixel(17, 9));

        for (int n = 4; n >= 0; --n)
            ExpectPoint(*store, n, pictures[size_t(n)]);
        for (int n = 1; n < 5; ++n)
            ExpectPoint(*store, n, pictures[size_t(n)]);

        // Points cut off by a new step take their files with them.
        ASSERT_TRUE(store->SetCurrent(1));
        ASSERT_TRUE(store->Add(Pattern(4, 4, 50), QStringLiteral("new")));
        ASSERT_TRUE(store->WaitForSpills());
        EXPECT_EQ(store->Count(), 3);
        for (int n = 0; n < store->Count(); ++n) {
            const QString f = store->GetSavedFileName(n);
            EXPECT_TRUE(f.isEmpty() || QFileInfo::exists(f));
        }
        for (const QString& f : BackupFiles(*store)) {
            bool owned = false;
            for (int n = 0; n < store->Count(); ++n)
                owned = owned || QFileInfo(store->GetSavedFileName(n)).fileName() == f;
            EXPECT_TRUE(owned) << f.toStdString() << " is left over; points: " << store->Count() << " "
                               << store->GetSavedFileName(0).toStdString() << " | "
                               << store->GetSavedFileName(1).toStdString() << " | "
                               << store->GetSavedFileName(2).toStdString();
        }
        ExpectPoint(*store, 0, pictures[0]);
    }
}

TEST_F(HistoryStore, PicturesHandedOutStayIntactWhenTheStoreReusesMemory)
{
    auto store = MakeStore();
    const TBitmap32 a = Pattern(64, 48, 1), b = Pattern(64, 48, 2), c = Pattern(64, 48, 3);
    ASSERT_TRUE(store->Add(a, QStringLiteral("a")));
    const auto held = store->GetBitmap(0);
    ASSERT_TRUE(store->Add(b, QStringLiteral("b")));
    store->SetMaxSizeInMemoryMb(0);
    ASSERT_TRUE(store->OptimizeSizeInMemory(true));  // both go to disk
    ASSERT_TRUE(store->Add(c, QStringLiteral("c")));  // may reuse b's memory, never a's
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held == a);
    ExpectPoint(*store, 1, b);
    ExpectPoint(*store, 2, c);
    ExpectPoint(*store, 0, a);
}

TEST_F(HistoryStore, MissingOrDamagedBackupFileDropsOnlyThatStep)
{
    enum Damage { Missing, Truncated, BadHeader, ChangedPixel, ZeroedBlock };
    for (const Damage damage : {Missing, Truncated, BadHeader, ChangedPixel, ZeroedBlock}) {
        SCOPED_TRACE(int(damage));
        pictures.clear();
        auto store = MakeStore(0);
        AddFive(*store);
        ASSERT_TRUE(store->WaitForSpills());
        ASSERT_EQ(store->GetPointCount(gpcOnDisk), 5);
        ASSERT_TRUE(store->SetCurrent(3));

        const QString victim = store->GetSavedFileName(2);
        QFile f(victim);
        if (damage == Missing) {
            ASSERT_TRUE(f.remove());
        } else {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (damage == Truncated) {
                ASSERT_TRUE(f.resize(f.size() - 10));
            } else if (damage == ZeroedBlock) {
                f.seek(54 + 100000);
                f.write(QByteArray(4096, '\0'));
            } else {
                f.seek(damage == BadHeader ? 18 : 54 + 3 * 150 + 1);
                char c = 0;
                f.read(&c, 1);
                c ^= 0x01;
                f.seek(f.pos() - 1);
                f.write(&c, 1);
            }
            f.close();
        }

        EXPECT_FALSE(store->GetBitmap(2));
        EXPECT_TRUE(store->LastError().contains(QStringLiteral("c2"))) << store->LastError().toStdString();
        EXPECT_EQ(store->GetStrings(), QStringList({"c0", "c1", "c3", "c4"}));
        EXPECT_EQ(store->ItemIndex(), 2) << "the point that was current stays current";
        EXPECT_EQ(store->GetCaption(store->ItemIndex()), QStringLiteral("c3"));
        EXPECT_FALSE(QFileInfo::exists(victim));
        ExpectPoint(*store, 1, pictures[1]);
        EXPECT_TRUE(store->LastError().isEmpty());
        ExpectPoint(*store, 2, pictures[3]);
        ExpectPoint(*store, 3, pictures[4]);
        ExpectPoint(*store, 0, pictures[0]);
    }
}

TEST_F(HistoryStore, FailedSpillKeepsThePointInMemory)
{
    enum Fault { FolderCannotBeMade, FileSizeLimit };
    for (const Fault fault : {FolderCannotBeMade, FileSizeLimit}) {
        SCOPED_TRACE(int(fault));
        auto store = MakeStore();
        const TBitmap32 first = Pattern(400, 300, 1);
        ASSERT_TRUE(store->Add(first, QStringLiteral("first")));

        struct rlimit saved {};
        void (*savedHandler)(int) = SIG_DFL;
        if (fault == FolderCannotBeMade) {
            // A file stands where the backup folder should be.
            const QString folder = QDir::cleanPath(store->BackUpFolder());
            ASSERT_TRUE(QDir(folder).removeRecursively());
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            // Writes past 100 KB fail as on a full disk.
            savedHandler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            struct rlimit small = saved;
            small.rlim_cur = 100 * 1024;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        store->SetMaxSizeInMemoryMb(0);
        const TBitmap32 second = Pattern(400, 300, 2);
        const bool added = store->Add(second, QStringLiteral("second"));
        store->WaitForSpills();
        const QString error = store->LastError();
        const int loaded = store->GetPointCount(gpcLoaded);
        const QStringList files = QDir(store->BackUpFolder()).entryList(QDir::Files);

        if (fault == FileSizeLimit) {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, savedHandler);
        } else {
            QFile::remove(QDir::cleanPath(store->BackUpFolder()));
        }

        EXPECT_TRUE(added) << "the step itself is kept";
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(loaded, 2);
        EXPECT_TRUE(files.isEmpty()) << "no partial file is left";
        EXPECT_EQ(store->GetSavedFileName(0), QString());
        ExpectPoint(*store, 1, second);
        ExpectPoint(*store, 0, first);

        // Once the disk takes files again the points go there as asked.
        store->SetMaxSizeInMemoryMb(0);
        EXPECT_TRUE(store->OptimizeSizeInMemory(true)) << store->LastError().toStdString();
        EXPECT_EQ(store->GetPointCount(gpcOnDisk), 2);
        ExpectPoint(*store, 1, second);
    }
}

// Holds the backup writer on its thread until released, so a test can act
// while a write is under way.
class HeldWrites {
public:
    HeldWrites()
    {
        TBmpManager::SpillHookForTest() = [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_started;
            ++m_inside;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_inside;
            m_changed.notify_all();
        };
    }
    // Lets every held write go on and waits until none is inside the hold.
    ~HeldWrites()
    {
        TBmpManager::SpillHookForTest() = nullptr;
        Release();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside == 0; });
    }
    // True once `n` writes have reached the hold.
    bool WaitStarted(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_started >= n; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_inside = 0;
    bool m_open = false;
};

TEST_F(HistoryStore, PointBeingWrittenStaysUsableAndItsFileCountsOnlyWhenComplete)
{
    auto store = MakeStore(0);
    HeldWrites held;  // after the store: let go before the store waits for its writer
    const TBitmap32 a = Pattern(300, 200, 1), b = Pattern(300, 200, 2);
    ASSERT_TRUE(store->Add(a, QStringLiteral("a")));
    ASSERT_TRUE(held.WaitStarted(1));
    // The write runs: the point counts as gone for the limits, but no file is
    // named yet (nothing half-written is ever read), and a move to it uses
    // the memory copy.
    EXPECT_EQ(store->GetPointCount(gpcOnDisk), 1);
    EXPECT_EQ(store->GetAllPointSizeInMemory(), 0);
    EXPECT_EQ(store->GetSavedFileName(0), QString());
    ExpectPoint(*store, 0, a);
    held.Release();
    ASSERT_TRUE(store->WaitForSpills()) << store->LastError().toStdString();
    // Moved to while written: it stays in memory, its complete file kept.
    EXPECT_EQ(store->GetPointCount(gpcLoaded), 1);
    const QString fileA = store->GetSavedFileName(0);
    ASSERT_FALSE(fileA.isEmpty());

    // A point dropped while its file is written leaves no file behind.
    held.Hold();
    ASSERT_TRUE(store->Add(b, QStringLiteral("b")));  // a goes to its file at once, b's write starts
    ASSERT_TRUE(held.WaitStarted(2));
    EXPECT_EQ(store->GetPointCount(gpcOnDisk), 2);
    ExpectPoint(*store, 0, a);  // read back from its file
    store->ClearRight();
    held.Release();
    ASSERT_TRUE(store->WaitForSpills());
    EXPECT_EQ(store->GetStrings(), QStringList({"a"}));
    EXPECT_EQ(BackupFiles(*store), QStringList({QFileInfo(fileA).fileName()}));
    ExpectPoint(*store, 0, a);
}

TEST_F(HistoryStore, UndoAndRedoWhileFilesAreWrittenGiveEveryPointBack)
{
    auto store = MakeStore(2);  // two of these points in memory at most
    for (uint32_t i = 0; i < 8; ++i) {
        pictures.push_back(Pattern(640, 400, i + 1));
        ASSERT_TRUE(store->Add(pictures.back(), QStringLiteral("c%1").arg(i)));
        // Back and forth at once, while the write this commit started runs.
        for (int n : {int(i) / 2, int(i)}) {
            ExpectPoint(*store, n, pictures[size_t(n)]);
            store->StackUpdate(n, false);
            ASSERT_TRUE(store->OptimizeSizeInMemory(true)) << store->LastError().toStdString();
        }
    }
    ASSERT_TRUE(store->WaitForSpills());
    EXPECT_LE(store->GetAllPointSizeInMemory(), 2);
    for (int n = 7; n >= 0; --n)
        ExpectPoint(*store, n, pictures[size_t(n)]);
}

TEST_F(HistoryStore, FailedBackgroundWriteReachesTheHandlerAndKeepsThePoint)
{
    QStringList heard;
    TBmpManager::SetSpillErrorHandler([&](const QString& message) { heard << message; });
    auto store = MakeStore();
    const TBitmap32 first = Pattern(400, 300, 1);
    ASSERT_TRUE(store->Add(first, QStringLiteral("first")));

    // Writes past 100 KB fail as on a full disk.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    store->SetMaxSizeInMemoryMb(0);
    const bool optimized = store->OptimizeSizeInMemory(true);  // the write starts and the call returns
    QElapsedTimer waited;
    waited.start();
    while (heard.isEmpty() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    TBmpManager::SetSpillErrorHandler(nullptr);

    EXPECT_TRUE(optimized);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].contains(QStringLiteral("Не удалось выгрузить"))) << heard[0].toStdString();
    EXPECT_EQ(store->GetPointCount(gpcLoaded), 1);
    EXPECT_TRUE(BackupFiles(*store).isEmpty()) << "no partial file is left";
    ExpectPoint(*store, 0, first);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_UNDER_ASAN)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

long long ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

TEST_F(HistoryStore, ResidentMemoryStaysWithinTheLimitPlusOnePicture)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine: the resident size says nothing";
    // Pictures above the allocator's largest mapping threshold (32 MB), so
    // memory let go goes back to the system at once and the figure is exact.
    constexpr int kW = 4096, kH = 2304;
    constexpr long long kPicture = 4ll * kW * kH;
    constexpr int kLimitMb = 80;  // two of these pictures
    auto store = MakeStore(kLimitMb);
    TBitmap32 working = Pattern(kW, kH, 1);
    const long long before = ResidentBytes();
    ASSERT_GT(before, 0);
    for (int step = 0; step < 8; ++step) {
        working.Bits()[step] ^= 0x00FFFFFFu;  // an edit: the view gets memory of its own
        ASSERT_TRUE(store->Add(working, QStringLiteral("step %1").arg(step))) << store->LastError().toStdString();
        // As after every commit in the window: memory for the next edit is
        // laid out, within the same bound.
        store->PrepareEditMemory();
    }
    ASSERT_TRUE(store->WaitForSpills());
    const long long grown = ResidentBytes() - before;
    EXPECT_GE(store->GetPointCount(gpcOnDisk), 5);
    EXPECT_LE(grown, kLimitMb * 1048576ll + kPicture) << grown / 1048576 << " MB";
}

long long VmSizeBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Memory laid out for the next edit counts against the in-memory limit as a
// point would: with room for two pictures, the opened one gets its edit's
// memory laid out, but beside the opened picture and an edit's result no
// third picture's worth is; with room for three it is.
TEST_F(HistoryStore, EditMemoryIsLaidOutOnlyWithinTheInMemoryLimit)
{
    constexpr int kW = 1280, kH = 1024;  // 5 MB, 6 by the store's count
    const struct {
        int limitMb;
        int preparations;
    } cases[] = {{12, 1}, {18, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limitMb);
        auto store = MakeStore(c.limitMb);
        ASSERT_TRUE(store->Add(Pattern(kW, kH, 1), QStringLiteral("opened")));
        store->PrepareEditMemory();
        ASSERT_TRUE(store->WaitForSpills());
        EXPECT_EQ(store->EditMemoryPreparations(), 1);
        ASSERT_TRUE(store->Add(Pattern(kW, kH, 2), QStringLiteral("edit")));
        store->PrepareEditMemory();
        ASSERT_TRUE(store->WaitForSpills());
        EXPECT_EQ(store->GetPointCount(gpcOnDisk), 0);
        EXPECT_EQ(store->EditMemoryPreparations(), c.preparations);
    }
}

TEST_F(HistoryStore, AddThatRunsOutOfMemoryLeavesTheStoreAsItWas)
{
    auto store = MakeStore();
    AddFive(*store);
    ASSERT_TRUE(store->SetCurrent(2));
    const TBitmap32 huge(8000, 8000);  // 256 MB

    const long long vm = VmSizeBytes();
    ASSERT_GT(vm, 0);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = rlim_t(vm + 64ll * 1024 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool added = store->Add(huge, QStringLiteral("huge"));
    setrlimit(RLIMIT_AS, &saved);

    EXPECT_FALSE(added);
    EXPECT_FALSE(store->LastError().isEmpty());
    EXPECT_EQ(store->GetStrings(), QStringList({"c0", "c1", "c2", "c3", "c4"})) << "the redo steps are still there";
    EXPECT_EQ(store->ItemIndex(), 2);
    ExpectPoint(*store, 4, pictures[4]);
}

// A disk short of space gets back what the points held only in their files
// take: the oldest before the current one go, and the store names them. The
// first point (the picture as opened), the current one and the redo steps
// stay.
TEST_F(HistoryStore, DiskLimitDropsOldestPointsOnDiskButNeverTheFirstNorTheCurrentOne)
{
    auto store = MakeStore(0);
    AddFive(*store);
    ASSERT_TRUE(store->WaitForSpills());
    const QString firstFile = store->GetSavedFileName(0);
    const QString secondFile = store->GetSavedFileName(1);
    ASSERT_TRUE(store->SetCurrent(0));
    store->SetMinFreeSpaceOnDiskMb(INT_MAX);
    store->OptimizeSizeOnDisk();
    EXPECT_EQ(store->Count(), 5);

    ASSERT_TRUE(store->SetCurrent(3));
    store->ClearError();
    store->OptimizeSizeOnDisk();
    EXPECT_EQ(store->GetStrings(), QStringList({"c0", "c3", "c4"}));
    EXPECT_EQ(store->ItemIndex(), 1);
    EXPECT_EQ(store->LastError(), MSG_HISTORY_STEPS_DROPPED + QStringLiteral("\nc1\nc2"));
    EXPECT_TRUE(QFileInfo::exists(firstFile));
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    store->SetMinFreeSpaceOnDiskMb(0);
    ExpectPoint(*store, 0, pictures[0]);
    ExpectPoint(*store, 1, pictures[3]);
    ExpectPoint(*store, 2, pictures[4]);
}

// On a full disk every step stays in memory, whatever the memory limit: the
// store writes no file, drops nothing and says once that the disk is short
// (again only after the disk had room in between).
TEST_F(HistoryStore, FullDiskKeepsEveryStepInMemoryAndSaysSoOnce)
{
    HistoryDiskFullForTest() = true;
    auto restore = qScopeGuard([] { HistoryDiskFullForTest() = false; });
    auto store = MakeStore(0);
    store->SetMinFreeSpaceOnDiskMb(200);
    QStringList errors;
    for (uint32_t i = 0; i < 4; ++i) {
        pictures.push_back(Pattern(300, 200, i + 1));
        ASSERT_TRUE(store->Add(pictures.back(), QStringLiteral("c%1").arg(i))) << store->LastError().toStdString();
        errors << store->LastError();
    }
    ASSERT_TRUE(store->WaitForSpills()) << store->LastError().toStdString();
    const QString told = MSG_HISTORY_DISK_SHORT + QLatin1Char('\n') + QDir::toNativeSeparators(store->BackUpFolder());
    EXPECT_EQ(errors, QStringList({QString(), told, QString(), QString()}));
    EXPECT_EQ(store->GetPointCount(gpcLoaded), 4);
    EXPECT_TRUE(BackupFiles(*store).isEmpty());
    for (int n = 3; n >= 0; --n)
        ExpectPoint(*store, n, pictures[size_t(n)]);

    HistoryDiskFullForTest() = false;
    store->SetMaxSizeInMemoryMb(INT_MAX);
    ASSERT_TRUE(store->Add(Pattern(300, 200, 9), QStringLiteral("room")));
    EXPECT_TRUE(store->LastError().isEmpty()) << store->LastError().toStdString();
    HistoryDiskFullForTest() = true;
    ASSERT_TRUE(store->Add(Pattern(300, 200, 10), QStringLiteral("full again")));
    EXPECT_EQ(store->LastError(), told);
}

TEST_F(HistoryStore, DeleteLastStepsBackButKeepsTheFirstPoint)
{
    auto store = MakeStore();
    AddFive(*store);
    ASSERT_TRUE(store->SetCurrent(3));
    store->DeleteLast();
    EXPECT_EQ(store->GetStrings(), QStringList({"c0", "c1", "c2"}));
    EXPECT_EQ(store->ItemIndex(), 2);
    ASSERT_TRUE(store->SetCurrent(1));
    store->DeleteLast();
    EXPECT_EQ(store->GetStrings(), QStringList({"c0"}));
    store->DeleteLast();
    EXPECT_EQ(store->GetStrings(), QStringList({"c0"}));
    EXPECT_EQ(store->ItemIndex(), 0);
    ExpectPoint(*store, 0, pictures[0]);
}

TEST_F(HistoryStore, LimitsComeFromTheRegistryWithDefaults)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Qov Software\\Quarvelink"), true));
    for (const char* name :
         {"MaxSizeInMemoryMb", "MinFreePhisicalSizeInMemoryMb", "MaxPercentOfSizeInMemory", "MinFreeSpaceOnDiskMb"})
        reg.DeleteValue(QLatin1String(name));
    reg.WriteString(QStringLiteral("MaxPercentOfSizeInMemory"), QStringLiteral("not a number"));
    {
        TBmpManager store(dir.path());
        EXPECT_EQ(store.MaxSizeInMemoryMb(), 800);
        EXPECT_EQ(store.MinFreePhisicalSizeInMemoryMb(), 150);
        EXPECT_EQ(store.MaxPercentOfSizeInMemory(), 60);
        EXPECT_EQ(store.MinFreeSpaceOnDiskMb(), 200);
        store.SetMaxSizeInMemoryMb(33);
        store.SetMinFreeSpaceOnDiskMb(44);
    }
    TBmpManager next(dir.path());
    EXPECT_EQ(next.MaxSizeInMemoryMb(), 33);
    EXPECT_EQ(next.MinFreeSpaceOnDiskMb(), 44);
    EXPECT_EQ(next.MaxPercentOfSizeInMemory(), 60);
}

// The figures every commit weighs the history against are the system's own:
// a misread would keep nothing in memory (no memory seen free) or nothing
// on disk.
TEST(HistorySystemFigures, MemoryAndDiskAreTheSystemsOwn)
{
    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    const double totalMb = double(info.totalram) * info.mem_unit / 1048576.0;
    const int available = AvailablePhysicalMemoryMb();
    EXPECT_GT(available, 0);
    EXPECT_LE(available, totalMb + 1);
    const int load = PhysicalMemoryLoadPercent();
    EXPECT_NEAR(load, 100.0 * (totalMb - available) / totalMb, 5.0);
    EXPECT_FALSE(PhysicalMemoryIsShort(0, 100));
    EXPECT_TRUE(PhysicalMemoryIsShort(available + 4096, 100));
    EXPECT_FALSE(PhysicalMemoryIsShort(0, load + 3));
    if (load >= 3) {
        EXPECT_TRUE(PhysicalMemoryIsShort(0, load - 3));
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStorageInfo storage(dir.path());
    const double freeMb = double(std::min(storage.bytesAvailable(), storage.bytesFree())) / 1048576.0;
    EXPECT_NEAR(FreeDiskSpaceMb(dir.path()), freeMb, std::max(16.0, freeMb / 100));
    // The history's folder is made at its first spill: its file system is asked.
    EXPECT_NEAR(FreeDiskSpaceMb(dir.filePath(QStringLiteral("not/made/yet"))), freeMb, std::max(16.0, freeMb / 100));
}

// ---------------------------------------------------------------------------
// Running copies and their scratch folders

int DeadId(int offset)
{
    QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
    int pidMax = 4194304;
    if (f.open(QIODevice::ReadOnly))
        pidMax = f.readAll().trimmed().toInt();
    return pidMax + offset;  // no process can have an id above pid_max
}

TEST(HistoryInstances, TheListKnowsLiveAndDeadCopies)
{
    TRegistry reg;
    reg.DeleteKey(InstanceListKey());
    const int dead = DeadId(1);
    const int live = int(getppid());
    ASSERT_FALSE(IsInstanceAlive(dead));
    ASSERT_TRUE(IsInstanceAlive(live));
    EXPECT_FALSE(IsInstanceAlive(0));
    EXPECT_FALSE(IsInstanceAlive(-1));

    RegisterInstanceHandle();
    RegisterInstanceHandle();  // listed once
    ASSERT_TRUE(reg.OpenKey(InstanceListKey(), false));
    ASSERT_EQ(reg.GetValueNames(), QStringList({"Handle0"}));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Handle0")), CurrentInstanceId());
    EXPECT_EQ(FindDeadInstanceHandle(false), 0);

    reg.WriteInteger(QStringLiteral("Handle5"), live);
    reg.WriteInteger(QStringLiteral("Handle7"), dead);
    EXPECT_EQ(FindDeadInstanceHandle(false), live);
    EXPECT_EQ(FindDeadInstanceHandle(true), dead);
    RemoveDeadInstanceHandles();
    EXPECT_EQ(FindDeadInstanceHandle(true), 0);
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Handle0", "Handle5"}));

    UnregisterInstanceHandle();
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Handle5"}));
    RegisterInstanceHandle();
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("Handle0")));
    UnregisterInstanceHandle();
}

TEST(HistoryInstances, DeadCopiesFoldersAreRemovedLiveOnesStay)
{
    QTemporaryDir data;
    const QString backups = TBmpManager::BackUpParentFolder(data.path());
    const QString images = data.path() + QStringLiteral("/Temp/Images");
    const QString dead = QString::number(DeadId(1));
    const QString listedDead = QString::number(DeadId(2));
    const QString live = QString::number(getppid());
    const QString own = QString::number(getpid());
    for (const QString& parent : {backups, images})
        for (const QString& name : {dead, listedDead, live, QStringLiteral("keep-me"), own}) {
            ASSERT_TRUE(QDir().mkpath(parent + "/" + name + "/sub"));
            QFile f(parent + "/" + name + "/sub/0.bmp");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    TRegistry reg;
    reg.DeleteKey(InstanceListKey());
    ASSERT_TRUE(reg.OpenKey(InstanceListKey(), true));
    reg.WriteInteger(QStringLiteral("Handle0"), listedDead.toInt());
    reg.WriteInteger(QStringLiteral("Handle1"), live.toInt());

    {
        TBmpManager store(data.path());
        EXPECT_FALSE(QFileInfo::exists(backups + "/" + dead));
        EXPECT_FALSE(QFileInfo::exists(backups + "/" + listedDead));
        EXPECT_TRUE(QFileInfo::exists(backups + "/" + live + "/sub/0.bmp"));
        EXPECT_TRUE(QFileInfo::exists(backups + "/keep-me/sub/0.bmp"));
        EXPECT_TRUE(QDir(backups + "/" + own).isEmpty()) << "this copy starts with an empty folder";
        EXPECT_EQ(reg.GetValueNames(), QStringList({"Handle1"}));
    }
    EXPECT_FALSE(QFileInfo::exists(backups + "/" + own));

    // The one cleanup removed the dead copies' previews with their backups,
    // before it took them off the list: nothing is left for another pass.
    EXPECT_EQ(CleanupDeadInstanceFolders(images), 0);
    EXPECT_FALSE(QFileInfo::exists(images + "/" + dead));
    EXPECT_FALSE(QFileInfo::exists(images + "/" + listedDead));
    EXPECT_TRUE(QFileInfo::exists(images + "/" + live + "/sub/0.bmp"));
    EXPECT_TRUE(QFileInfo::exists(images + "/" + own + "/sub/0.bmp"));
    EXPECT_TRUE(QFileInfo::exists(images + "/keep-me"));
    EXPECT_EQ(CleanupDeadInstanceFolders(data.path() + "/none"), 0);
}

TEST(HistoryFiles, WriteAndReadRoundTripAndRefuseAnotherPicture)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.bmp"));
    const TBitmap32 odd = Pattern(13, 5, 3);
    THistoryFileInfo info;
    QString error;
    ASSERT_TRUE(WriteHistoryFile(name, odd, &info, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(name).size(), 54 + 13 * 4 * 5);
    TBitmap32 back;
    ASSERT_TRUE(ReadHistoryFile(name, info, back, &error)) << error.toStdString();
    EXPECT_TRUE(back == odd);

    THistoryFileInfo other = info;
    other.width = 12;
    EXPECT_FALSE(ReadHistoryFile(name, other, back, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WriteHistoryFile(dir.filePath(QStringLiteral("no/such/folder.bmp")), odd, &info, &error));
    EXPECT_FALSE(error.isEmpty());

    // A FIFO or a device in place of a backup is refused at once, never waited on.
    const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.bmp"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& stand : {fifo, zero}) {
        error.clear();
        EXPECT_FALSE(ReadHistoryFile(stand, info, back, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}


// The checksum a backup is read against, by plain scalar arithmetic: sixteen
// lanes of running sums modulo 2^32 over 32-bit words, the words past the
// last whole group of sixteen in the first lane, folded into 64 bits.
uint64_t ScalarChecksum(const TBitmap32& bmp)
{
    const size_t n = size_t(bmp.Width()) * size_t(bmp.Height());
    uint32_t a[16], b[16] = {};
    for (uint32_t j = 0; j < 16; ++j)
        a[j] = j + 1;
    const TColor32* p = bmp.Bits();
    const size_t whole = n / 16 * 16;
    for (size_t i = 0; i < n; ++i) {
        const size_t lane = i < whole ? i % 16 : 0;
        a[lane] += p[i];
        b[lane] += a[lane];
    }
    uint64_t h = n;
    for (int j = 0; j < 16; ++j)
        h = (h ^ ((uint64_t(a[j]) << 32) | b[j])) * 0x9E3779B185EBCA87ull;
    return h;
}

TEST(HistoryFiles, ChecksumIsStableAndEveryChangedOrMovedWordIsRefused)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.bmp"));
    // Sizes with and without a partial group of sixteen words, and one past
    // the first megabyte the file is read in.
    for (const auto& size : {std::pair{1, 1}, {16, 1}, {13, 5}, {601, 449}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        const TBitmap32 picture = Pattern(size.first, size.second, 7);
        THistoryFileInfo info;
        QString error;
        ASSERT_TRUE(WriteHistoryFile(name, picture, &info, &error)) << error.toStdString();
        EXPECT_EQ(info.checksum, ScalarChecksum(picture));
        TBitmap32 back;
        ASSERT_TRUE(ReadHistoryFile(name, info, back, &error)) << error.toStdString();
        EXPECT_TRUE(back == picture);

        // One word changed (first, in a later lane, at the megabyte seam, the
        // last), or two neighbours swapped.
        const qint64 words = qint64(size.first) * size.second;
        for (const qint64 at : {qint64(0), qint64(17), qint64(262144), words - 1, qint64(-2)}) {
            const bool swap = at == -2;
            const qint64 word = swap ? words / 2 - 1 : at;
            if (word < 0 || word >= words || (swap && words < 2))
                continue;
            SCOPED_TRACE(swap ? "swap" : std::to_string(word));
            ASSERT_TRUE(WriteHistoryFile(name, picture, &info, &error));
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(54 + word * 4);
            QByteArray bytes = f.read(swap ? 8 : 4);
            if (swap)
                bytes = bytes.mid(4) + bytes.left(4);
            else
                bytes[1] = char(bytes[1] ^ 0x40);
            f.seek(54 + word * 4);
            f.write(bytes);
            f.close();
            EXPECT_FALSE(ReadHistoryFile(name, info, back, &error));
        }
    }
}

}  // namespace
