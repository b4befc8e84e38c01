// Feeds bytes to the camera RAW road as a file: open, the embedded
// thumbnail, unpack, a half-size development and the picture. The helper's
// own request loop (app/rawdecoder/Service) is built into this harness and
// serves the requests on a socket pair from a thread of its own, so a fault
// or a leak inside the helper or its library is seen here; this thread plays
// the program: it sends the program's commands and reads the answers with
// the program's checks and bounds (RawOpenLimits, RawDevelopLimits, the
// picture caps), and stops where the program would stop.
//
// The helper's address-space limit (RLIMIT_AS) does not combine with the
// address sanitizer's shadow memory; libFuzzer's memory limits stand in for
// it (fuzz/raw_dng.limits, read by scripts/fuzz): one allocation at most the
// 512 MB the helper may add to open a file of this harness's size (twice its
// at most 64 KB on top), and a resident size of that and the sanitizers'
// own share. Developing is allowed more in the helper (1 GB and 48 bytes a
// declared pixel), so a few kilobytes that make the library take more than
// the opening figure are a finding here: a reader asking for gigabytes,
// which the helper must refuse from the header first. Its processor time
// limit is libFuzzer's time limit per input.
//
// An answer out of step with its command, a helper loop that ends other
// than by the channel closing, or a picture of another size than the one
// announced is a fault of ours: the harness aborts.
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/rawdecoder/Service.h"
#include "document/raw/RawSettings.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/rawproc/RawWire.h"

namespace {

using namespace rawwire;

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "raw_dng: %s\n", what);
    std::abort();
}

// The program's end of the channel.
class TProgramEnd {
public:
    explicit TProgramEnd(int fd) : m_fd(fd) {}

    void Send(uint32_t command, const void* payload = nullptr, uint64_t size = 0)
    {
        if (!SendFrame(m_fd, command, payload, size))
            Fault("the helper stopped taking commands");
    }

    // A command that hands over a file, as the program hands over the one
    // the user chose.
    void SendFile(uint32_t command, int file)
    {
        if (!SendFrameWithFile(m_fd, command, file))
            Fault("the helper stopped taking commands");
    }

    // The next answer's header, past the progress frames; false when it is
    // larger than the program reads (the program ends that helper).
    bool Next(THeader& h, uint64_t bound)
    {
        for (;;) {
            Receive(&h, sizeof h);
            if (h.kind != okProgress)
                return bound == 0 || h.size <= bound;
            uint32_t stage = 0;
            if (h.size != sizeof stage)
                Fault("a progress frame of another size");
            Receive(&stage, sizeof stage);
        }
    }

    void Receive(void* data, size_t size)
    {
        if (!rawwire::ReceiveAll(m_fd, data, size))
            Fault("the helper closed the channel during an answer");
    }

    // A failure's record; the program names the file damaged.
    void ReadFailure(const THeader& h)
    {
        TFailure f;
        if (h.size != sizeof f)
            Fault("a failure record of another size");
        Receive(&f, sizeof f);
    }

    // The answer to `command`, which says done with nothing more: false
    // where the program stops (a refusal, an answer past `bound`).
    bool Done(uint32_t command, const void* payload, uint64_t size, uint64_t bound, const char* fault)
    {
        Send(command, payload, size);
        THeader h;
        if (!Next(h, bound))
            return false;
        if (h.kind == answerFailed) {
            ReadFailure(h);
            return false;
        }
        if (h.kind != okDone || h.size != 0)
            Fault(fault);
        return true;
    }

