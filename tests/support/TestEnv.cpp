#include "support/TestEnv.h"

namespace qvtest {

namespace {
QString g_home;
}

QString TestHome() { return g_home; }
void SetTestHome(const QString& path) { g_home = path; }

QString BuiltProgramDir() { return QStringLiteral(QV_PROGRAM_DATA_DIR "/"); }

}  // namespace qvtest
