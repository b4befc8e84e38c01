#include "platform/fs/FileSystemCause.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace {

// Without their final period, which a reason's first part gains when it is
// split from the system's words.
const char kMissingFolder[] = "Папка, в которую записывается файл, не существует (она удалена или переименована)";
const char kNoFreeInodes[] = "На диске не осталось места для новых файлов (закончились индексные узлы)";

const struct {
    int code;
    const char* text;
} kCauses[] = {
    {ENOSPC, "На диске недостаточно места"},
    {EDQUOT, "Исчерпана дисковая квота пользователя"},
    {EFBIG, "На диске недостаточно места для файла такого размера"},
    {EACCES, "Нет прав доступа к файлу или папке"},
    {EPERM, "Нет прав доступа к файлу или папке"},
    {EROFS, "Диск или папка доступны только для чтения"},
    {ENOENT, "Файл или папка не найдены"},
    {EISDIR, "Это папка, а не файл"},
    {ENOTDIR, "Часть пути к файлу — не папка"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {EIO, "Ошибка чтения или записи на диске"},
};

QString Sentence(const char* text) { return QString::fromUtf8(text) + QLatin1Char('.'); }

QString CauseText(int err)
{
    for (const auto& c : kCauses)
        if (c.code == err)
            return QString::fromUtf8(c.text);
    return {};
}

// A file system that counts its files (not every one does: f_files 0) and
// has none left for this user.
bool NoFreeInodes(const QString& folder)
{
    struct statvfs fs {};
    return !folder.isEmpty() && statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_files > 0 &&
           fs.f_favail == 0;
}

std::atomic<int> g_simulated{0};
std::atomic<bool> g_simulatedNoInodes{false};

}  // namespace

QString FileSystemCause(int err)
{
    const QString text = CauseText(err);
    return text.isEmpty() ? text : text + QLatin1Char('.');
}

QString FileSystemFailure(int err, const QString& folder, bool creating)
{
    QString cause = CauseText(err);
    if (err == ENOENT && !folder.isEmpty() && !QFileInfo(folder).isDir())
        cause = QString::fromUtf8(kMissingFolder);
    bool simulatedNoInodes = false;
    if (err == ENOSPC && creating && (SimulatedFileSystemFailure(&simulatedNoInodes) == ENOSPC ? simulatedNoInodes
                                                                                             : NoFreeInodes(folder)))
        cause = QString::fromUtf8(kNoFreeInodes);
    const QString system = QString::fromLocal8Bit(strerror(err));
    return cause.isEmpty() ? system : cause + QStringLiteral(": ") + system;
}

bool IsFileSystemCause(const QString& text)
{
    if (text == Sentence(kMissingFolder) || text == Sentence(kNoFreeInodes))
        return true;
    for (const auto& c : kCauses)
        if (text == Sentence(c.text))
            return true;
    return false;
}

void SimulateFileSystemFailure(int err, bool noFreeInodes)
{
    g_simulatedNoInodes = noFreeInodes;
    g_simulated = err;
}

int SimulatedFileSystemFailure(bool* noFreeInodes)
{
    if (noFreeInodes)
        *noFreeInodes = g_simulatedNoInodes;
    return g_simulated;
}
