#pragma once

// The first panel of the main window's status bar: the open document's file
// or a caption.

#include <QString>

class TMainForm;

// The panel names the document's file where it lies: a file the run reaches
// through a link of its own shows the user's own folder and name.
void ShowDocumentFile(TMainForm* form);

// What the panel names, for the program's own use: the document's file as
// the program reaches it while the panel shows it, otherwise the panel's
// text.
QString StatusFileName(const TMainForm* form);
