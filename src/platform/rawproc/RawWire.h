#pragma once

// The channel between the program and its helper process (the camera RAW
// decoder, and the metadata commands of MetaWire.h): one Unix stream socket,
// frames of a fixed header and a payload. The program sends one command at a
// time and reads frames until the answer (progress frames may come first).
// Both ends are built from the same sources, so the records travel as their
// bytes; the program still checks every size the decoder reports before it
// allocates anything.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/rawproc/RawRecords.h"

namespace rawwire {

// The decoder process's file name, beside the program.
inline constexpr const char kDecoderProgramName[] = "quarvelink-rawdecoder";
// The decoder process takes this argument, so a program started by mistake
// without it does nothing.
inline constexpr const char kDecoderArgument[] = "--decode-on-fd";

enum TCommand : uint32_t {
    cmdOpen = 1,       // the file's descriptor with the header, no payload; answer okOpened
    cmdUnpack = 2,     // answer okDone
    cmdThumbnail = 3,  // answer okJpeg, okBitmap or okNone
    cmdProcess = 4,    // payload: TRawOutputParams, progress frames, then okDone
    cmdImage = 5,      // answer okPicture
    cmdRelease = 6,    // no answer: the file is let go, the helper waits idle
};

// The helper's exit status when it ran past the processor time the program
// allowed for a request.
inline constexpr int kExitCpuLimit = 75;
// Its exit status in the sanitizer build when a sanitizer reported an error
// in it (the program sets it through the sanitizers' options).
inline constexpr int kExitSanitizerReport = 76;

// The helper gives up every right its work does not need before it reads
// the first request (app/rawdecoder/Confinement.h). At its start it writes
// a TConfinement on this descriptor when it is a pipe, and closes it: the
// layers its build puts on, and those the kernel let it put on.
inline constexpr int kConfinementReport = 4;
enum TConfinementLayer : uint32_t {
    confineNoNewPrivileges = 1u << 0,  // no program it could start gains rights
    confineSystemCalls = 1u << 1,      // a filter of the system calls it may make
    confineFileSystem = 1u << 2,       // no file or folder opened, made or changed
    confineEmptyRoot = 1u << 3,        // its own namespaces: an empty root, the fonts read-only
};
struct TConfinement {
    uint32_t wanted = 0;
    uint32_t held = 0;
};

enum TAnswer : uint32_t {
    okDone = 100,
    okOpened = 101,    // payload: TOpened
    okProgress = 102,  // payload: uint32_t stage
    okJpeg = 103,      // payload: the embedded JPEG's bytes
    okBitmap = 104,    // payload: TPictureHeader, then width * height RGB triples
    okNone = 105,      // no embedded thumbnail
    okPicture = 106,   // payload: TPictureHeader, then width * height RGB triples
    answerFailed = 199, // payload: TFailure
};

struct THeader {
    uint32_t kind = 0;
    uint32_t reserved = 0;
    uint64_t size = 0;  // payload bytes that follow
};

// What the program's answer to a failure depends on; the decoder's own
// words stay in the decoder.
enum TFailureCause : int32_t {
    failNotRegularFile = 1,
    failUnsupported = 2,   // not a camera file the decoder knows
    failDamaged = 3,       // data or input/output error inside the file
    failOutOfMemory = 4,
    failOutOfOrder = 5,    // a command the decoder's state does not allow
    failBadCommand = 6,
};

struct TFailure {
    int32_t cause = failDamaged;
    int32_t code = 0;  // the decoder library's own code, for the log
};

struct TOpened {
    TRawOutputParams params;
    TRawImageData data;
    int32_t rawWidth = 0, rawHeight = 0;
    char make[64] = {};
    char model[64] = {};
};

struct TPictureHeader {
    int32_t width = 0, height = 0;
};

// An embedded JPEG preview larger than this is not read.
inline constexpr uint64_t kMaxJpegBytes = 64ull * 1024 * 1024;

// Reads exactly size bytes (a blocking descriptor); false when the other
// end is gone first.
inline bool ReceiveAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Writes all of it; false when the other end is gone. Never raises SIGPIPE.
inline bool SendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

inline bool SendFrame(int fd, uint32_t kind, const void* payload = nullptr, uint64_t size = 0)
{
    THeader h;
    h.kind = kind;
    h.size = size;
    return SendAll(fd, &h, sizeof h) && (size == 0 || SendAll(fd, payload, size_t(size)));
}

// The message that sends a frame's header with an open file's descriptor
// (SCM_RIGHTS): the helper may open nothing itself, so the program opens the
// user's file and hands it over. The descriptor travels with the header's
// bytes, which go in one message; the payload follows as plain bytes. The
// message points into itself, so it is built in place and never copied.
struct TFileFrame {
    TFileFrame(uint32_t kind, int file, uint64_t size)
    {
        header.kind = kind;
        header.size = size;
        iov = {&header, sizeof header};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &file, sizeof file);
    }
    TFileFrame(const TFileFrame&) = delete;
    TFileFrame& operator=(const TFileFrame&) = delete;

    // The header's bytes a send of `sent` of them left to go.
    const char* HeaderLeft(size_t sent) const { return reinterpret_cast<const char*>(&header) + sent; }
    size_t HeaderLeftSize(size_t sent) const { return sizeof header - sent; }

    THeader header;
    iovec iov{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
};

// Sends a frame with the file's descriptor (TFileFrame) on a blocking channel.
inline bool SendFrameWithFile(int fd, uint32_t kind, int file, const void* payload = nullptr, uint64_t size = 0)
{
    TFileFrame frame(kind, file, size);
    ssize_t n;
    do
        n = ::sendmsg(fd, &frame.msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // A short write sent the descriptor with its first bytes; the rest follows.
    return SendAll(fd, frame.HeaderLeft(size_t(n)), frame.HeaderLeftSize(size_t(n))) &&
           (size == 0 || SendAll(fd, payload, size_t(size)));
}

// Reads a header; a descriptor that came with it goes to file (-1 when none
// came), any further ones are closed. False, with nothing held, when the
// other end is gone first.
inline bool ReceiveHeader(int fd, THeader& h, int& file)
{
    file = -1;
    char* p = reinterpret_cast<char*>(&h);
    size_t left = sizeof h;
    while (left > 0) {
        iovec iov{p, left};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        for (cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&msg) : nullptr; c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
                if (file < 0)
                    file = received;
                else
                    ::close(received);
            }
        }
        if (n <= 0) {
            if (file >= 0)
                ::close(file);
            file = -1;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace rawwire
