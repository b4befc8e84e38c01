#include "app/rawdecoder/Confinement.h"

#include <seccomp.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <initializer_list>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/rawproc/RawWire.h"

namespace {

using namespace rawwire;

#ifdef QV_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Landlock's ruleset, as the newest kernels read it; an older kernel is
// given the part it knows.
struct TLandlockRuleset {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

// Every file-system right the kernel of that Landlock version handles
// (version 1 knows 13; 2 adds linking across folders, 3 truncation, 5 the
// ioctl of devices).
uint64_t FileSystemRights(long version)
{
    uint64_t rights = (1ull << 13) - 1;
    if (version >= 2)
        rights |= 1ull << 13;
    if (version >= 3)
        rights |= 1ull << 14;
    if (version >= 5)
        rights |= 1ull << 15;
    return rights;
}

// What the WMF library reads by path while it draws: its font maps and the
// system's fonts (it looks for its standard fonts by name and loads the
// one a text asks for). Public files of the system, never the user's; read
// only.
const char* const kReadableSystemFiles[] = {
    "/usr/share/fonts",
    "/etc/libwmf.fontmap",
    "/var/lib/ghostscript/fonts/Fontmap",
};
constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;

bool RestrictFileSystem()
{
    const long version =
        ::syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1)
        return false;
    TLandlockRuleset ruleset;
    ruleset.handledAccessFs = FileSystemRights(version);
    size_t size = offsetof(TLandlockRuleset, handledAccessNet);
    if (version >= 4) {
        // Binding and connecting TCP ports.
        ruleset.handledAccessNet = 3;
        size = offsetof(TLandlockRuleset, scoped);
    }
    if (version >= 6) {
        // Abstract Unix sockets and signals of processes outside.
        ruleset.scoped = 3;
        size = sizeof ruleset;
    }
    const long fd = ::syscall(__NR_landlock_create_ruleset, &ruleset, size, 0);
    if (fd < 0)
        return false;
    // Nothing is granted but reading the fonts.
    for (const char* path : kReadableSystemFiles) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = kReadFile;
        beneath.parent_fd = ::open(path, O_PATH | O_CLOEXEC);
        if (beneath.parent_fd < 0)
            continue;
        ::syscall(__NR_landlock_add_rule, int(fd), LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        ::close(beneath.parent_fd);
    }
    const bool held = ::syscall(__NR_landlock_restrict_self, int(fd), 0) == 0;
    ::close(int(fd));
    return held;
}

// The flags of an open that could write, make or truncate a file, or give
// a path's descriptor for other calls.
constexpr int kWritingOpen = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_PATH | __O_TMPFILE;

bool FilterSystemCalls()
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto allow = [&](int call) { ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; };
    const auto refuse = [&](int call, int error) {
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) == 0;
    };
    // The channel and the handed-over file; writes reach only the channel
    // and the standard streams' pipes (the file is open for reading).
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(write),
                     SCMP_SYS(writev), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(close), SCMP_SYS(fcntl),
                     SCMP_SYS(recvfrom), SCMP_SYS(recvmsg), SCMP_SYS(sendto), SCMP_SYS(sendmsg),
                     SCMP_SYS(poll), SCMP_SYS(ppoll)})
        allow(call);
    // Memory; none of it executable, so bytes a fault wrote stay data.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)})
        allow(call);
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                      SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(PROT_EXEC), 0)) == 0;
    // Threads of the RAW library's workers and of the watcher, never a
    // process: a clone must share the thread group. The C library tries
    // clone3 first, whose flags a filter cannot see, and falls back to clone.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                  SCMP_A0(SCMP_CMP_MASKED_EQ, uint64_t(CLONE_THREAD), uint64_t(CLONE_THREAD))) == 0;
    refuse(SCMP_SYS(clone3), ENOSYS);
    for (int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                     SCMP_SYS(sched_getaffinity), SCMP_SYS(getcpu), SCMP_SYS(exit), SCMP_SYS(exit_group),
                     SCMP_SYS(restart_syscall), SCMP_SYS(gettid), SCMP_SYS(getpid)})
        allow(call);
    // Signals: its own handlers, and abort() raising one on itself only.
    for (int call : {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack)})
        allow(call);
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                  SCMP_A0(SCMP_CMP_EQ, uint64_t(::getpid()))) == 0;
    // Time, randomness and what the C library asks of the system.
    for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep),
                     SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(getrandom),
                     SCMP_SYS(uname), SCMP_SYS(sysinfo), SCMP_SYS(getrusage), SCMP_SYS(getuid), SCMP_SYS(geteuid),
                     SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getrlimit)})
        allow(call);
    // Its own limits (a metafile request lowers them), no other process's.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
    // The WMF library opens and asks about its font files by path: opening
    // for reading only, which Landlock keeps to the fonts, and asking about
    // a path (which tells no file's bytes). Any other open is refused, so a
    // library that looks for a terminal or writes a file goes on without.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(kWritingOpen), 0)) == 0;
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
        if (bit & uint64_t(kWritingOpen))
            ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1,
                                          SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit)) == 0;
    allow(SCMP_SYS(newfstatat));
    refuse(SCMP_SYS(ioctl), ENOTTY);
    for (int call : {SCMP_SYS(open), SCMP_SYS(creat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
                     SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink),
                     SCMP_SYS(readlinkat), SCMP_SYS(getcwd)})
        refuse(call, EACCES);
    refuse(SCMP_SYS(openat2), ENOSYS);
    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}

}  // namespace

uint32_t confinement::Wanted()
{
    return kSanitized ? confineNoNewPrivileges : confineNoNewPrivileges | confineFileSystem | confineSystemCalls;
}

void confinement::KeepOnly(int channel, int report)
{
    // The standard streams open, so no descriptor made below takes their place.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd)
            ::_exit(2);
    const int last = report > channel ? report : channel;
    for (int fd = 3; fd < last; ++fd)
        if (fd != channel && fd != report)
            ::close(fd);
    if (::syscall(__NR_close_range, unsigned(last + 1), ~0u, 0) != 0) {
        rlimit open{};
        const int most = ::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur < 65536 ? int(open.rlim_cur) : 65536;
        for (int fd = last + 1; fd < most; ++fd)
            ::close(fd);
    }
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        ::_exit(2);
    // Both pipes lie above the channel: every descriptor below it is open.
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    if (!kSanitized)
        ::dup2(output[1], 2);
    for (int fd : {input[0], input[1], output[0], output[1]})
        ::close(fd);
}

uint32_t confinement::Confine()
{
    uint32_t held = 0;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        held |= confineNoNewPrivileges;
    if (!(Wanted() & confineSystemCalls) || !(held & confineNoNewPrivileges))
        return held;
    if (RestrictFileSystem())
        held |= confineFileSystem;
    if (FilterSystemCalls())
        held |= confineSystemCalls;
    return held;
}
