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

#include <sys/socket.h>
#include <unistd.h>

#include "platform/rawproc/RawRecords.h"

namespace rawwire {

// The decoder process's file name, beside the program.
inline constexpr const char kDecoderProgramName[] = "quarvelink-rawdecoder";
// The decoder process takes this argument, so a program started by mistake
// without it does nothing.
inline constexpr const char kDecoderArgument[] = "--decode-on-fd";

enum TCommand : uint32_t {
    cmdOpen = 1,       // payload: the file's path (bytes), answer okOpened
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

inline constexpr uint64_t kMaxPathBytes = 16 * 1024;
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

}  // namespace rawwire
