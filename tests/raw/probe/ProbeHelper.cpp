// The tests' helper: the program's helper process as it starts and serves
// (app/rawdecoder/Helper.h), with the commands of ProbeWire.h besides. Built
// with the tests only, beside their programs.
#include <cerrno>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/rawdecoder/Helper.h"
#include "platform/rawproc/MetaWire.h"
#include "raw/probe/ProbeWire.h"

extern char** environ;

namespace {

using namespace probewire;

// 0 when it worked, else the errno of the step that failed.
int Attempt(uint32_t kind, const std::string& what)
{
    switch (kind) {
    case probeRead: {
        const int fd = ::open(what.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        ::close(fd);
        return n >= 0 ? 0 : errno;
    }
    case probeCreate: {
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
        const int rc = ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ);
        if (rc != 0)
            return rc;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return 0;
    }
    default: return EINVAL;
    }
}

bool Probe(int channel, const rawwire::THeader& h, int, bool& ok)
{
    if (h.kind < probeRead || h.kind > probeStart)
        return false;
    std::string payload(size_t(h.size), '\0');
    if (h.size > 4096 || !rawwire::ReceiveAll(channel, payload.data(), payload.size())) {
        ok = false;
        return true;
    }
    metawire::TReader r(payload);
    const std::string what(r.Bytes());
    metawire::TWriter out;
    out.I32(Attempt(h.kind, what));
    ok = rawwire::SendFrame(channel, metawire::okRecord, out.Out().data(), out.Out().size());
    return true;
}

}  // namespace

int main(int argc, char** argv) { return RunHelper(argc, argv, Probe); }
