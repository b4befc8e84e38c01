#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/PixelMemory.h"
#include "platform/gr32/BandAccessCounts.h"
#include "platform/parallel/WorkerFailure.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/parallel/ParallelFor.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Large pictures get memory aligned to huge pages and ask the kernel for
// them: a 96 MB picture is then mapped with 48 faults instead of 24576.
constexpr size_t kHugePage = size_t(2) << 20;

// Maps the pages of [p, p + bytes) by writing to each without changing what
// it holds (an atomic "or 0", so a write of the picture's own to the same
// page meanwhile is kept). Each first write is a page fault, which the
// kernel serves under a lock of that one mapping. Asking the kernel to map
// a range (MADV_POPULATE_WRITE) holds the whole address space instead, and
// the kernel lets other programs run while it clears each huge page: on a
// busy machine a worker waiting for its turn inside that call kept the
// interface thread's own mapping of a window's memory (a wait notice being
// put up) waiting 100 ms and more.
void MapByWriting(void* p, size_t bytes) noexcept
{
    constexpr size_t kPage = 4096;
    auto* at = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < bytes; i += kPage)
        __atomic_fetch_or(at + i, static_cast<unsigned char>(0), __ATOMIC_RELAXED);
}

std::atomic<long> g_liveBuffers{0};
std::atomic<long long> g_liveBytes{0};
std::atomic<long> g_inBandWriteAccesses{0};
std::atomic<long> g_inBandCopies{0};

size_t HugeRounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
bool IsLarge(size_t bytes) { return bytes >= 2 * kHugePage; }

// Blocks below the pool's size (screen-sized previews and their display
// copies, a decoder's row buffers, small pictures) come from malloc. By
// default glibc maps each one above 128 KB afresh and unmaps it when freed,
// and gives a freed heap top back to the kernel, so every paint, preview and
// decode paid again for faulting and clearing those pages one by one. Kept
// in the heap instead, freed blocks are handed out again already mapped.
// The pool's own blocks (4 MB and more) stay outside malloc's heap, so what
// is kept here is bounded by the smaller blocks' working set.
const bool g_mallocKeepsFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, int(2 * kHugePage));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
}();

// Large buffers freed lately, kept mapped for the next picture of the same
// size. The first write to fresh memory is what costs: every page is
// faulted, cleared and mapped (on a virtual machine each first touch also
// traps to the host), far more than decoding a photo into it. A picture
// freed while another of its size is made (a history point dropped while a
// command makes its result, the previous photo while the next opens, a
// preview replaced by the next) so takes memory already in place.
//
// One picture's buffer at most, within a share of the machine's memory, the
// older let go first: the history's memory setting promises the user no more
// than one picture beyond it, and the spare is that picture. Beside it one
// buffer of a quarter of its size or less may stay: the view's shrunk copy
// of a photo, which each open makes again next to the photo. A buffer nobody
// took for a while goes back to the system, so an idle program holds no
// memory for pictures it no longer has.
constexpr auto kSpareLife = std::chrono::seconds(15);

size_t SpareCap()
{
    static const size_t cap = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        const size_t eighth = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) / 8 : size_t(256) << 20;
        return std::min(eighth, size_t(768) << 20);
    }();
    return cap;
}

struct Spare {
    void* p = nullptr;
    size_t rounded = 0;
    std::chrono::steady_clock::time_point freed;
};

struct SparePool {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Spare> spares;  // oldest first
    size_t bytes = 0;
    bool releaserRunning = false;
    // Blocks being mapped ahead of the picture that needs them
    // (PreparePixelMemory); a picture of the size takes one as it is.
    std::vector<Spare> preparing;
    // A picture of another size is being made: the mapping ahead stops
    // and keeps what it has done, as it would only slow that picture down.
    bool stopPreparing = false;

    // Gives back to the system what nobody took within kSpareLife; runs
    // on a thread of its own while anything is kept.
    void ReleaseUnused()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!spares.empty()) {
            const auto due = spares.front().freed + kSpareLife;
            if (wake.wait_until(hold, due) == std::cv_status::no_timeout)
                continue;  // something changed: look again
            std::vector<void*> old;
            const auto now = std::chrono::steady_clock::now();
            while (!spares.empty() && spares.front().freed + kSpareLife <= now) {
                old.push_back(spares.front().p);
                bytes -= spares.front().rounded;
                spares.erase(spares.begin());
            }
            hold.unlock();
            for (void* p : old)
                std::free(p);
            hold.lock();
        }
        releaserRunning = false;
    }
};

