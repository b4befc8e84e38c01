// The tests' helper: the program's helper process as it starts and serves
// (app/rawdecoder/Helper.h), with the commands of ProbeWire.h besides. Built
// with the tests only, beside their programs.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/rawdecoder/Helper.h"
#include "platform/rawproc/MetaWire.h"
#include "raw/probe/ProbeWire.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the environment on to
// the shell.
extern char** environ;

namespace {

using namespace probewire;

// 0 when a limit it was under could be raised, else the errno.
int RaiseLimits()
{
    // Stays the answer when neither resource has a finite limit: nothing could be tried, and that
    // must not pass for a success.
    int error = EINVAL;
    for (__rlimit_resource resource : {RLIMIT_AS, RLIMIT_CPU}) {
        rlimit now{};
        if (::getrlimit(resource, &now) != 0)
            return errno;
        if (now.rlim_cur == RLIM_INFINITY)
            continue;
        // Lifting the hard limit needs a privilege, so a refusal here says little about the soft
        // limit, which any process may raise up to its hard one. That is tried next.
        const rlimit unbounded{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(resource, &unbounded) == 0)
            return 0;
        error = errno;
        const rlimit toHard{now.rlim_max, now.rlim_max};
        // With the soft limit already at the hard one the call is skipped, and errno still holds
        // the failure of setrlimit.
        if (now.rlim_max > now.rlim_cur && ::prlimit(0, resource, &toHard, nullptr) == 0)
            return 0;
        error = errno;
    }
    return error;
}

// 0 when any of the settings that have the kernel signal another process
// for the channel took, else the last errno.
int SignalOwner(int channel, pid_t target)
{
    int error = 0;
    bool took = false;
    // A refused step does not stop the others, and one that works is enough for a result of 0. The
    // confinement has to refuse all of them to give an errno.
    const auto step = [&](int rc) {
        if (rc == 0)
            took = true;
        else
            error = errno;
    };
    step(::fcntl(channel, F_SETOWN, target));
    // Sets the owner through a second command, so that refusing F_SETOWN alone is not enough.
    f_owner_ex owner{F_OWNER_PID, target};
    step(::fcntl(channel, F_SETOWN_EX, &owner));
    step(::fcntl(channel, F_SETSIG, SIGTERM));
    const int flags = ::fcntl(channel, F_GETFL);
    // O_ASYNC is what turns the signals on. It is added to the flags already set, so the channel
    // keeps its other modes.
    step(flags < 0 ? -1 : ::fcntl(channel, F_SETFL, flags | O_ASYNC));
    return took ? 0 : error;
}

// 0 when the call of the x32 ABI returned (or its thread alone ended),
// else its errno.
int OtherAbi()
{
    int error = 0;
    // On a thread of its own the call may end just that thread. The join still returns then, and
    // error keeps its 0. Joining before the return also makes reading error free of a race.
    std::thread([&] {
        const long rc = ::syscall(__X32_SYSCALL_BIT | __NR_getpid);
        error = rc < 0 ? errno : 0;
    }).join();
    return error;
}

int UnixSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // Copying one byte less than the field holds keeps the final zero of the cleared structure; a
    // longer path is cut off.
    std::strncpy(to.sun_path, path.c_str(), sizeof to.sun_path - 1);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // The errno is taken before the close, which could overwrite it.
    const int error = rc == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int Udp(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A result of 1 is the one byte sent. UDP needs no listener, so success means that the
    // datagram was let out, not that it was received.
    const int rc = int(::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    const int error = rc == 1 ? 0 : errno;
    ::close(fd);
    return error;
}

// 0 when it worked, else the errno of the step that failed.
int Attempt(int channel, uint32_t kind, const std::string& what)
{
    switch (kind) {
    case probeRead: {
        const int fd = ::open(what.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        ::close(fd);
        // An empty file gives n == 0 and still counts as read.
        return n >= 0 ? 0 : errno;
    }
    case probeCreate: {
        // With O_EXCL an existing file gives EEXIST, so 0 means that a new file was made. It is
        // left in place.
        const int fd = ::open(what.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    }
    case probeConnect: {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // The text must be a decimal number, since std::stoi throws on anything else.
        to.sin_port = htons(uint16_t(std::stoi(what)));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const int error = rc == 0 ? 0 : errno;
        ::close(fd);
        return error;
    }
    case probeStart: {
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(what.c_str()),
                              nullptr};
        pid_t pid = -1;
        // posix_spawn returns its error number and does not report it through errno.
        const int rc = ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ);
        if (rc != 0)
            return rc;
        // The command's own exit status is not looked at: 0 says that the shell was started, not
        // that its command worked.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return 0;
    }
    case probeRaiseLimits: return RaiseLimits();
    case probeSignalOwner: return SignalOwner(channel, pid_t(std::stoi(what)));
    case probeOtherAbi: return OtherAbi();
    case probeUnixSocket: return UnixSocket(what);
    case probeUdp: return Udp(std::stoi(what));
    default: return EINVAL;
    }
}

// Returning false leaves the payload unread and says that the frame is not one of these commands.
// After true the frame was taken, and ok tells whether receiving and answering worked. The range
// test relies on probeRead and probeUdp being the first and last values, so a command added after
// probeUdp needs the bound moved.
bool Probe(int channel, const rawwire::THeader& h, int, bool& ok)
{
    if (h.kind < probeRead || h.kind > probeUdp)
        return false;
    std::string payload(size_t(h.size), '\0');
    if (h.size > 4096 || !rawwire::ReceiveAll(channel, payload.data(), payload.size())) {
        ok = false;
        return true;
    }
    metawire::TReader r(payload);
    const std::string what(r.Bytes());
    metawire::TWriter out;
    out.I32(Attempt(channel, h.kind, what));
    // A refused attempt is also sent as an okRecord, with its errno inside; ok reports on the
    // sending alone.
    ok = rawwire::SendFrame(channel, metawire::okRecord, out.Out().data(), out.Out().size());
    return true;
}

}  // namespace

int main(int argc, char** argv) { return RunHelper(argc, argv, Probe); }
