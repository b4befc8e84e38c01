#include "document/save/SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "document/open/FileMessages.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/fs/OpenedFile.h"
#include "platform/fs/ReachableName.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {
const QString kLastSaveFolder = QStringLiteral("LastSaveFolder");
}  // namespace

bool ConfirmReplaceFile(QWidget* parent, const QString& path)
{
    if (!QFile::exists(path))
        return true;
    return MessageBox(parent,
                      QStringLiteral("Файл \"%1\" уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(path)),
                      QStringLiteral("Внимание!"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QString SaveTargetProblem(const QString& path)
{
    struct stat st {};
    // A name reached through one of the run's links is checked where it lies.
    const QByteArray native = NativeFileName(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    if (stat(native.constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("Это папка, а не файл.");
    // A file without its owner's write permission is marked read-only; the
    // save goes through a temporary file and a rename, which the folder
    // would allow, so the mark is honoured here (also for the superuser).
    if ((st.st_mode & S_IWUSR) == 0 || access(native.constData(), W_OK) != 0)
        return QStringLiteral("Файл доступен только для чтения.");
    return {};
}

QString SaveFolderProblem(const QString& path)
{
    const QString folder = QFileInfo(QDir::current().absoluteFilePath(path)).absolutePath();
    struct stat st {};
    if (stat(NativeFileName(folder).constData(), &st) != 0) {
        const int err = errno;
        return FileSystemFailure(err, folder);
    }
    if (!S_ISDIR(st.st_mode))
        return FileSystemFailure(ENOTDIR, folder);
    return {};
}

bool ConfirmWriteOver(QWidget* parent, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(ShownFileName(QDir::current().absoluteFilePath(path)));
    const auto ask = [parent](const QString& text) {
        return MessageBox(parent, text, QStringLiteral("Внимание!"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
               IDYES;
    };
    if (OpenedFileChangedElsewhere(path) &&
        !ask(QStringLiteral("Файл \"%1\" изменён другой программой после того, как был открыт.\n\n"
                            "Заменить его вашей фотографией? То, что записала другая программа, будет потеряно.\n\n"
                            "\"Нет\" оставит файл как есть; фотографию можно сохранить под другим именем "
                            "(\"Сохранить как...\").")
                 .arg(shown)))
        return false;
    // The picture is written into a new file that takes this name's place
    // (a save killed half-way leaves the old file whole): the other names
    // keep the old file.
    const int names = FileNameCount(path);
    if (names > 1 &&
        !ask(QStringLiteral("У файла \"%1\" есть другие имена (жёсткие ссылки), всего имён: %2.\n\n"
                            "Фотография будет сохранена только под этим именем, под другими именами "
                            "останется прежняя фотография.\n\nСохранить?")
                 .arg(shown)
                 .arg(names)))
        return false;
    return true;
}

void ReportSaveFailure(QWidget* parent, const QString& path, const QString& reason)
{
    // The file where it lies, not the run's link that reaches it.
    const QString shown = ShownFileName(QDir::current().absoluteFilePath(path));
    MessageBox(parent,
               QStringLiteral("Не удалось сохранить файл\n%1\n\n%2\n\nИзменения не сохранены.")
                   .arg(QDir::toNativeSeparators(shown), ExplainWriteFailure(reason)),
               QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
}

QString LastSaveFolder()
{
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            return reg.ReadString(kLastSaveFolder);
    } catch (const ERegistryException&) {
    }
    return {};
}

void RememberSaveFolder(const QString& folder)
{
    // Written before the save starts, so a save that never ends is known.
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg) && reg.ReadString(kLastSaveFolder) != folder)
            reg.WriteString(kLastSaveFolder, folder);
    } catch (const ERegistryException&) {
        // Only the clean-up of an interrupted save depends on it.
    }
}
