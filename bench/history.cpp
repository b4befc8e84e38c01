// Costs of the undo history on a 24 MP picture, each next to its yardstick:
// a commit held in memory and a commit past the in-memory limit (a point then
// goes to its backup file), each against one memcpy of the picture; an undo
// to a point written to disk against reading its backup file back with
// plain read() calls (the memcpy printed beside it); a step sent to disk and
// read back against plainly writing and reading the same bytes.
#include "document/history/BmpManager.h"
#include "document/history/HistoryFiles.h"
#include "platform/gr32/TBitmap32.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchTiming.h"
#include "bench/support/Compare.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

QString g_folder;  // scratch folder of this run

const TBitmap32& Picture()
{
    static const TBitmap32 picture = [] {
        TBitmap32 b(kW, kH);
        uint32_t s = 12345;
        for (size_t i = 0; i < b.PixelCount(); ++i) {
            s = s * 1664525u + 1013904223u;
            b.Bits()[i] = 0xFF000000u | (s >> 8);
        }
        return b;
    }();
    return picture;
}

std::unique_ptr<TBmpManager> MakeStore()
{
    auto store = std::make_unique<TBmpManager>(g_folder);
    store->SetMaxSizeInMemoryMb(1 << 30);
    store->SetMinFreePhisicalSizeInMemoryMb(0);
    store->SetMaxPercentOfSizeInMemory(100);
    store->SetMinFreeSpaceOnDiskMb(0);
    return store;
}