SparePool& Spares()
{
    static SparePool* pool = new SparePool;  // never destroyed: frees may come late at exit
    return *pool;
}

// Mapping a block is clearing its pages, which one thread does at a
// fraction of the memory's speed: a few workers map it a huge page at a
// time, as the picture's own writing would share it. No more than a few:
// the system hands out fresh pages one at a time (on a virtual machine from
// the host), so threads mapping side by side wait on each other, and past
// three or four the time stops shrinking while the processor time grows.
constexpr int kMappingThreads = 4;

void MapNow(void* p, size_t bytes)
{
    constexpr size_t kPiece = kHugePage;
    const int pieces = int((bytes + kPiece - 1) / kPiece);
    qv::ParallelFor(pieces, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const size_t begin = size_t(i) * kPiece;
            MapByWriting(static_cast<char*>(p) + begin, std::min(kPiece, bytes - begin));
        }
    }, (pieces + kMappingThreads - 1) / kMappingThreads);
}

// The smallest block larger than `rounded` that serves a picture of that
// size (at least a quarter of the block); blocks.size() when none does.
size_t SmallestServing(const std::vector<Spare>& blocks, size_t rounded)
{
    size_t best = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t size = blocks[i].rounded;
        if (size > rounded && rounded >= size / 4 && (best == blocks.size() || size < blocks[best].rounded))
            best = i;
    }
    return best;
}

// What a larger block holds beyond the picture it now serves goes back to
// the system.
void GiveBackTail(void* block, size_t blockSize, size_t rounded)
{
    if (blockSize > rounded)
        madvise(static_cast<char*>(block) + rounded, blockSize - rounded, MADV_DONTNEED);
}

void* TakeLarge(size_t rounded, bool mapNow)
{
    SparePool& pool = Spares();
    void* larger = nullptr;
    size_t largerSize = 0;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        // The most lately freed buffer of the size: its pages are the most
        // likely to be in the caches still.
        for (size_t i = pool.spares.size(); i-- > 0;) {
            if (pool.spares[i].rounded == rounded) {
                void* p = pool.spares[i].p;
                pool.bytes -= rounded;
                pool.spares.erase(pool.spares.begin() + std::ptrdiff_t(i));
                return p;
            }
        }
        // A larger spare serves a picture of at least a quarter of it (a
        // photo halved, a crop): its pages are mapped already, where fresh
        // ones would cost more than making the picture (on a virtual machine
        // many times more). What the picture does not need goes back to the
        // system. A small picture (the view's shrunk copy) leaves the spare
        // to the full-size picture it was kept for.
        const size_t best = SmallestServing(pool.spares, rounded);
        if (best < pool.spares.size()) {
            larger = pool.spares[best].p;
            largerSize = pool.spares[best].rounded;
            pool.bytes -= largerSize;
            pool.spares.erase(pool.spares.begin() + std::ptrdiff_t(best));
        }
    }
    if (larger) {
        GiveBackTail(larger, largerSize, rounded);
        return larger;
    }
    // A block still being mapped ahead for this size is taken as it is, and
    // what is left of it mapped here: the worker mapping it has a low
    // priority, and on a busy machine it may not run again for long. A
    // block laid out for a larger picture serves one of at least a quarter
    // of it, as a larger spare does (the first edit after an open halves the
    // photo): its mapping begins at its start, so the smaller picture finds
    // its pages mapped.
    void* prepared = nullptr;
    size_t preparedSize = 0;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        const auto exact = std::find_if(pool.preparing.begin(), pool.preparing.end(),
                                        [rounded](const Spare& s) { return s.rounded == rounded; });
        const size_t best = exact != pool.preparing.end() ? size_t(exact - pool.preparing.begin())
                                                          : SmallestServing(pool.preparing, rounded);
        if (best < pool.preparing.size()) {
            prepared = pool.preparing[best].p;
            preparedSize = pool.preparing[best].rounded;
            pool.preparing.erase(pool.preparing.begin() + std::ptrdiff_t(best));
        }
    }
    if (prepared) {
        GiveBackTail(prepared, preparedSize, rounded);
        if (mapNow)
            MapNow(prepared, rounded);
        return prepared;
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.preparing.empty())
            pool.stopPreparing = true;
    }
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, rounded) != 0)
        return nullptr;
    // Huge pages where the system gives them on request, and every page
    // mapped in one call: a trap per 4 KB page, taken while the picture is
    // written, costs several times the clearing itself.
    madvise(p, rounded, MADV_HUGEPAGE);
    if (mapNow)
        MapNow(p, rounded);
    return p;
}

