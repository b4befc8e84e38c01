/*
 * Prepares the ground before the main window exists: it checks the user's data folder, loads the
 * interface language and clears out old run logs. Only the folder check can stop the run, by
 * returning false; an unreadable language file or a read-only folder leads to a message and the
 * start goes on. The folder check belongs first, since the logs lie under the same user data path.
 */
#include "shell/startup/StartupSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <vector>

#include <unistd.h>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/UserDataPath.h"

QString UserDataFolderProblem()
{
    if (GetAppDataFolder().isEmpty())
        return QStringLiteral("не задана папка данных пользователя (HOME, XDG_DATA_HOME)");
    const QString folder = GetUserDataPath(QString());
    const QFileInfo info(folder);
    if (!info.isDir())
        return folder;
    // A folder someone else made first would let that user read and change
    // this user's files.
    if (info.ownerId() != ::geteuid())
        return folder;
    return {};
}

// One flag for the whole process, handed out by reference: it starts false and
// EnsureUserDataFolder sets it.
bool& UserDataFolderReadOnlyTold()
{
    static bool told = false;
    return told;
}

bool EnsureUserDataFolder()
{
    const QString problem = UserDataFolderProblem();
    if (problem.isEmpty()) {
        // The user's own folder made read-only: the program reads what is
        // there and works; what it would keep there is not kept.
        const QString folder = GetUserDataPath(QString());
        // Write permission alone is not enough for a folder: creating an entry in it also takes
        // search permission (X_OK).
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
            UserDataFolderReadOnlyTold() = true;
            MessageBox(nullptr,
                       QStringLiteral("Папка данных программы защищена от записи: ") + folder +
                           QStringLiteral("\nНастройки программы не будут сохранены."),
                       ProgramDisplayName, MB_OK | MB_ICONWARNING);
        }
        return true;
    }
    MessageBox(nullptr,
               QStringLiteral("Не удаётся создать папку данных программы: ") + problem +
                   QStringLiteral("\nПрограмма будет закрыта."),
               ProgramDisplayName, MB_OK | MB_ICONERROR);
    return false;
}

QString LoadStartupLanguage()
{
    const int code = StartupLanguageCode();
    QString unreadable;
    try {
        LoadLanguage(code);
        return {};
    } catch (const ELanguageFileError& e) {
        // The name is carried out of the handler because the fallback and the message come after
        // it. Exceptions of other types pass on to the caller.
        unreadable = e.FileName();
    }
    // The built-in texts stay; the Qt translation still follows the language.
    ResetLanguageTexts();
    InstallQtTranslation(code);
    MessageBox(nullptr,
               QStringLiteral("Не удалось прочитать файл языка:\n") + unreadable +
                   QStringLiteral("\nПрограмма использует встроенные тексты."),
               ProgramDisplayName, MB_OK | MB_ICONWARNING);
    return unreadable;
}

void PruneRunLogs(const QString& folder, int keep, int maxAgeDays, const QDateTime& now)
{
    static const QRegularExpression logName(QStringLiteral("^Log[0-9]+\\.log$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    // An empty name has to be refused by itself: QDir takes it for the current folder, whose logs
    // would then be pruned.
    if (folder.isEmpty() || !dir.exists())
        return;
    std::vector<QFileInfo> logs;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (logName.match(entry.fileName()).hasMatch())
            logs.push_back(entry);
    }
    std::sort(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    const QDateTime oldest = now.addDays(-maxAgeDays);
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // The list is newest first, so the index is the number of newer logs. With keep 19 and 25
        // logs, indexes 19 to 24 go, and so does an earlier one past the age limit.
        if (int(i) >= keep || logs[i].lastModified() < oldest)
            QFile::remove(logs[i].absoluteFilePath());
    }
}
