#include "support/TestEnv.h"

#include <QCoreApplication>

namespace qvtest {

namespace {
QString g_home;
}

QString TestHome() { return g_home; }
void SetTestHome(const QString& path) { g_home = path; }

// The test programs are built into the program folder itself, beside the
// data the build lays there.
QString BuiltProgramDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

}  // namespace qvtest
