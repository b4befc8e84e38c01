#include "platform/fs/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

}  // namespace

// Plain POSIX calls: every short write and every failing close is seen here
// (a buffered stream could report success for bytes it never got onto disk).
TFileReplacement::TFileReplacement(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {}

bool TFileReplacement::Open(QString* error)
{
    Abandon();
    const QFileInfo target(m_path);
    m_temp = QFile::encodeName(target.absolutePath()) + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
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
    out.clear();
    // Non-blocking open: a FIFO put in place of a file must not wait for a
    // writer. Links are followed; whatever they lead to must be a regular
    // file (a device or a FIFO has no size to trust and may never end).
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(error, QString::fromLocal8Bit(strerror(errno)));
    const auto closeFd = [fd] { close(fd); };
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        closeFd();
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    if (!S_ISREG(st.st_mode)) {
        closeFd();
        return Fail(error, QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes) {
        closeFd();
        return Fail(error, QStringLiteral("file too large"));
    }
    // The size is only a hint (the file may grow while it is read): read up
    // to the cap and one byte more, and refuse a file that goes past it.
    qint64 capacity = std::min<qint64>(qint64(st.st_size) + 1, maxBytes + 1);
    QByteArray buffer;
    buffer.resize(qsizetype(std::max<qint64>(capacity, 1)));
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
