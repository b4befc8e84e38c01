// The helper process: the program's fragile file parsers run here and never
// in the editor. The RAW library aborts or crashes on some hostile files, the
// metadata library overflows its stack on nested camera directories; here
// they can take down only this process, never the editor and the user's
// unsaved work. The program starts it with one end of a Unix socket as
// descriptor 3 and sends commands (rawproc/RawWire.h, rawproc/MetaWire.h);
// this loop answers each in turn and ends when the program closes the
// socket. The program keeps it for the next request, and sets its limits
// (address space, processor time) from outside before each one; the helper
// can read them and never raise them. Before the first request
// it gives up every right its work does not need (Confinement.h): it opens
// no file, the program hands over each one.
//
// It links the RAW and metadata libraries and nothing of the editor: no Qt,
// no pictures of its own beyond the library's. Every size it reports is
// checked again by the program before the program allocates.
#include "app/rawdecoder/Helper.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <iconv.h>

#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/rawdecoder/Confinement.h"
#include "app/rawdecoder/MetafileRender.h"
#include "platform/rawproc/RawWire.h"

namespace {

using namespace rawwire;

constexpr int kChannel = 3;

// A command is being worked on.
std::atomic<bool> g_busy{false};

// Ends this process as soon as the program's end of the channel closes
// while a command is worked on, whatever the library is doing: the program
// gone, or a request it gave up (a cancel, a time limit), leaves nothing
// running. An idle helper ends by its main loop (which runs the sanitizer
// build's leak check).
void WatchTheProgram()
{
    std::thread([] {
        for (;;) {
            pollfd pfd{kChannel, POLLRDHUP, 0};
            const int r = ::poll(&pfd, 1, -1);
            const bool closed = (r > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) ||
                                (r < 0 && errno != EINTR);
            if (!closed)
                continue;
            if (g_busy)
                ::_exit(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
}

// Past the processor time the program allowed for the request.
void OnCpuLimit(int) { ::_exit(kExitCpuLimit); }

// The pipe the program reads the confinement's report from, when it gave one.
bool IsReportPipe(int fd)
{
    struct stat st {};
    return ::syscall(SYS_fstat, fd, &st) == 0 && S_ISFIFO(st.st_mode) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY;
}

}  // namespace

int RunHelper(int argc, char** argv, const TExtraCommand& extra)
{
    if (argc != 2 || std::strcmp(argv[1], kDecoderArgument) != 0)
        return 2;
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXCPU, OnCpuLimit);
    // A crash here is a damaged file, not something to keep: no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The address space limit counts every arena the allocator reserves
    // (64 MB each); the library's worker threads need no arena of their own.
    ::mallopt(M_ARENA_MAX, 2);
    // What the C library reads from files on its first use is read now,
    // while the helper may still open them: the time zone (the RAW library
    // dates a shot by the local clock) and the list of character set
    // conversions (the EMF library turns its UTF-16 texts into UTF-8).
    ::tzset();
    if (const iconv_t utf = ::iconv_open("UTF-8", "UTF-16LE"); utf != iconv_t(-1))
        ::iconv_close(utf);
    const int report = IsReportPipe(kConfinementReport) ? kConfinementReport : -1;
    confinement::KeepOnly(kChannel, report);
    TConfinement confined;
    confined.wanted = confinement::Wanted();
    // Where the kernel refuses the helper its empty root, no file opens
    // after the confinement: the WMF library's standard fonts are read
    // before it.
    confined.held = confinement::Confine(kChannel, metafilerender::KeepStandardFonts);
    if (report >= 0) {
        (void)!::write(report, &confined, sizeof confined);
        ::close(report);
    }
    WatchTheProgram();
    return ServeRequests(kChannel, g_busy, extra);
}
