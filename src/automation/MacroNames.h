#pragma once

#include <QString>

// Macro and category names typed by the user become file and folder names
// inside the macro root. A name is refused when it is empty, holds a path
// separator, "..", a control character, or is too long for a file name
// (with the ".txt" a macro file adds). The reason is a readable message.
bool CheckMacrosName(const QString& name, QString* error = nullptr);
