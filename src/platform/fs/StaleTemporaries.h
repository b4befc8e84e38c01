#pragma once

#include <QStringList>

// Removes from each folder the temporary files a replacement of ours
// (TFileReplacement, SafeFile.h) left there when its process was killed
// mid-write (say, a large save): hidden files of the program's own naming, of
// this user, whose writer no longer runs and holds no lock on them, last
// written before this process started. Anything else, the user's files above
// all, is left alone.
void RemoveStaleSaveTemporaries(const QStringList& folders);
