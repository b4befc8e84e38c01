#pragma once

// A file the program handed over as a descriptor, seen as bytes: the helper
// opens no file itself (app/rawdecoder/Confinement.h). Mapped, so a library
// reads from disk only the pages it touches (a thumbnail of a large camera
// file reads its header and preview). The mapping is private and writable:
// a library that writes into its input changes its own copy, never the file.

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class TMappedFile {
public:
    TMappedFile() = default;
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    ~TMappedFile() { Reset(); }

    // Maps the regular file of fd (which stays the caller's). False when fd
    // is no regular file, is larger than maxBytes, or cannot be mapped.
    bool Map(int fd, long long maxBytes)
    {
        Reset();
        // fstat itself: the C library's asks by path, which the helper may not.
        struct stat st {};
        if (fd < 0 || ::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
            st.st_size > maxBytes)
            return false;
        if (st.st_size == 0)
            return true;
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            return false;
        m_data = static_cast<uint8_t*>(p);
        m_size = size_t(st.st_size);
        return true;
    }

    void Reset()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }

    // Never null, also for an empty file.
    uint8_t* Data() { return m_data ? m_data : &m_empty; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    uint8_t m_empty = 0;
};
