#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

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
// `path` itself when it exists or no such name is found. `ambiguous`, when
// given, tells that a part showed as several names of its folder: which one
// was meant cannot be known, and none is taken.
QString ResolveShownFileName(const QString& path, bool* ambiguous = nullptr);

// The same for a name to be written: an existing file as above; a new name
// is put in its folder, the folder found as above and the last part taken
// as written. `path` itself when its folder is not found.
QString ResolveShownSaveName(const QString& path, bool* ambiguous = nullptr);

// The folder that holds the file or folder a name stands for, by a name
// that reaches it (a file reached through a link of the run lies in the
// user's folder, never in the run's).
QString ReachableFolderOf(const QString& path);

// A name of the program as the user is shown it: a name through one of the
// run's links (or inside a linked folder) shows the place it leads to, its
// bytes decoded with replacement characters where they are no valid text;
// a folder of the run's own that holds a link shows the folder that holds
// what it leads to; any other name shows as it is. Only for showing: the
// name shown may reach nothing (the program keeps the name it was given).
QString ShownFileName(const QString& path);

// For a folder of the run's own that holds a link (what a file dialog shows
// going up from a linked folder), the folder where the linked file or
// folder lies, by a name that reaches it; empty for any other folder.
QString LinkHolderPlace(const QString& folder);

// The file a dropped or pasted address names, by a name that reaches it:
// the address carries the name's bytes, which text may not hold. Empty for
// an address that names no local file.
QString ReachableLocalFile(const QUrl& url);
