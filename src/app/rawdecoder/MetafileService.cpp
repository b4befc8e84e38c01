// The metafile commands of the decoder process: the request's limits are
// put on the process itself before the libraries see the file, so a file
// that makes a library loop or grow ends this process (the kernel stops it
// at its processor-time or address-space bound), never the program.
#include "MetafileService.h"

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>

#include "MetafileRender.h"
#include "platform/rawproc/MetafileWire.h"

namespace {

using namespace metafilewire;

// Only the soft bounds are lowered, so a process kept for later requests
// may raise them again for the next one. Processor time counts from what
// the process has already used.
void ApplyLimits(const TMetafileLimits& limits)
{
    rlimit cpu{};
    rusage used{};
    if (limits.cpuSeconds > 0 && ::getrlimit(RLIMIT_CPU, &cpu) == 0 && ::getrusage(RUSAGE_SELF, &used) == 0) {
        const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
        const rlim_t want = spent + limits.cpuSeconds;
        if (cpu.rlim_max == RLIM_INFINITY || want <= cpu.rlim_max)
            cpu.rlim_cur = want;
        // Past the soft bound the kernel sends SIGXCPU, whose default is
        // to end the process; nothing here catches it.
        ::signal(SIGXCPU, SIG_DFL);
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
    // The sanitizers reserve terabytes of address space for their shadow
    // memory: under a bound every later mapping fails, the first drawing's
    // included. Their build bounds no address space.
#ifdef QV_SANITIZED
    constexpr bool kBoundAddressSpace = false;
#else
    constexpr bool kBoundAddressSpace = true;
#endif
    rlimit space{};
    if (kBoundAddressSpace && limits.addressSpaceBytes > 0 && ::getrlimit(RLIMIT_AS, &space) == 0) {
        if (space.rlim_max == RLIM_INFINITY || limits.addressSpaceBytes <= space.rlim_max)
            space.rlim_cur = rlim_t(limits.addressSpaceBytes);
        ::setrlimit(RLIMIT_AS, &space);
    }
}

bool Refused(int fd, const TMetafileRefusal& refusal)
{
    return rawwire::SendFrame(fd, answerRefused, &refusal, sizeof refusal);
}

}  // namespace

bool metafileservice::IsMetafileCommand(uint32_t kind) { return kind == cmdWmfRender || kind == cmdEmfToSvg; }

bool metafileservice::Serve(int fd, const rawwire::THeader& header)
{
    TMetafileRequest request;
    if (header.size < sizeof request || header.size - sizeof request > kMaxMetafileBytes)
        return false;
    if (!rawwire::ReceiveAll(fd, &request, sizeof request))
        return false;
    ApplyLimits(request.limits);
    std::vector<uint8_t> file;
    try {
        file.resize(size_t(header.size - sizeof request));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!rawwire::ReceiveAll(fd, file.data(), file.size()))
        return false;

    metafilerender::TResult result;
    bool sent = true;
    const int cause = metafilerender::Render(
        header.kind, file.data(), file.size(), request,
        [&](const TMetafilePicture& chosen) {
            // The program checks the size before the drawing starts, and
            // ends this process if it will not take it.
            sent = rawwire::SendFrame(fd, okMetafileSize, &chosen, sizeof chosen);
            return sent;
        },
        result);
    if (!sent)
        return false;
    if (cause != 0)
        return Refused(fd, result.refusal);
    if (result.isSvg) {
        if (!result.clips.empty() &&
            !rawwire::SendFrame(fd, okEmfClips, result.clips.data(), result.clips.size() * sizeof(TEmfClip)))
            return false;
        return rawwire::SendFrame(fd, okEmfSvg, result.svg.data(), result.svg.size());
    }
    if (!result.texts.empty() && !rawwire::SendFrame(fd, okWmfTexts, result.texts.data(), result.texts.size()))
        return false;
    return rawwire::SendFrame(fd, okWmfPicture, result.pixels.data(), result.pixels.size() * sizeof(uint32_t));
}
