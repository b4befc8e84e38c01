#pragma once

#include <QString>

// The reason a file could not be read or written, as the user reads it: the
// common causes (no space left, no permission, a read-only disk, a damaged
// file) in the program's own words on the first line, the library's own
// words kept on the second. A reason already in the program's words comes
// back as it is.
QString ExplainReadFailure(const QString& reason);
QString ExplainWriteFailure(const QString& reason);