// Keeps the newest spare and, of the others, the newest that is at most a
// quarter of it or it of that one; the rest go to `old`, the smaller first
// when the two together pass the cap. Called with the pool's lock held.
void KeepSparesWithinBounds(SparePool& pool, std::vector<void*>& old)
{
    std::vector<Spare>& spares = pool.spares;
    const auto drop = [&](size_t i) {
        old.push_back(spares[i].p);
        pool.bytes -= spares[i].rounded;
        spares.erase(spares.begin() + std::ptrdiff_t(i));
    };
    while (spares.size() > 1) {
        const size_t newest = spares.back().rounded;
        size_t partner = spares.size() - 1;
        for (size_t i = spares.size() - 1; i-- > 0;) {
            const size_t size = spares[i].rounded;
            if (std::min(size, newest) <= std::max(size, newest) / 4) {
                partner = i;
                break;
            }
        }
        if (spares.size() == 2 && partner == 0)
            break;
        drop(partner == 0 ? 1 : 0);
    }
    if (spares.size() == 2 && pool.bytes > SpareCap())
        drop(spares[0].rounded <= spares[1].rounded ? 0 : 1);
    while (!spares.empty() && pool.bytes > SpareCap())
        drop(0);
}

void GiveLarge(void* p, size_t rounded)
{
    SparePool& pool = Spares();
    std::vector<void*> old;
    bool startReleaser = false;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (rounded > SpareCap()) {
            old.push_back(p);
        } else {
            pool.spares.push_back({p, rounded, std::chrono::steady_clock::now()});
            pool.bytes += rounded;
            KeepSparesWithinBounds(pool, old);
            startReleaser = !pool.spares.empty() && !pool.releaserRunning;
            if (startReleaser)
                pool.releaserRunning = true;
        }
    }
    for (void* q : old)
        std::free(q);
    if (startReleaser) {
        try {
            std::thread(qv::Guarded([&pool] { pool.ReleaseUnused(); })).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the spares are let go at once instead.
            ReleaseSparePixelMemory();
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.releaserRunning = false;
        }
    }
}

// Frees a pixel buffer and keeps the count of live ones.
struct FreePixels {
    size_t bytes = 0;
    void operator()(TColor32* p) const
    {
        GivePixelMemory(p, bytes);
        g_liveBuffers.fetch_sub(1, std::memory_order_relaxed);
        g_liveBytes.fetch_sub((long long)bytes, std::memory_order_relaxed);
    }
};

std::shared_ptr<TColor32> AllocatePixels(size_t count, bool mapNow)
{
    if (count > SIZE_MAX / sizeof(TColor32))
        throw std::bad_alloc();
    const size_t bytes = count * sizeof(TColor32);
    void* p = TakePixelMemory(bytes, mapNow);
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
    g_liveBytes.fetch_add((long long)bytes, std::memory_order_relaxed);
    try {
        return std::shared_ptr<TColor32>(static_cast<TColor32*>(p), FreePixels{bytes});
    } catch (...) {
        FreePixels{bytes}(static_cast<TColor32*>(p));
        throw;
    }
}

// Rows of a full-size picture per band of a parallel copy or fill.
constexpr int kRowsPerBand = 16;

// Copies n pixels on the worker threads, in bands of whole rows.
void ParallelCopy(TColor32* __restrict d, const TColor32* __restrict s, int width, int height)
{
    qv::ParallelFor(height, [&](int y0, int y1) {
        std::memcpy(d + size_t(y0) * size_t(width), s + size_t(y0) * size_t(width),
                    size_t(y1 - y0) * size_t(width) * sizeof(TColor32));
    }, kRowsPerBand);
}

}  // namespace

