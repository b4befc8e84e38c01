#include "platform/parallel/ThreadHeap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace qv {

void PrepareThreadHeap(size_t bytes) noexcept
{
    void* block = std::malloc(bytes);
    if (!block)
        return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? uintptr_t(pageSize) : 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    // One request to the kernel maps them all (an older kernel refuses it).
    // Each page is then written from here as well: on a virtual machine the
    // first touch of a page from the program still traps to the host, which
    // maps it for the machine, however the kernel mapped it.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    auto* volatile bytesOf = static_cast<volatile char*>(block);
    for (uintptr_t at = begin; at < end; at += page)
        bytesOf[at - reinterpret_cast<uintptr_t>(block)] = 0;
    std::free(block);
}

} // namespace qv