// Yardstick: one copy of the picture into a new bitmap (what copying a
// bitmap costs in this program, page faults included).
void BM_CopyIntoNewBuffer(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    for (auto _ : state) {
        TBitmap32 dst(src);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.ByteSize()));
}
BENCHMARK(BM_CopyIntoNewBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Yardstick: one copy of the picture into a buffer already in use.
void BM_CopyIntoExistingBuffer(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(kW, kH);
    for (auto _ : state) {
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.ByteSize()));
}
BENCHMARK(BM_CopyIntoExistingBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A commit: the picture is added after the first point (the step added in
// the previous round is dropped as redo tail, as after an undo).
void BM_HistoryCommit(benchmark::State& state)
{
    auto store = MakeStore();
    const TBitmap32& picture = Picture();
    store->Add(picture, QStringLiteral("first"));
    for (auto _ : state) {
        store->SetCurrent(0);
        if (!store->Add(picture, QStringLiteral("step")))
            state.SkipWithError("add failed");
    }
}
BENCHMARK(BM_HistoryCommit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Undo and redo of a step in memory, the view taking the stored picture
// (the copy the main view needs is counted). Time is per move.
void BM_HistoryUndoRedo(benchmark::State& state)
{
    auto store = MakeStore();
    TBitmap32 second = Picture();
    second.Bits()[0] ^= 1;
    store->Add(Picture(), QStringLiteral("first"));
    store->Add(second, QStringLiteral("second"));
    TBitmap32 view = second;
    int target = 0;
    for (auto _ : state) {
        const auto bmp = store->GetBitmap(target);
        if (!bmp) {
            state.SkipWithError("point lost");
            break;
        }
        view = *bmp;
        target ^= 1;
    }
    benchmark::DoNotOptimize(view.Bits());
}
BENCHMARK(BM_HistoryUndoRedo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A point sent to its backup file and read back.
void BM_HistorySpillAndReload(benchmark::State& state)
{
    auto store = MakeStore();
    const TBitmap32& picture = Picture();
    store->Add(picture, QStringLiteral("first"));
    for (auto _ : state) {
        state.PauseTiming();
        store->SetCurrent(0);
        store->Add(picture, QStringLiteral("step"));  // also drops last round's point and file
        state.ResumeTiming();
        if (!store->SavePointToDisk(1) || !store->GetBitmap(1))
            state.SkipWithError("spill failed");
    }
}
BENCHMARK(BM_HistorySpillAndReload)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Yardstick: write `bytes` to a file in 4 MB blocks and read them back.
void PlainWriteRead(benchmark::State& state, size_t bytes)
{
    const QString name = g_folder + QStringLiteral("/plain.bin");
    std::unique_ptr<char[]> data(new char[bytes]);
    std::memcpy(data.get(), Picture().Bits(), std::min(bytes, Picture().ByteSize()));
    std::unique_ptr<char[]> back(new char[bytes]);
    std::memset(back.get(), 0, bytes);
    bool warm = false;  // the first round lays out the file's pages; it is not timed
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(name);
        if (!warm) {
            QFile once(name);
            warm = once.open(QIODevice::WriteOnly) && once.write(data.get(), qint64(bytes)) == qint64(bytes);
            once.close();
            QFile::remove(name);
        }
        state.ResumeTiming();
        constexpr qint64 kBlock = 4 << 20;
        QFile out(name);
        bool written = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        for (qint64 at = 0; written && at < qint64(bytes); at += kBlock) {
            const qint64 n = std::min(kBlock, qint64(bytes) - at);
            written = out.write(data.get() + at, n) == n;
        }
        written = written && out.flush();
        out.close();
        QFile in(name);
        bool read = in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        for (qint64 at = 0; read && at < qint64(bytes); at += kBlock) {
            const qint64 n = std::min(kBlock, qint64(bytes) - at);
            read = in.read(back.get() + at, n) == n;
        }
        if (!written || !read)
            state.SkipWithError("plain file failed");
        benchmark::DoNotOptimize(back.get());
    }
    QFile::remove(name);
}
// The same bytes as a backup file: its header and the picture's pixels.
void BM_PlainWriteReadSameBytes(benchmark::State& state) { PlainWriteRead(state, 54 + Picture().ByteSize()); }
BENCHMARK(BM_PlainWriteReadSameBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    using namespace benchsupport;
    PinOneThread();
    // Never touch the real user's settings or data folder.
    g_folder = QString::fromStdString(PrivateHome()) + QStringLiteral("/data/Qov Software/Quarvelink");
    Picture();

    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The store as the editor uses it: a working picture that every edit
    // gives memory of its own (not timed), committed by Add. memcpy of the
    // picture is the yardstick; it has no threads, so one thread each.
    const Work copy = MemcpyOfPicture(Picture().ByteSize());
    TBitmap32 working = Picture();
    uint32_t edits = 0;
    auto edit = [&] { working.Bits()[edits++ % 1000] ^= 0x00010101u; };
    {
        auto store = MakeStore();
        store->Add(working, QStringLiteral("first"));
        Compare("commit, history in memory", Task([&] {
            store->SetCurrent(0);
            edit();
        }, [&] { store->Add(working, QStringLiteral("step")); }), "memcpy of the picture", copy, 1.2);
    }
    {
        // Two pictures fit in memory; every further commit sends the least
        // recently used point to its backup file. Between commits the write
        // started by the one before is let finish, as a user's pause would.
        auto store = MakeStore();
        store->SetMaxSizeInMemoryMb(200);
        for (int i = 0; i < 4; ++i) {
            edit();
            store->Add(working, QStringLiteral("step"));
        }
        // A commit (and an undo) leaves a backup file being written in the
        // background: the copy waits for it (not timed), so that it runs on
        // a quiet core.
        const Task quietCopy([&] { store->WaitForSpills(); }, copy);
        Compare("commit past the in-memory limit", Task([&] {
            store->WaitForSpills();
            edit();
        }, [&] { store->Add(working, QStringLiteral("step")); }), "memcpy of the picture", quietCopy, 1.2);
        CompareOneThread("commit past the in-memory limit, no pause", Task(edit, [&] {
            store->Add(working, QStringLiteral("step"));
        }), "memcpy of the picture", quietCopy, kNoTarget);

        // Undo to a point already written to disk: read back, made current,
        // the limits enforced again (another point starts for the disk).
        int target = 1;
        std::shared_ptr<const TBitmap32> view;
        const Task undo([&] {
            target = target == 1 ? 2 : 1;
            store->SavePointToDisk(target);
            store->WaitForSpills();
            view.reset();
        }, [&] {
            view = store->GetBitmap(target);
            store->StackUpdate(target, false);
            store->OptimizeSizeInMemory(true);
        });
        // The yardstick is the same file read back plainly (the file cache's
        // copy, which no undo from disk avoids), after the background write
        // as for the memcpy; the memcpy is printed beside it.
        const Task quietRead([&] { store->WaitForSpills(); },
                             PlainReadOfFile([&] { return QFile::encodeName(store->GetSavedFileName(target)).toStdString(); },
                                             54 + Picture().ByteSize()));
        Compare("undo to a point written to disk", undo, "read() of its backup file, nothing checked", quietRead, 2.0);
        Compare("undo to a point written to disk", undo, "memcpy of the picture", quietCopy, kNoTarget);
        CompareOneThread("undo to a point written to disk, the read only (GetBitmap)", Task([&] {
            target = target == 1 ? 2 : 1;
            store->SavePointToDisk(target);
            store->WaitForSpills();
            view.reset();
        }, [&] { view = store->GetBitmap(target); }), "memcpy of the picture", copy, kNoTarget);
        store->WaitForSpills();
    }
    {
        // The read alone: a backup file into memory already in use.
        const QString name = g_folder + QStringLiteral("/read.bmp");
        THistoryFileInfo info;
        QString why;
        if (!WriteHistoryFile(name, Picture(), &info, &why))
            return 2;
        TBitmap32 back(kW, kH);
        CompareOneThread("read a backup file (ReadHistoryFile)", [&] { ReadHistoryFile(name, info, back, &why); },
                         "memcpy of the picture", copy, kNoTarget);
        // Where the undo's time goes: the system's copy out of the file cache
        // alone (the same file read into the same memory in 1 MB calls,
        // nothing checked) against memcpy, and the whole read against it
        // (the rest is the checksum and the checks).
        const QByteArray path = QFile::encodeName(name);
        const Work plainRead = [&] {
            const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char* into = reinterpret_cast<char*>(back.Bits());
            size_t left = back.ByteSize();
            char header[54];
            bool ok = read(fd, header, sizeof header) == ssize_t(sizeof header);
            while (ok && left > 0) {
                const ssize_t got = read(fd, into, std::min<size_t>(left, 1 << 20));
                ok = got > 0;
                into += ok ? got : 0;
                left -= ok ? size_t(got) : 0;
            }
            close(fd);
        };
        CompareOneThread("read() of a backup file into memory in use, nothing checked", plainRead,
                         "memcpy of the picture", copy, kNoTarget);
        CompareOneThread("read a backup file (ReadHistoryFile)", [&] { ReadHistoryFile(name, info, back, &why); },
                         "read() of the same file, nothing checked", plainRead, kNoTarget);
        QFile::remove(name);
    }
    return 0;
}
