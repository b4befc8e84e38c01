#pragma once

#include <QString>

// Registers (or removes) the private fonts (.ttf, .otf) of a folder for this
// process. A missing folder does nothing.
void RegisterFolderFonts(const QString& folder, bool unregister);

// The whole program run: start-up in its fixed order, the event loop, the end.
int RunProgram(int argc, char** argv);
