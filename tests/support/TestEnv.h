#pragma once

#include <QString>

namespace qvtest {

// The temporary folder that stands in for the user's HOME in this test program.
QString TestHome();
void SetTestHome(const QString& path);

// The program folder laid out by the build (language file, data folders...).
QString BuiltProgramDir();

// Points the program at the build's program folder and a fresh per-user
// folder, with start-up not yet finished and no unsaved changes: the state a
// test needs before it creates a main window.
void PrepareProgramRun();

}  // namespace qvtest
