#pragma once

#include <QByteArray>
#include <QString>

// Names of files and folders the file system holds as bytes that are no
// valid text. The program reaches files through text names; such a name
// decodes with replacement characters and would not encode back to the
// same bytes, so the file is reached through a link of the run's own.

// A name that reaches the file or folder `native` (a full name) through the
// program's text paths. A name whose bytes read as text and back unchanged
// is that text; another is reached through a link of the run's own that
// bears its last part as shown (replacement characters), in a folder the
// user cannot save into: a picture saved there would fail and say so rather
// than go where nobody finds it, while the files of a linked folder are its
// own and are written where they lie. Empty when no link can be made. The
// links are removed when the program ends. Thread-safe.
QString ReachableFileName(const QByteArray& native);

// The bytes of the file or folder a name of the program stands for: a name
// through one of the run's links (or a name inside a linked folder) gives
// the bytes the link leads to, any other name its encoding. `path` is taken
// as it is (made absolute by the caller). Thread-safe.
QByteArray NativeFileName(const QString& path);

// The name of an existing file or folder whose name was shown with
// replacement characters (a file dialog, the command line, a list read as
// text): each part that does not exist as written is looked up among its
// folder's names by the way it shows; when exactly one name of the folder
// shows so, that one is taken. The result reaches it (ReachableFileName);
// `path` itself when it exists or no such name is found.
QString ResolveShownFileName(const QString& path);
