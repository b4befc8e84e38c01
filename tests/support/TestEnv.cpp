/*
 * Gives each test a clean start and lets it check what is left running at its end. The home path
 * is kept in one string for the whole test program, so the path has to be set before a reset does
 * anything. Preparing a run then resets the program's own globals.
 */
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/UserDataPath.h"

namespace qvtest {

namespace {
QString g_home;
}

QString TestHome() { return g_home; }
void SetTestHome(const QString& path) { g_home = path; }

void ResetTestHome()
{
    // An empty path would make QDir mean the working directory, and the loop below would empty
    // that.
    if (g_home.isEmpty())
        return;
    QDir home(g_home);
    const QStringList kept = {QStringLiteral("runtime"), QStringLiteral("cache")};
    for (const QFileInfo& entry : home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (kept.contains(entry.fileName()))
            continue;
        // isDir() follows links, so a link to a folder is removed as a file and its target stays.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    home.mkpath(QStringLiteral("config"));
    home.mkpath(QStringLiteral("data"));
}

// The test programs are built into a folder of their own; the program folder
// (the program with the data the build lays beside it) is found by its path
// from there.
QString BuiltProgramDir()
{
    // cleanPath drops a trailing slash, so one is added back.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QV_PROGRAM_DIR_FROM_TESTS))
         + QLatin1Char('/');
}

void PrepareProgramRun(std::initializer_list<const char*> firstUseFolders)
{
    ProgramDir = BuiltProgramDir();
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    ImageModified = false;
    TFirstCopyData copy;
    for (const char* folder : firstUseFolders)
        copy.CheckAndCopy(QString::fromLatin1(folder));
}

int ChildProcesses()
{
    TRawDecoderProcess::EndIdleHelpers();
    int count = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists children per thread, so the counts of all threads are summed: "12 34 " adds 2,
    // an empty list 0.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            count += int(QString::fromLatin1(f.readAll()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    }
    return count;
}

}  // namespace qvtest
