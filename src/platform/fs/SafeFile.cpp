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
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo target(path);
    const QByteArray dir = QFile::encodeName(target.absolutePath());
    QByteArray tmpl = dir + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return Fail(error, QString::fromLocal8Bit(strerror(errno)));
    auto abandon = [&](int err) {
        close(fd);
        unlink(tmpl.constData());
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    };
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones (0666 less the umask).
    struct stat st {};
    mode_t mode = 0;
    if (stat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0)
        return abandon(errno);
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (n == 0)
            return abandon(ENOSPC);
        p += n;
        left -= size_t(n);
    }
    if (fsync(fd) != 0)
        return abandon(errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmpl.constData());
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    if (rename(tmpl.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        unlink(tmpl.constData());
        return Fail(error, QString::fromLocal8Bit(strerror(err)));
    }
    return true;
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