void AdviseHugePages(void* p, size_t bytes) noexcept
{
    constexpr uintptr_t kPage = 4096;
    if (!p || !IsLarge(bytes))
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end <= begin)
        return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    MapByWriting(reinterpret_cast<void*>(begin), end - begin);
}

void* TakePixelMemory(size_t bytes, bool mapNow)
{
    void* p = IsLarge(bytes) ? TakeLarge(HugeRounded(bytes), mapNow) : std::malloc(std::max<size_t>(bytes, 1));
    if (!p)
        throw std::bad_alloc();
    return p;
}

void GivePixelMemory(void* p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (IsLarge(bytes))
        GiveLarge(p, HugeRounded(bytes));
    else
        std::free(p);
}

void PreparePixelMemory(size_t bytes)
{
    if (!IsLarge(bytes))
        return;
    const size_t rounded = HugeRounded(bytes);
    SparePool& pool = Spares();
    const auto ownSize = [rounded](const Spare& s) { return s.rounded == rounded; };
    {
        // A spare of the size was a picture's: mapped already.
        std::lock_guard<std::mutex> hold(pool.lock);
        if (std::any_of(pool.spares.begin(), pool.spares.end(), ownSize))
            return;
    }
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, rounded) != 0)
        return;
    madvise(p, rounded, MADV_HUGEPAGE);
    // One huge page at a time, so a picture that takes the block meanwhile
    // (TakeLarge) finds most of what was done. Mapping never changes what a
    // page holds, so the last step may overlap that picture's writes.
    MapByWriting(p, std::min(rounded, kHugePage));
    const auto stillOurs = [&pool, p] {
        return std::any_of(pool.preparing.begin(), pool.preparing.end(), [p](const Spare& s) { return s.p == p; });
    };
    try {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.preparing.push_back({p, rounded, std::chrono::steady_clock::now()});
        pool.stopPreparing = false;
    } catch (const std::bad_alloc&) {
        std::free(p);
        return;
    }
    for (size_t at = kHugePage; at < rounded; at += kHugePage) {
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (!stillOurs())
                return;  // a picture has it, and maps the rest itself
            if (pool.stopPreparing)
                break;  // kept half mapped: its taker's writes map the rest
        }
        MapByWriting(static_cast<char*>(p) + at, std::min(kHugePage, rounded - at));
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!stillOurs())
            return;
        std::erase_if(pool.preparing, [p](const Spare& s) { return s.p == p; });
        pool.stopPreparing = false;
    }
    GiveLarge(p, rounded);
}

TPixelMapAhead::TPixelMapAhead(void* block, size_t bytes) : m_block(static_cast<char*>(block)), m_bytes(bytes)
{
    if (!block || !IsLarge(bytes) || qv::ParallelThreadCount() <= 1) {
        m_mapped.store(bytes);
        return;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_mapped.store(bytes);  // no thread to be had: the writer maps as it writes
    }
}

void TPixelMapAhead::Run() noexcept
{
    for (size_t at = 0; at < m_bytes && !m_stop.load(std::memory_order_relaxed); at += kHugePage) {
        const size_t end = std::min(m_bytes, at + kHugePage);
        MapByWriting(m_block + at, end - at);
        m_mapped.store(end, std::memory_order_release);
        m_mapped.notify_all();
    }
    // Stopped early, the writer maps the rest with its own writes.
    m_mapped.store(m_bytes, std::memory_order_release);
    m_mapped.notify_all();
}

void TPixelMapAhead::WaitUntilMapped(size_t bytes) const
{
    bytes = std::min(bytes, m_bytes);
    for (size_t now = m_mapped.load(std::memory_order_acquire); now < bytes;
         now = m_mapped.load(std::memory_order_acquire))
        m_mapped.wait(now, std::memory_order_acquire);
}

void TPixelMapAhead::Stop()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

size_t PreparingPixelMemoryBytes()
{
    SparePool& pool = Spares();
    std::lock_guard<std::mutex> hold(pool.lock);
    size_t bytes = 0;
    for (const Spare& s : pool.preparing)
        bytes += s.rounded;
    return bytes;
}

