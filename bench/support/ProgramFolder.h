#pragma once

#include <QString>

// The build's program folder (the program with its data beside it), found
// from this benchmark's own folder in the build; with a trailing '/'.
// UseProgramFolder (Compare.h) points the program there.
namespace benchsupport {
QString BuiltProgramFolder();
}  // namespace benchsupport
