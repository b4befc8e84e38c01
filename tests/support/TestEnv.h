#pragma once

#include <QString>

#include <initializer_list>

namespace qvtest {

// The temporary folder that stands in for the user's HOME in this test program.
QString TestHome();
void SetTestHome(const QString& path);
// Empties the temporary HOME before each test (the test main calls it): the
// per-user folder, the settings and every other file a test left behind are
// gone, so the tests of one program run alike alone, together and in any
// order. The X server's runtime folder and the font caches stay.
void ResetTestHome();

// The program folder laid out by the build (language file, data folders...).
QString BuiltProgramDir();

// Points the program at the build's program folder and a fresh per-user
// folder, with start-up not yet finished and no unsaved changes: the state a
// test needs before it creates a main window. The data folders named (as
// "/Masks/") are laid out in the per-user folder as the first-use copy does.
void PrepareProgramRun(std::initializer_list<const char*> firstUseFolders = {});

// The processes this test program started that still run (or wait to be
// reaped): none should be left by a drawing, a decode or a launch once it
// has ended. The helpers the pool keeps idle for the next request are meant
// to stay; they are ended first.
int ChildProcesses();

}  // namespace qvtest