size_t SparePixelMemoryBytes()
{
    SparePool& pool = Spares();
    std::lock_guard<std::mutex> hold(pool.lock);
    return pool.bytes;
}

void ReleaseSparePixelMemory()
{
    SparePool& pool = Spares();
    std::vector<Spare> old;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        old.swap(pool.spares);
        pool.bytes = 0;
    }
    pool.wake.notify_all();
    for (const Spare& spare : old)
        std::free(spare.p);
}

long TBitmap32::LiveBuffers() { return g_liveBuffers.load(std::memory_order_relaxed); }

long long TBitmap32::LiveBufferBytes() { return g_liveBytes.load(std::memory_order_relaxed); }

long qv::InBandWriteAccesses() { return g_inBandWriteAccesses.load(std::memory_order_relaxed); }

long qv::InBandCopies() { return g_inBandCopies.load(std::memory_order_relaxed); }

void TBitmap32::Allocate(size_t count, bool mapNow)
{
    m_owner.reset();  // the old memory goes before the new is taken
    m_data = nullptr;
    m_opaqueKnown = false;
    if (count) {
        m_owner = AllocatePixels(count, mapNow);
        m_data = m_owner.get();
    }
}

void TBitmap32::MakeUniqueInBand()
{
    // Bands of one parallel loop may all ask for writing access to the same
    // shared picture at once: one of them makes the copy, the others then
    // find it unshared. The lock also orders their reads of the new memory
    // after its making.
    static std::mutex detachMutex;
    g_inBandWriteAccesses.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(detachMutex);
    if (IsShared()) {
        g_inBandCopies.fetch_add(1, std::memory_order_relaxed);
        Detach();
    }
}

void TBitmap32::Detach()
{
    std::shared_ptr<TColor32> own = AllocatePixels(PixelCount(), true);
    ParallelCopy(own.get(), m_data, m_width, m_height);
    m_owner = std::move(own);
    m_data = m_owner.get();
}

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::TBitmap32(const TBitmap32& other)
    : m_width(other.m_width), m_height(other.m_height), m_owner(other.m_owner), m_data(other.m_data),
      m_drawMode(other.m_drawMode), m_masterAlpha(other.m_masterAlpha), m_opaqueKnown(other.m_opaqueKnown)
{
}

TBitmap32::TBitmap32(TBitmap32&& other) noexcept
    : m_width(other.m_width), m_height(other.m_height), m_owner(std::move(other.m_owner)), m_data(other.m_data),
      m_drawMode(other.m_drawMode), m_masterAlpha(other.m_masterAlpha), m_opaqueKnown(other.m_opaqueKnown)
{
    other.m_width = other.m_height = 0;
    other.m_data = nullptr;
}

TBitmap32& TBitmap32::operator=(const TBitmap32& other)
{
    if (this == &other)
        return *this;
    m_owner = other.m_owner;
    m_data = other.m_data;
    m_width = other.m_width;
    m_height = other.m_height;
    m_drawMode = other.m_drawMode;
    m_masterAlpha = other.m_masterAlpha;
    m_opaqueKnown = other.m_opaqueKnown;
    return *this;
}

TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept
{
    if (this == &other)
        return *this;
    m_width = other.m_width;
    m_height = other.m_height;
    m_owner = std::move(other.m_owner);
    m_data = other.m_data;
    m_drawMode = other.m_drawMode;
    m_masterAlpha = other.m_masterAlpha;
    m_opaqueKnown = other.m_opaqueKnown;
    other.m_width = other.m_height = 0;
    other.m_data = nullptr;
    return *this;
}

void TBitmap32::SetSizeUninitialized(int width, int height, bool mapNow)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0)
        width = height = 0;
    const size_t n = size_t(width) * size_t(height);
    // Shared memory is never written here: a new block is taken instead.
    if (n != PixelCount() || !m_owner || IsShared())
        Allocate(n, mapNow);
    m_width = width;
    m_height = height;
}

