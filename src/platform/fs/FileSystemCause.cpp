/*
 * Turns errno codes into Russian explanations for the user. A path, where given, refines two of
 * them: a missing file is told from a missing folder, and a full disk from one that has run out of
 * inodes. FileSystemCause returns a full sentence, while FileSystemFailure puts the system's own
 * words after the cause. IsFileSystemCause and FileSystemCauseOfText go the other way, from a text
 * back to a known cause. Tests can simulate a failure through atomics kept here.
 */
#include "platform/fs/FileSystemCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace {

// Without their final period, which a reason's first part gains when it is
// split from the system's words.
const char kMissingFolder[] = "Папка, в которую записывается файл, не существует (она удалена или переименована)";
const char kNoFreeInodes[] = "На диске не осталось места для новых файлов (закончились индексные узлы)";

// Texts have no final period, since Sentence adds it and FileSystemFailure puts a colon there
// instead. Codes may share a text, as EACCES and EPERM do.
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
    {EMFILE, "Открыто слишком много файлов"},
    {ENFILE, "Открыто слишком много файлов"},
};

QString Sentence(const char* text) { return QString::fromUtf8(text) + QLatin1Char('.'); }

// Empty for a code outside the table; callers test for that.
QString CauseText(int err)
{
    for (const auto& c : kCauses)
        if (c.code == err)
            return QString::fromUtf8(c.text);
    return {};
}

// The nearest folder of path that exists (the path itself when it is one).
QString NearestExistingFolder(const QString& path)
{
    // With only /a existing, /a/b/c.txt is tried first, then /a/b, and /a is returned.
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!at.isEmpty()) {
        if (QFileInfo(at).isDir())
            return at;
        const QString up = QFileInfo(at).absolutePath();
        // The root is its own parent, so without this check the loop would never end.
        if (up == at)
            break;
        at = up;
    }
    return {};
}

std::atomic<int> g_simulated{0};
std::atomic<bool> g_simulatedNoInodes{false};

}  // namespace

// Setting it to true makes FileSystemOutOfInodes answer true for every path.
std::atomic<bool>& FileSystemOutOfInodesForTest()
{
    static std::atomic<bool> out{false};
    return out;
}

bool FileSystemOutOfInodes(const QString& path)
{
    if (FileSystemOutOfInodesForTest().load(std::memory_order_relaxed))
        return true;
    // statvfs needs something that exists, and the file being written, or its folder, may not.
    const QString folder = NearestExistingFolder(path.isEmpty() ? QDir::currentPath() : path);
    if (folder.isEmpty())
        return false;
    // A failed query counts as no shortage. Blocks must still be free for the answer to be true: a
    // disk out of both is reported as plainly full.
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    // A file system without a fixed table of inodes reports none at all.
    return fs.f_files > 0 && fs.f_favail == 0 && fs.f_bavail > 0;
}

QString MissingFileCause(const QString& path)
{
    const QFileInfo info(path);
    // The folder is checked first, because when it is gone, naming only the file would mislead.
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Папка «%1» не существует (удалена, перемещена или находится на отключённом диске).")
            .arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("Файл «%1» не найден: он удалён, перемещён или переименован.").arg(info.fileName());
}

QString FileSystemCause(int err, const QString& path)
{
    if (!path.isEmpty()) {
        if (err == ENOSPC && FileSystemOutOfInodes(path))
            return Sentence(kNoFreeInodes);
        if (err == ENOENT)
            return MissingFileCause(path);
    }
    // An unknown code stays empty rather than becoming a lone period.
    const QString text = CauseText(err);
    return text.isEmpty() ? text : text + QLatin1Char('.');
}

QString FileSystemFailure(int err, const QString& folder, bool creating)
{
    QString cause = CauseText(err);
    if (err == ENOENT && !folder.isEmpty() && !QFileInfo(folder).isDir())
        cause = QString::fromUtf8(kMissingFolder);
    // Inodes matter only when a new file is being made. Under a simulated ENOSPC its flag decides
    // and the real disk is not asked.
    bool simulatedNoInodes = false;
    if (err == ENOSPC && creating &&
        (SimulatedFileSystemFailure(&simulatedNoInodes) == ENOSPC ? simulatedNoInodes
                                                                   : !folder.isEmpty() && FileSystemOutOfInodes(folder)))
        cause = QString::fromUtf8(kNoFreeInodes);
    // A code without a cause of its own gives the system's words alone.
    const QString system = QString::fromLocal8Bit(strerror(err));
    return cause.isEmpty() ? system : cause + QStringLiteral(": ") + system;
}

bool IsFileSystemCause(const QString& text)
{
    // Only a whole sentence with its period matches, so rewording a table text changes what is
    // recognised.
    if (text == Sentence(kMissingFolder) || text == Sentence(kNoFreeInodes))
        return true;
    for (const auto& c : kCauses)
        if (text == Sentence(c.text))
            return true;
    return false;
}

QString FileSystemCauseOfText(const QString& reason, const QString& path)
{
    // Looks for the system's wording of each code anywhere in the reason, ignoring case. The first
    // row that matches wins, and the path then refines it as for a plain code.
    for (const auto& c : kCauses)
        if (reason.contains(QString::fromLocal8Bit(strerror(c.code)), Qt::CaseInsensitive))
            return FileSystemCause(c.code, path);
    return {};
}

// Only records the failure; code that asks SimulatedFileSystemFailure acts on it. An err of 0
// returns to the starting state.
void SimulateFileSystemFailure(int err, bool noFreeInodes)
{
    g_simulatedNoInodes = noFreeInodes;
    g_simulated = err;
}

int SimulatedFileSystemFailure(bool* noFreeInodes)
{
    // Callers that need only the code may pass null.
    if (noFreeInodes)
        *noFreeInodes = g_simulatedNoInodes;
    return g_simulated;
}