    // A picture frame: its header, checked as the program checks it, then
    // the rows. False where the program stops reading.
    bool ReadPicture(const THeader& h)
    {
        TPictureHeader ph;
        if (h.size < sizeof ph)
            Fault("a picture frame shorter than its header");
        Receive(&ph, sizeof ph);
        if (ph.width <= 0 || ph.height <= 0 || !CheckImageSize(ph.width, ph.height, nullptr))
            return false;
        const uint64_t row = uint64_t(ph.width) * 3;
        if (h.size != sizeof ph + row * uint64_t(ph.height))
            Fault("a picture frame of another length than its size");
        std::vector<uint8_t> rows(size_t(row) * size_t(ph.height));
        Receive(rows.data(), rows.size());
        return true;
    }

private:
    int m_fd;
};

// The program's requests, in the order the RAW window makes them. False
// where the program would stop with a damaged or refused file.
bool Develop(TProgramEnd& program, int file, uint64_t fileBytes)
{
    const THelperLimits open = RawOpenLimits(fileBytes);
    program.SendFile(cmdOpen, file);
    THeader h;
    if (!program.Next(h, open.AnswerBytes))
        return false;
    if (h.kind == answerFailed) {
        program.ReadFailure(h);
        return false;
    }
    if (h.kind != okOpened || h.size != sizeof(TOpened))
        Fault("no opened record after open");
    TOpened opened;
    program.Receive(&opened, sizeof opened);
    if (!CheckImageSize(opened.rawWidth, opened.rawHeight, nullptr) ||
        !CheckImageSize(opened.data.width, opened.data.height, nullptr))
        return false;

    program.Send(cmdThumbnail);
    if (!program.Next(h, open.AnswerBytes))
        return false;
    switch (h.kind) {
    case okNone:
        if (h.size != 0)
            Fault("no thumbnail, with a payload");
        break;
    case okJpeg: {
        if (h.size == 0 || h.size > kMaxJpegBytes)
            Fault("a thumbnail JPEG past its bound");
        std::vector<char> jpeg(size_t(h.size));
        program.Receive(jpeg.data(), jpeg.size());
        break;
    }
    case okBitmap:
        if (!program.ReadPicture(h))
            return false;
        break;
    default: Fault("no thumbnail answer");
    }

    const THelperLimits develop = RawDevelopLimits(opened, fileBytes);
    if (!program.Done(cmdUnpack, nullptr, 0, develop.AnswerBytes, "no done after unpack"))
        return false;

    TRawSettings s;
    ReadRawSettings(opened.params, opened.data, s);
    s.HalfSize = true;
    WriteRawSettings(s, opened.data, opened.params);
    if (!program.Done(cmdProcess, &opened.params, sizeof opened.params, develop.AnswerBytes,
                      "no done after developing"))
        return false;

    program.Send(cmdImage);
    if (!program.Next(h, develop.AnswerBytes))
        return false;
    if (h.kind == answerFailed) {
        program.ReadFailure(h);
        return false;
    }
    if (h.kind != okPicture)
        Fault("no picture after developing");
    return program.ReadPicture(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The helper is handed camera files open: a regular file of the input's bytes.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-raw-fuzz-XXXXXX";
    const int file = ::mkstemp(path.data());
    if (file < 0)
        return 0;
    ::unlink(path.c_str());
    const bool written = size == 0 || ::write(file, data, size) == ssize_t(size);
    if (!written) {
        ::close(file);
        return 0;
    }

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        std::abort();
    std::atomic<bool> busy{false};
    int served = -1;
    std::thread helper([&] {
        // libFuzzer's time limit per input comes as SIGALRM and is heeded
        // only on the thread that called the harness; the library's own
        // threads start from this one and block it too.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        served = ServeRequests(sv[1], busy);
    });
    {
        TProgramEnd program(sv[0]);
        Develop(program, file, size);
        // Back to the pool: the helper lets the file go.
        program.Send(cmdRelease);
    }
    // The program's end closes; the helper's loop ends as when the program
    // ends an idle helper.
    ::shutdown(sv[0], SHUT_RDWR);
    helper.join();
    ::close(sv[0]);
    ::close(sv[1]);
    ::close(file);
    if (served != 0)
        Fault("the helper's loop ended out of step");
    return 0;
}
