#pragma once
// Memory for full-size pixel arrays kept outside a TBitmap32. Large blocks
// (4 MB and more) come from the pool the bitmaps use: huge pages where the
// system gives them, every page mapped at once, and the last few freed
// blocks kept (within a share of the machine's memory, each for 15 seconds
// at most) for the next of their size, so a routine that returns a fresh
// picture on every call does not pay each time for the kernel mapping and
// clearing 96 MB; the elements are left unset, as such a routine writes
// every one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>
#include <utility>

// Throws std::bad_alloc when the memory is not there. With mapNow false, a
// large block new from the system is left unmapped, for a TPixelMapAhead
// and the block's writer to map.
void* TakePixelMemory(size_t bytes, bool mapNow = true);
// Gives back what TakePixelMemory gave for the same number of bytes.
void GivePixelMemory(void* p, size_t bytes) noexcept;

// The bytes of freed large blocks kept for reuse, and letting them all go
// at once (the pool also lets each go by itself once it has been unused
// for 15 seconds).
size_t SparePixelMemoryBytes();
void ReleaseSparePixelMemory();

// Maps a block of `bytes` ahead of the picture of that size that will need
// it, on the calling thread (a worker), and keeps it as a spare; nothing
// when a spare of the size is kept already or the block is below 4 MB. A
// picture of that size (or of at least a quarter of it) made meanwhile takes
// the block as it is and maps the rest itself, instead of waiting for this
// call or mapping a second block beside it; a large picture of another size
// stops the mapping at its next huge page (the block is kept as mapped so
// far).
void PreparePixelMemory(size_t bytes);
// The bytes of the blocks PreparePixelMemory is laying out now.
size_t PreparingPixelMemoryBytes();

// Asks the kernel for huge pages over the whole pages inside [p, p + bytes)
// when the block is 4 MB or more, and maps them at once: memory from
// elsewhere (a file's bytes, an image-suite plane), about to be written
// whole, is then mapped with one fault per huge page instead of one per 4 KB
// page, each fault holding only that block's mapping, never the address
// space other threads map their memory in. Nothing happens for smaller
// blocks.
void AdviseHugePages(void* p, size_t bytes) noexcept;

// Maps a new block on a thread of its own, a huge page at a time from its
// start, while one writer (a decoder) fills it from the start too: the
// writer waits for the pages it is about to write instead of faulting them
// itself. Fresh pages come from the system one at a time: on a virtual
// machine, workers that clear them side by side wait on each other and
// spend two to three times the CPU of one thread, and the writer's own
// faults beside the mapper's would do the same. One mapper running ahead
// costs the CPU of one thread, and the writer's decoding hides its time.
// With one thread for the program (or none to be had) nothing is mapped
// ahead: the writer's writes map the pages.
class TPixelMapAhead {
public:
    TPixelMapAhead(void* block, size_t bytes);
    ~TPixelMapAhead() { Stop(); }
    TPixelMapAhead(const TPixelMapAhead&) = delete;
    TPixelMapAhead& operator=(const TPixelMapAhead&) = delete;

    // Returns once the block's first `bytes` are mapped (or the mapping has
    // stopped).
    void WaitUntilMapped(size_t bytes) const;
    // Ends the mapping at its next huge page and waits for it; the block may
    // go afterwards.
    void Stop();

private:
    void Run() noexcept;

    char* m_block;
    size_t m_bytes;
    std::atomic<size_t> m_mapped{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

template <class T>
struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <class U>
    TPixelAllocator(const TPixelAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(TakePixelMemory(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { GivePixelMemory(p, n * sizeof(T)); }
    // Elements made without a value are left unset.
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TPixelAllocator<U>&) const noexcept
    {
        return true;
    }
};
