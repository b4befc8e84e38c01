#include "platform/fs/SafeFile.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/fs/OpenedFile.h"
#include "platform/fs/StaleTemporaries.h"
#include "platform/fs/WriteCancel.h"
#include "platform/fs/ReachableName.h"
#include "platform/gr32/PixelMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A full name with its folder's links resolved (the last part kept as it
// is); the name itself when the folder cannot be resolved.
QByteArray RealFolderName(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return native;
    const QByteArray folder = slash == 0 ? QByteArray("/") : native.left(slash);
    char real[PATH_MAX];
    if (!realpath(folder.constData(), real))
        return native;
    QByteArray out(real);
    if (!out.endsWith('/'))
        out += '/';
    return out + native.mid(slash + 1);
}

bool Fail(QString* error, const QString& what)
{
    if (error)
        *error = what;
    return false;
}

// The folder of a full name, as text.
QString FolderOf(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    return QFile::decodeName(slash <= 0 ? QByteArray("/") : native.left(slash));
}

// Every temporary file the program writes beside a file it replaces is named
// ".<name>.qvtmp-<pid>-XXXXXX": hidden, recognisable, and carrying the process
// id of its writer, so a file left by a writer that died can be told from one
// being written right now.
constexpr char kTempMark[] = ".qvtmp-";

// The process id in a temporary name of ours, or 0 when the name is not one.
pid_t TempNameWriter(const char* name)
{
    if (name[0] != '.')
        return 0;
    const char* mark = strstr(name, kTempMark);
    if (!mark)
        return 0;
    for (const char* next; (next = strstr(mark + 1, kTempMark)) != nullptr;)
        mark = next;
    const char* p = mark + sizeof(kTempMark) - 1;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000)
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || strlen(p + 1) != 6)
        return 0;
    return pid_t(pid);
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// When this process started (seconds since the epoch), 0 when unknown.
time_t ProcessStartTime()
{
    static const time_t started = [] {
        long long bootTime = 0;
        if (FILE* f = std::fopen("/proc/stat", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "btime %lld", &bootTime) == 1)
                    break;
            std::fclose(f);
        }
        char stat[1024] = {};
        if (FILE* f = std::fopen("/proc/self/stat", "re")) {
            const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
            stat[n] = 0;
            std::fclose(f);
        }
        // Field 22 (start time in clock ticks after boot) counts from the
        // end of the command name, which may hold blanks and brackets.
        const char* p = std::strrchr(stat, ')');
        unsigned long long ticks = 0;
        if (!p || bootTime <= 0 ||
            std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                        &ticks) != 1)
            return time_t(0);
        const long hz = sysconf(_SC_CLK_TCK);
        return hz > 0 ? time_t(bootTime + (long long)(ticks / (unsigned long long)hz)) : time_t(0);
    }();
    return started;
}

