#pragma once

// A file the program handed over as a descriptor, seen as bytes: the helper
// opens no file itself (app/rawdecoder/Confinement.h). A file of up to
// kReadWholeBytes is read whole: the metadata library walks most of a
// photo's pages, and reading them in one go costs a third of faulting them
// in one by one from a fresh mapping. A larger one (a camera file) is
// mapped, so a library reads from disk only the pages it touches (a
// thumbnail reads the header and the preview). The mapping is private and
// writable: a library that writes into its input changes its own copy,
// never the file.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class TFileBytes {
public:
    static constexpr long long kReadWholeBytes = 16ll << 20;

    TFileBytes() = default;
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;
    ~TFileBytes() { Reset(); }

    // The bytes of the regular file of fd (which stays the caller's). False
    // when fd is no regular file, is larger than maxBytes, or cannot be read.
    bool Load(int fd, long long maxBytes)
    {
        Reset();
        // fstat itself: the C library's asks by path.
        struct stat st {};
        if (fd < 0 || ::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
            st.st_size > maxBytes)
            return false;
        if (st.st_size == 0)
            return true;
        const size_t size = size_t(st.st_size);
        if (st.st_size > kReadWholeBytes) {
            void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED)
                return false;
            m_data = static_cast<uint8_t*>(p);
            m_size = size;
            m_mapped = true;
            return true;
        }
        m_data = static_cast<uint8_t*>(std::malloc(size));
        if (!m_data)
            return false;
        m_size = size;
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pread(fd, m_data + done, size - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Cut short while read: the bytes it has.
                m_size = done;
                break;
            }
            done += size_t(n);
        }
        return true;
    }

    void Reset()
    {
        if (m_data && m_mapped)
            ::munmap(m_data, m_size);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_mapped = false;
    }

    // Never null, also for an empty file.
    uint8_t* Data() { return m_data ? m_data : &m_empty; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    uint8_t m_empty = 0;
};