void TBitmap32::SetSize(int width, int height)
{
    SetSizeUninitialized(width, height);
    if (!Empty()) {
        TColor32* d = m_data;
        const int w = m_width;
        qv::ParallelFor(m_height, [&](int y0, int y1) {
            std::memset(d + size_t(y0) * size_t(w), 0, size_t(y1 - y0) * size_t(w) * sizeof(TColor32));
        }, kRowsPerBand);
    }
}

void TBitmap32::Clear(TColor32 color)
{
    if (Empty())
        return;
    if (IsShared())
        Allocate(PixelCount());  // every pixel is overwritten: no copy
    TColor32* d = m_data;
    const int w = m_width;
    qv::ParallelFor(m_height, [&](int y0, int y1) {
        std::fill_n(d + size_t(y0) * size_t(w), size_t(y1 - y0) * size_t(w), color);
    }, kRowsPerBand);
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 color)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_width);
    y2 = std::min(y2, m_height);
    if (x1 >= x2 || y1 >= y2)
        return;
    for (int y = y1; y < y2; ++y)
        std::fill(ScanLine(y) + x1, ScanLine(y) + x2, color);
}

TColor32 TBitmap32::PixelS(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    SetPixel(x, y, c);
}

TColor32 BlendOver(TColor32 f, TColor32 b, uint8_t master)
{
    const uint32_t fa = (uint32_t(AlphaComponent(f)) * master + 127) / 255;
    if (fa == 0)
        return b;
    if (fa == 255)
        return f | 0xFF000000u;
    const uint32_t ia = 255 - fa;
    auto mix = [&](uint32_t fc, uint32_t bc) { return (fc * fa + bc * ia + 127) / 255; };
    const uint32_t ba = AlphaComponent(b);
    const uint32_t a = fa + (ba * ia + 127) / 255;
    return (a << 24) | (mix(RedComponent(f), RedComponent(b)) << 16) |
           (mix(GreenComponent(f), GreenComponent(b)) << 8) | mix(BlueComponent(f), BlueComponent(b));
}

void TBitmap32::DrawTo(TBitmap32& dst, int x, int y) const { DrawTo(dst, x, y, BoundsRect()); }

void TBitmap32::DrawTo(TBitmap32& dst, int x, int y, const QRect& srcRect) const
{
    QRect src = srcRect.intersected(BoundsRect());
    if (src.isEmpty() || dst.Empty())
        return;
    // Clip the destination rectangle and shift the source along with it.
    QRect dest(x, y, src.width(), src.height());
    QRect clipped = dest.intersected(dst.BoundsRect());
    if (clipped.isEmpty())
        return;
    const int sx = src.left() + (clipped.left() - dest.left());
    const int sy = src.top() + (clipped.top() - dest.top());
    const int w = clipped.width();
    for (int row = 0; row < clipped.height(); ++row) {
        const TColor32* s = ScanLine(sy + row) + sx;
        TColor32* d = dst.ScanLine(clipped.top() + row) + clipped.left();
        if (m_drawMode == TDrawMode::dmOpaque) {
            std::memcpy(d, s, size_t(w) * sizeof(TColor32));
        } else {
            for (int i = 0; i < w; ++i)
                d[i] = BlendOver(s[i], d[i], m_masterAlpha);
        }
    }
}

QImage TBitmap32::ImageView()
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(Bits()), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

QImage TBitmap32::ImageView() const
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(m_data), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

QImage TBitmap32::ToQImage() const { return ImageView().copy(); }

void TBitmap32::FromQImage(const QImage& image)
{
    if (image.isNull()) {
        SetSize(0, 0);
        return;
    }
    const QImage img = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    SetSizeUninitialized(img.width(), img.height());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(ScanLine(y), img.constScanLine(y), size_t(m_width) * 4);
}

bool TBitmap32::operator==(const TBitmap32& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    return Empty() || m_data == other.m_data || std::memcmp(m_data, other.m_data, ByteSize()) == 0;
}

namespace {

// Groups of eight pixels with no aliasing let the compiler vectorize.
void SetOpaque(const TColor32* __restrict s, TColor32* __restrict d, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k)
            d[i + k] = s[i + k] | 0xFF000000u;
    for (; i < n; ++i)
        d[i] = s[i] | 0xFF000000u;
}