// Removes the temporary files of ours in folder whose writer no longer runs:
// only regular files of this user, never one whose writer may still be at
// work (its process runs, or a process holds the lock every writer takes on
// its temporary file). With writtenBefore, only files last changed before it.
void RemoveStaleTemporaries(const QByteArray& folder, time_t writtenBefore = 0)
{
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return;
    const int dfd = dirfd(dir);
    const uid_t me = getuid();
    while (const dirent* e = readdir(dir)) {
        const pid_t pid = TempNameWriter(e->d_name);
        if (pid <= 0 || !ProcessIsGone(pid))
            continue;
        struct stat st {};
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (writtenBefore > 0 && st.st_mtime >= writtenBefore)
            continue;
        // A writer in another process namespace has a process id we cannot
        // see: its lock still tells.
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// The file a save really replaces, by its bytes. Through a symbolic link to
// a regular file that is the link's target (the link stays a link). A link
// to anything else (a device, a FIFO, a folder, nothing) is replaced itself:
// a save never writes through a link into something that is not a plain
// file. A hard link cannot be followed this way: the rename gives the saved
// name a new file and the other names keep the old content, as with every
// editor that replaces files by renaming. A name reached through one of the
// run's links is the user's own file, and the folder is taken as it really
// is: the new file is made and renamed in the user's folder, never in the
// run's.
QByteArray ReplacedFile(const QString& path)
{
    const QByteArray own = NativeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QByteArray at = own;
    struct stat st {};
    for (int depth = 0;; ++depth) {
        if (lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (depth == 40)
            return RealFolderName(own);
        char target[PATH_MAX];
        const ssize_t n = readlink(at.constData(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target)
            return RealFolderName(own);
        QByteArray next(target, qsizetype(n));
        if (!next.startsWith('/'))
            next.prepend(at.left(at.lastIndexOf('/') + 1));
        at = next;
    }
    if (stat(at.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return RealFolderName(own);
    return RealFolderName(at);
}

// The umask, read without changing it (setting it to read it back would
// leave other threads creating files under a wrong one for a moment).
mode_t ProcessUmask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mode_t(mask);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

// Plain POSIX calls: every short write and every failing close is seen here
// (a buffered stream could report success for bytes it never got onto disk).
TFileReplacement::TFileReplacement(const QString& path, unsigned newFileMode)
    : m_path(ReplacedFile(path)), m_newFileMode(newFileMode)
{
}

bool TFileReplacement::Open(QString* error)
{
    Abandon();
    const qsizetype slash = m_path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : m_path.left(slash);
    RemoveStaleTemporaries(folder);
    m_temp = m_path.left(slash + 1) + '.' + m_path.mid(slash + 1) + kTempMark + QByteArray::number(qint64(getpid())) +
             "-XXXXXX";
    if (const int simulated = SimulatedFileSystemFailure(nullptr)) {
        m_temp.clear();
        return Fail(error, FileSystemFailure(simulated, FolderOf(m_path), true));
    }
    m_fd = mkstemp(m_temp.data());
    if (m_fd < 0) {
        const int err = errno;
        m_temp.clear();
        return Fail(error, FileSystemFailure(err, FolderOf(m_path), true));
    }
    // Held until the file is closed: tells a later start of the program that
    // this file is being written (where a folder has no locks, the process id
    // in the name still does).
    (void)flock(m_fd, LOCK_EX | LOCK_NB);
    // Only a regular file of this user's hands its permissions on (never a
    // device's, whose mode says nothing about a file, nor someone else's),
    // and nobody else gains the right to change the new file. A settings
    // file keeps only its user's rights: it may hold what others must not
    // read or change.
    struct stat st {};
    mode_t mode = 0;
    const mode_t kept = m_newFileMode == kSettingsFileMode ? mode_t(S_IRWXU) : mode_t(0777 & ~S_IWOTH);
    if (lstat(m_path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        mode = st.st_mode & kept;
    else
        mode = mode_t(m_newFileMode) & 0777 & ~ProcessUmask();
    if (fchmod(m_fd, mode) != 0) {
        const int err = errno;
        Abandon();
        return Fail(error, FileSystemFailure(err, FolderOf(m_path)));
    }
    return true;
}

bool TFileReplacement::Write(const char* data, size_t size, QString* error)
{
    while (size > 0) {
        const ssize_t n = write(m_fd, data, size);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            return Fail(error, FileSystemFailure(err, FolderOf(m_path)));
        }
        if (n == 0)
            return Fail(error, FileSystemFailure(ENOSPC, FolderOf(m_path)));
        data += n;
        size -= size_t(n);
    }
    return true;
}

namespace {

thread_local const std::atomic<bool>* t_writeCancel = nullptr;

std::function<int(const QString&)>& BeforeReplaceHook()
{
    static std::function<int(const QString&)> hook;
    return hook;
}

}  // namespace

TWriteCancelScope::TWriteCancelScope(const std::atomic<bool>* cancel) : m_previous(t_writeCancel)
{
    t_writeCancel = cancel;
}

TWriteCancelScope::~TWriteCancelScope() { t_writeCancel = m_previous; }

bool WriteCancelled() noexcept
{
    return t_writeCancel && t_writeCancel->load(std::memory_order_relaxed);
}

QString WriteStoppedMessage() { return QStringLiteral("Запись файла остановлена."); }

void SetBeforeReplaceHook(std::function<int(const QString& path)> hook) { BeforeReplaceHook() = std::move(hook); }

bool TFileReplacement::Commit(QString* error)
{
    if (m_fd < 0)
        return Fail(error, QStringLiteral("no file is open"));
    if (const auto& hook = BeforeReplaceHook()) {
        if (const int failure = hook(QFile::decodeName(m_path))) {
            Abandon();
            return Fail(error, QString::fromLocal8Bit(strerror(failure)));
        }
    }
    // The last moment a stopped save can leave the old file as it was.
    if (WriteCancelled()) {
        Abandon();
        return Fail(error, WriteStoppedMessage());
    }
    if (fsync(m_fd) != 0) {
        const int err = errno;
        Abandon();
        return Fail(error, FileSystemFailure(err, FolderOf(m_path)));
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 || rename(m_temp.constData(), m_path.constData()) != 0) {
        const int err = errno;
        unlink(m_temp.constData());
        m_temp.clear();
        return Fail(error, FileSystemFailure(err, FolderOf(m_path)));
    }
    m_temp.clear();
    NoteFileReplaced(m_path);
    return true;
}

void TFileReplacement::Abandon()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        unlink(m_temp.constData());
        m_temp.clear();
    }
}

void RemoveStaleSaveTemporaries(const QStringList& folders)
{
    const time_t started = ProcessStartTime();
    if (started <= 0)
        return;  // without the start time no file can be told stale for sure
    QStringList done;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        if (clean.isEmpty() || done.contains(clean))
            continue;
        done << clean;
        RemoveStaleTemporaries(QFile::encodeName(clean), started);
    }
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error, unsigned newFileMode)
{
    TFileReplacement file(path, newFileMode);
    return file.Open(error) && file.Write(bytes.constData(), size_t(bytes.size()), error) && file.Commit(error);
}

int OpenFileForReading(const QString& path, qint64 maxBytes, qint64* size, QString* error)
{
    // Non-blocking open: a FIFO put in place of a file must not wait for a
    // writer. Links are followed; whatever they lead to must be a regular
    // file (a device or a FIFO has no size to trust and may never end).
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(error, QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        Fail(error, QString::fromLocal8Bit(strerror(err)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        Fail(error, QStringLiteral("not a regular file"));
        return -1;
    }
    if (st.st_size > maxBytes) {
        close(fd);
        Fail(error, QStringLiteral("file too large"));
        return -1;
    }
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes, QString* error)
{
    out.clear();
    qint64 size = 0;
    const int fd = OpenFileForReading(path, maxBytes, &size, error);
    if (fd < 0)
        return false;
    const auto closeFd = [fd] { close(fd); };
    // The size is only a hint (the file may grow while it is read): read up
    // to the cap and one byte more, and refuse a file that goes past it.
    qint64 capacity = std::min<qint64>(size + 1, maxBytes + 1);
    QByteArray buffer;
    buffer.resize(qsizetype(std::max<qint64>(capacity, 1)));
    // A photo's bytes: a few huge pages rather than thousands of small ones.
    AdviseHugePages(buffer.data(), size_t(buffer.size()));
    qint64 have = 0;
    for (;;) {
        if (have == buffer.size()) {
            if (have > maxBytes)
                break;
            buffer.resize(qsizetype(std::min<qint64>(have * 2, maxBytes + 1)));
        }
        const ssize_t n = read(fd, buffer.data() + have, size_t(buffer.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            closeFd();
            return Fail(error, QString::fromLocal8Bit(strerror(err)));
        }
        if (n == 0)
            break;
        have += n;
    }
    closeFd();
    if (have > maxBytes)
        return Fail(error, QStringLiteral("file too large"));
    buffer.resize(qsizetype(have));
    out = std::move(buffer);
    return true;
}

bool IsRegularFile(const QString& path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString FreeFileName(const QString& folder, const QString& name)
{
    const auto taken = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    const QString plain = QDir(folder).filePath(name);
    if (!taken(plain))
        return plain;
    const QFileInfo info(name);
    QString base = info.completeBaseName();
    QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    if (base.isEmpty()) {  // ".hidden": keep the whole name as the base
        base = name;
        suffix.clear();
    }
    for (int n = 2;; ++n) {
        const QString candidate = QDir(folder).filePath(base + QStringLiteral(" (%1)").arg(n) + suffix);
        if (!taken(candidate))
            return candidate;
    }
}

bool SetFileAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    return QFile::rename(path, aside);
}

QByteArray ReplacedFileName(const QString& path) { return ReplacedFile(path); }
