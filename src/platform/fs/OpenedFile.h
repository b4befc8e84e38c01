#pragma once

#include <QByteArray>
#include <QString>

// The file the open photo was read from, as it was then: its device and
// file number, size and modification time. The program's own replacements
// of it (every save, the browser's description) move the record on, so a
// change found later was made by another program.

// Remembers the file under path (links followed) as it is now; forgets the
// record when nothing readable lies there.
void RememberOpenedFile(const QString& path);
void ForgetOpenedFile();

// True when path is the remembered file and another program changed it
// since: other bytes (size, modification time) or another file under its
// name (replaced by a rename, deleted and made anew).
bool OpenedFileChangedElsewhere(const QString& path);

// How many names the file under path (links followed) has: more than one
// for a file with hard links; 0 when nothing lies there.
int FileNameCount(const QString& path);

// For the safe file layer (SafeFile.h): the name a replacement of path
// really writes (links followed, its folder as it really is), and the note
// that the program has just replaced that file.
QByteArray ReplacedFileName(const QString& path);
void NoteFileReplaced(const QByteArray& realName);
