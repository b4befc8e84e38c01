#include "platform/fs/FileSystemCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

namespace {

// The nearest folder of path that exists (the path itself when it is one).
QString NearestExistingFolder(const QString& path)
{
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!at.isEmpty()) {
        if (QFileInfo(at).isDir())
            return at;
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    return {};
}

}  // namespace

std::atomic<bool>& FileSystemOutOfInodesForTest()
{
    static std::atomic<bool> out{false};
    return out;
}

bool FileSystemOutOfInodes(const QString& path)
{
    if (FileSystemOutOfInodesForTest().load(std::memory_order_relaxed))
        return true;
    const QString folder = NearestExistingFolder(path.isEmpty() ? QDir::currentPath() : path);
    if (folder.isEmpty())
        return false;
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    // A file system without a fixed table of inodes reports none at all.
    return fs.f_files > 0 && fs.f_favail == 0 && fs.f_bavail > 0;
}

QString MissingFileCause(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Папка «%1» не существует (удалена, перемещена или находится на отключённом диске).")
            .arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("Файл «%1» не найден: он удалён, перемещён или переименован.").arg(info.fileName());
}

QString FileSystemCause(int err, const QString& path)
{
    switch (err) {
    case ENOSPC:
        if (!path.isEmpty() && FileSystemOutOfInodes(path))
            return QStringLiteral("На диске не осталось места для новых файлов (закончились индексные дескрипторы, "
                                  "inode), хотя свободные байты ещё есть.");
        return QStringLiteral("На диске недостаточно места.");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота пользователя.");
    case EFBIG:
        return QStringLiteral("На диске недостаточно места для файла такого размера.");
    case ENOENT:
        if (!path.isEmpty()) {
            if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
                return QStringLiteral("Папка «%1» не существует.")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
            return MissingFileCause(path);
        }
        return QStringLiteral("Файл или папка не существует.");
    case ENOTDIR:
        return QStringLiteral("Часть пути к файлу — не папка.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав доступа к файлу или папке.");
    case EROFS:
        return QStringLiteral("Диск или папка доступны только для чтения.");
    case EISDIR:
        return QStringLiteral("Это папка, а не файл.");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла.");
    case EIO:
        return QStringLiteral("Ошибка чтения или записи на диске.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов.");
    default:
        return {};
    }
}

QString FileSystemCauseOfText(const QString& reason, const QString& path)
{
    static const int kCodes[] = {ENOSPC, EDQUOT, EFBIG, ENOENT, ENOTDIR, EACCES, EPERM,
                                 EROFS,  EISDIR, ENAMETOOLONG, EIO, EMFILE, ENFILE};
    for (int code : kCodes)
        if (reason.contains(QString::fromLocal8Bit(strerror(code)), Qt::CaseInsensitive))
            return FileSystemCause(code, path);
    return {};
}
