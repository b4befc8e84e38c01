#include "support/TestEnv.h"

#include <QCoreApplication>

#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"

namespace qvtest {

namespace {
QString g_home;
}

QString TestHome() { return g_home; }
void SetTestHome(const QString& path) { g_home = path; }

// The test programs are built into the program folder itself, beside the
// data the build lays there.
QString BuiltProgramDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

void PrepareProgramRun()
{
    ProgramDir = BuiltProgramDir();
    UserDataDir = GetUserDataPath(QString());
    StartupFinished = false;
    ImageModified = false;
}

}  // namespace qvtest
