#pragma once

#include <QString>

namespace qvtest {

// The temporary folder that stands in for the user's HOME in this test program.
QString TestHome();
void SetTestHome(const QString& path);

// The program folder laid out by the build (language file, data folders...).
QString BuiltProgramDir();

}  // namespace qvtest
