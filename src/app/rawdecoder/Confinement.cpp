#include "app/rawdecoder/Confinement.h"

#include <seccomp.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Writes a text into one of the kernel's files of this process.
bool WriteProcFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t size = std::strlen(text);
    const bool written = ::write(fd, text, size) == ssize_t(size);
    ::close(fd);
    return written;
}

// The flags a bind of a folder keeps from the mount it lies on: a mount
// made in a namespace of ours may not lift those the kernel locked.
unsigned long KeptMountFlags(const char* path)
{
    struct statvfs st {};
    if (::statvfs(path, &st) != 0)
        return 0;
    unsigned long flags = 0;
    if (st.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

// Makes every folder of path below the new root.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Binds a folder or file of the machine read-only at the same path below
// the new root at root.
bool BindReadOnly(const std::string& root, const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return true;
    const std::string target = root + path;
    if (S_ISDIR(st.st_mode)) {
        if (!MakeFolders(target))
            return false;
    } else {
        const size_t slash = target.rfind('/');
        if (!MakeFolders(target.substr(0, slash)))
            return false;
        const int made = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made < 0)
            return false;
        ::close(made);
    }
    if (::mount(path, target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    return ::mount(nullptr, target.c_str(), nullptr,
                   MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | KeptMountFlags(path),
                   nullptr) == 0;
}

// Gives up every capability the new user namespace gave: the filter allows
// none of the calls they are for, and none is left to find.
bool DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Enters a user and a mount namespace of this process's own and makes an
// empty file system in memory its root, read-only, with only the fonts
// bound into it read-only: the kernel calls of a desktop's thumbnail
// sandbox, made by the helper itself. A network and an IPC namespace of its
// own come with them: no interface but a loopback that is down, no
// abstract Unix socket of the machine's (an X server's), no shared memory
// of other processes; the channel, a socket pair, works across. False when the kernel refused a
// step (no user namespaces for users: some containers, hardened kernels);
// the filter then refuses every open.
bool EnterEmptyRoot()
{
    const unsigned uid = unsigned(::getuid()), gid = unsigned(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0)
        return false;
    // The same user and group inside as outside; no other group.
    char map[64];
    WriteProcFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    if (!WriteProcFile("/proc/self/uid_map", map))
        return false;
    std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!WriteProcFile("/proc/self/gid_map", map))
        return false;
    // Nothing mounted here reaches the machine's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // The new root: a small file system in memory over /tmp, seen only here.
    const std::string root = "/tmp";
    constexpr unsigned long kRootFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (::mount("tmpfs", root.c_str(), "tmpfs", kRootFlags, "size=64k,mode=0755") != 0)
        return false;
    for (const char* path : kReadableSystemFiles)
        if (!BindReadOnly(root, path))
            return false;
    if (::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | kRootFlags, nullptr) != 0)
        return false;
    // The old root goes: put beneath the new one and let go of.
    if (::chdir(root.c_str()) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 ||
        ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0)
        return false;
    return DropCapabilities();
}

// The flags of an open that could write, make or truncate a file, or give
// a path's descriptor for other calls.
constexpr int kWritingOpen = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_PATH | __O_TMPFILE;

bool FilterSystemCalls(int channel, bool opensForReading)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    // A call of another ABI (x32 on this one) ends the whole process too,
    // not only its thread: a thread that stays would hold the channel.
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0 &&
              ::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    const auto allow = [&](int call) { ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; };
    const auto refuse = [&](int call, int error) {
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) == 0;
    };
    const auto allowIf = [&](int call, scmp_arg_cmp condition) {
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, condition) == 0;
    };
    const auto refuseIf = [&](int call, int error, scmp_arg_cmp condition) {
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 1, condition) == 0;
    };
    // The channel and the handed-over file; writes reach only the channel
    // and the standard streams' pipes (the file is open for reading).
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(write),
                     SCMP_SYS(writev), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(close), SCMP_SYS(poll),
                     SCMP_SYS(ppoll)})
        allow(call);
    // Sending and receiving on the channel only.
    for (int call : {SCMP_SYS(recvfrom), SCMP_SYS(recvmsg), SCMP_SYS(sendto), SCMP_SYS(sendmsg)})
        allowIf(call, SCMP_A0(SCMP_CMP_EQ, uint64_t(channel)));
    // Of a descriptor's settings, what the C library and the libraries ask:
    // its flags and its close-on-exec. An owner or a signal for it, or
    // signalled input and output, would have the kernel signal any process
    // of the user on the helper's behalf; refused, as is any other command.
    for (int command : {F_GETFD, F_SETFD, F_GETFL})
        allowIf(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, uint64_t(command)));
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, uint64_t(F_SETFL)),
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(O_ASYNC), 0)) == 0;
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl), 2,
                                  SCMP_A1(SCMP_CMP_EQ, uint64_t(F_SETFL)),
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(O_ASYNC), uint64_t(O_ASYNC))) == 0;
    for (int command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY, F_DUPFD, F_DUPFD_CLOEXEC})
        refuseIf(SCMP_SYS(fcntl), EPERM, SCMP_A1(SCMP_CMP_EQ, uint64_t(command)));
    // Memory; none of it executable, so bytes a fault wrote stay data.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)})
        allow(call);
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        allowIf(call, SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(PROT_EXEC), 0));
    // Threads of the RAW library's workers and of the watcher, never a
    // process: a clone must share the thread group. The C library tries
    // clone3 first, whose flags a filter cannot see, and falls back to clone.
    allowIf(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, uint64_t(CLONE_THREAD), uint64_t(CLONE_THREAD)));
    refuse(SCMP_SYS(clone3), ENOSYS);
    for (int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                     SCMP_SYS(sched_getaffinity), SCMP_SYS(getcpu), SCMP_SYS(exit), SCMP_SYS(exit_group),
                     SCMP_SYS(restart_syscall), SCMP_SYS(gettid), SCMP_SYS(getpid)})
        allow(call);
    // Signals: its own handlers, and abort() raising one on itself only. The
    // handler of the processor-time limit stays the one set at the start.
    for (int call : {SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack)})
        allow(call);
    allowIf(SCMP_SYS(rt_sigaction), SCMP_A0(SCMP_CMP_NE, uint64_t(SIGXCPU)));
    refuseIf(SCMP_SYS(rt_sigaction), EPERM, SCMP_A0(SCMP_CMP_EQ, uint64_t(SIGXCPU)));
    allowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, uint64_t(::getpid())));
    // Time, randomness and what the C library asks of the system.
    for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep),
                     SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(getrandom),
                     SCMP_SYS(uname), SCMP_SYS(sysinfo), SCMP_SYS(getrusage), SCMP_SYS(getuid), SCMP_SYS(geteuid),
                     SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(getrlimit)})
        allow(call);
    // Its limits, which the program sets from outside, it may read and
    // never change: a raised one would let a file spend what it likes.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                  SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    refuseIf(SCMP_SYS(prlimit64), EPERM, SCMP_A2(SCMP_CMP_NE, 0));
    refuse(SCMP_SYS(setrlimit), EPERM);
    if (opensForReading) {
        // Inside the empty root the WMF library opens and asks about its
        // font files by path: opening for reading only (nothing else is
        // there, and Landlock keeps it to the fonts too), and asking about
        // a path. Any other open is refused, so a library that looks for a
        // terminal or writes a file goes on without.
        allowIf(SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, uint64_t(kWritingOpen), 0));
        for (uint64_t bit = 1; bit != 0; bit <<= 1)
            if (bit & uint64_t(kWritingOpen))
                refuseIf(SCMP_SYS(openat), EACCES, SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit));
    } else {
        // The machine's file system is in sight: no open at all. The
        // standard fonts were read before the filter.
        refuse(SCMP_SYS(openat), EACCES);
    }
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
    return kSanitized ? confineNoNewPrivileges
                      : confineNoNewPrivileges | confineEmptyRoot | confineFileSystem | confineSystemCalls;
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

uint32_t confinement::Confine(int channel, void (*withoutEmptyRoot)())
{
    uint32_t held = 0;
    // First, while the kernel's files of this process can still be written.
    if ((Wanted() & confineEmptyRoot) && EnterEmptyRoot())
        held |= confineEmptyRoot;
    else if (withoutEmptyRoot && (Wanted() & confineSystemCalls))
        withoutEmptyRoot();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        held |= confineNoNewPrivileges;
    if (!(Wanted() & confineSystemCalls) || !(held & confineNoNewPrivileges))
        return held;
    if (RestrictFileSystem())
        held |= confineFileSystem;
    if (FilterSystemCalls(channel, (held & confineEmptyRoot) != 0))
        held |= confineSystemCalls;
    return held;
}
