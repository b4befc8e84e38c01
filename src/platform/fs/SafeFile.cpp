#include "platform/fs/SafeFile.h"

#include <QFile>
#include <QFileInfo>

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
