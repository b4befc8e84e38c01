#include "platform/fs/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(QString* error, const QString& what)
{
    if (error)
        *error = what;
    return false;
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

// Removes the temporary files of ours in folder whose writer no longer runs:
// only regular files of this user, never one whose writer may still be at work.
void RemoveStaleTemporaries(const QByteArray& folder)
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
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == me)
            unlinkat(dfd, e->d_name, 0);
    }
    closedir(dir);
}

// The file a save really replaces. Through a symbolic link that is the link's
// target (the link stays a link); a missing target is created. A hard link
// cannot be followed this way: the rename gives the saved name a new file and
// the other names keep the old content, as with every editor that replaces
// files by renaming.
QString ReplacedFile(const QString& path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

}  // namespace

// Plain POSIX calls: every short write and every failing close is seen here
// (a buffered stream could report success for bytes it never got onto disk).
TFileReplacement::TFileReplacement(const QString& path) : m_path(ReplacedFile(path)) {}

bool TFileReplacement::Open(QString* error)
{
    Abandon();
    const QFileInfo target(m_path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    RemoveStaleTemporaries(folder);
    m_temp = folder + "/." + QFile::encodeName(target.fileName()) + kTempMark + QByteArray::number(qint64(getpid())) +
             "-XXXXXX";
    m_fd = mkstemp(m_temp.data());
    if (m_fd < 0)
        return Fail(error, QString::fromLocal8Bit(strerror(errno)));
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones (0666 less the umask).
    struct stat st {};
    mode_t mode = 0;
    if (stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(m_fd, mode) != 0) {
        const int err = errno;
        Abandon();
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    return true;
}

bool TFileReplacement::Write(const char* data, size_t size, QString* error)
{
    while (size > 0) {
        const ssize_t n = write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(error, QString::fromLocal8Bit(strerror(errno)));
        }
        if (n == 0)
            return Fail(error, QString::fromLocal8Bit(strerror(ENOSPC)));
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool TFileReplacement::Commit(QString* error)
{
    if (m_fd < 0)
        return Fail(error, QStringLiteral("no file is open"));
    if (fsync(m_fd) != 0) {
        const int err = errno;
        Abandon();
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 || rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        unlink(m_temp.constData());
        m_temp.clear();
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    m_temp.clear();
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

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    TFileReplacement file(path);
    return file.Open(error) && file.Write(bytes.constData(), size_t(bytes.size()), error) && file.Commit(error);
}

bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("file too large");
        return false;
    }
    out = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
