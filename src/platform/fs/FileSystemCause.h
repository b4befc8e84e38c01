#pragma once

#include <QString>

// Why a file-system call failed, in the program's words: a folder that is
// gone, a disk without space or without room for new files, a quota, rights,
// a read-only disk. Shared by every road that writes a user's file (saves,
// the batch, the lists and the history the program keeps).

// The cause of errno `err` as one sentence ("На диске недостаточно места.");
// empty for an error with no common cause.
QString FileSystemCause(int err);

// The reason a failed call gives its caller: the cause in the program's
// words, then the system's own after ": " (which goes to the log only,
// document/open/FileMessages.h), or the system's words alone when the error
// has no common cause. `folder` is the folder the file lies in: it tells a
// folder that is gone from a missing file (ENOENT) and, when the call
// `creating` a file ran out of space, a disk without free file entries
// (inodes) from a full one.
QString FileSystemFailure(int err, const QString& folder = {}, bool creating = false);

// True when text is one of the causes above (as FileSystemCause or the
// first part of FileSystemFailure gives it, with its final period).
bool IsFileSystemCause(const QString& text);

// Tests: the next creations of a replacement file (SafeFile.h) fail with
// `err`, as the file system would; with `noFreeInodes` an ENOSPC is one of a
// disk out of file entries. 0 ends it.
void SimulateFileSystemFailure(int err, bool noFreeInodes = false);
// The simulated failure for a creation, 0 when none; sets noFreeInodes.
int SimulatedFileSystemFailure(bool* noFreeInodes);
