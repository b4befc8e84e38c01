// Feeds arbitrary bytes to the metadata library as the helper process runs
// it: the helper's metadata commands are built into this harness and called
// as the helper's main loop calls them, so a fault inside the library is seen
// here (in the program it only ends a helper). Each input is taken four ways:
// as an EXIF block, as a file's bytes (camera data, profile, XMP, IPTC), as a
// file handed over open (the browser's camera data) and, from its second
// byte on, as the raw payload of the command its first byte picks, which
// fuzzes the helper's reading of a request as well.
//
// The helper's address-space limit does not combine with the address
// sanitizer; libFuzzer's memory limits stand in for it
// (fuzz/metadata_read.limits): one allocation at most the 320 MB the program
// lets the helper add for a command on bytes of this harness's size (256 MB
// and four times the bytes, in steps of 64 MB), and a resident size of that
// and the sanitizers' own share. Its processor time limit, 10 s for such a
// command, is libFuzzer's time limit per input.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/rawdecoder/Metadata.h"
#include "platform/rawproc/MetaWire.h"

namespace {

// Runs one command with its answer read away on another thread, as the
// program reads it (an answer may be larger than the channel holds).
void Run(uint32_t kind, const std::string& payload, int file = -1)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        std::abort();
    std::thread reader([fd = sv[1]] {
        char buffer[1 << 16];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    });
    RunMetadataCommand(sv[0], kind, payload, file);
    ::shutdown(sv[0], SHUT_RDWR);
    reader.join();
    ::close(sv[0]);
    ::close(sv[1]);
}

std::string BytesPayload(const uint8_t* data, size_t size, uint32_t before = 0, bool withBefore = false)
{
    metawire::TWriter w;
    if (withBefore)
        w.U32(before);
    w.Bytes(data, size);
    return w.Out();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Run(metawire::cmdExifFields, BytesPayload(data, size));
    const uint32_t everything =
        metawire::kWantCamera | metawire::kWantIcc | metawire::kWantXmp | metawire::kWantIptc;
    Run(metawire::cmdKeptMetadata, BytesPayload(data, size, everything, true));

    // Handed over open: a regular file of the input's bytes.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-metadata-fuzz-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) {
        ::unlink(path.c_str());
        if (size == 0 || ::write(fd, data, size) == ssize_t(size))
            Run(metawire::cmdPhotoExif, std::string(), fd);
        ::close(fd);
    }

    if (size > 0) {
        const uint32_t kinds = metawire::cmdSetDescription - metawire::cmdExifFields + 1;
        // The camera data command reads a handed-over file: left to the case above.
        const uint32_t kind = metawire::cmdExifFields + data[0] % kinds;
        if (kind != metawire::cmdPhotoExif)
            Run(kind, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    }
    return 0;
}