// The AND of every alpha in [s, s + n), by groups of eight without a branch.
bool RunIsOpaque(const TColor32* s, size_t n)
{
    TColor32 all = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (size_t k = 0; k < 64; ++k)
            all &= s[i + k];
        if ((all >> 24) != 0xFF)
            return false;
    }
    for (; i < n; ++i)
        all &= s[i];
    return (all >> 24) == 0xFF;
}

}  // namespace

bool IsOpaque(const TBitmap32& bmp)
{
    if (bmp.m_opaqueKnown || bmp.Empty())
        return true;
    const TColor32* s = bmp.ConstBits();
    const int w = bmp.Width();
    std::atomic<bool> opaque{true};
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        if (opaque.load(std::memory_order_relaxed)
            && !RunIsOpaque(s + size_t(y0) * size_t(w), size_t(y1 - y0) * size_t(w)))
            opaque.store(false, std::memory_order_relaxed);
    }, 64);
    bmp.m_opaqueKnown = opaque.load();
    return bmp.m_opaqueKnown;
}

bool KnownOpaque(const TBitmap32& bmp) { return bmp.m_opaqueKnown; }

void KeepKnownOpaqueness(bool wasOpaque, TBitmap32& bmp)
{
    if (wasOpaque)
        bmp.m_opaqueKnown = true;
}

void MakeOpaque(TBitmap32& bmp)
{
    // Reading is cheaper than writing, and most pictures are opaque already;
    // an opaque picture is never written, so shared memory stays shared.
    if (IsOpaque(bmp))
        return;
    if (bmp.IsShared()) {
        TBitmap32 own;
        own.SetDrawMode(bmp.DrawMode());
        own.SetMasterAlpha(bmp.MasterAlpha());
        CopyOpaque(bmp, own);
        bmp = std::move(own);
    } else {
        TColor32* d = bmp.Bits();
        const int w = bmp.Width();
        qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
            TColor32* row = d + size_t(y0) * size_t(w);
            const size_t n = size_t(y1 - y0) * size_t(w);
            for (size_t i = 0; i < n; ++i)
                row[i] |= 0xFF000000u;
        }, 64);
    }
    bmp.m_opaqueKnown = true;
}

void CopyOpaque(const TBitmap32& src, TBitmap32& dst)
{
    if (&src == &dst) {
        MakeOpaque(dst);
        return;
    }
    if (dst.Width() != src.Width() || dst.Height() != src.Height() || dst.IsShared())
        dst.SetSizeUninitialized(src.Width(), src.Height());
    const TColor32* s = src.ConstBits();
    TColor32* d = dst.Bits();
    const int w = src.Width();
    qv::ParallelFor(src.Height(), [&](int y0, int y1) {
        const size_t o = size_t(y0) * size_t(w);
        SetOpaque(s + o, d + o, size_t(y1 - y0) * size_t(w));
    }, 64);
    dst.m_opaqueKnown = true;
}

void FlattenOnto(TBitmap32& bmp, TColor32 background)
{
    if (bmp.Empty())
        return;
    TColor32* d = bmp.Bits();
    const int w = bmp.Width();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        TColor32* p = d + size_t(y0) * size_t(w);
        const size_t n = size_t(y1 - y0) * size_t(w);
        for (size_t i = 0; i < n; ++i)
            p[i] = BlendOver(p[i], background);
    }, 16);
    // Over an opaque background every pixel comes out opaque: the history
    // need not read the picture again to find out.
    KeepKnownOpaqueness(AlphaComponent(background) == 0xFF, bmp);
}

void MakeBorderTransparent(TBitmap32& bmp)
{
    if (bmp.Empty())
        return;
    const int w = bmp.Width(), h = bmp.Height();
    TColor32* bits = bmp.Bits();
    auto clear = [](TColor32& c) { c &= 0x00FFFFFFu; };
    for (int x = 0; x < w; ++x) {
        clear(bits[x]);
        clear(bits[size_t(h - 1) * size_t(w) + size_t(x)]);
    }
    for (int y = 0; y < h; ++y) {
        clear(bits[size_t(y) * size_t(w)]);
        clear(bits[size_t(y) * size_t(w) + size_t(w - 1)]);
    }
}
