#pragma once

#include <QString>

#include <atomic>

// Why a file-system call failed, in the program's words: a folder that is
// gone, a disk without space or without room for new files, a quota, rights,
// a read-only disk. Shared by every road that writes or reads a user's file
// (saves, the batch, the lists and the history the program keeps).

// The cause of errno `err` as one sentence ("На диске недостаточно места.");
// empty for an error with no common cause. With `path` (the file or folder
// the call was made on) a disk out of file entries (inodes) is told from a
// full one, and a missing folder from a missing file.
QString FileSystemCause(int err, const QString& path = {});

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

// The same for a reason given as the system's text (strerror, as most of the
// program's file layers report it, possibly after words of their own): the
// errno whose text it holds, read back. Empty when it holds none of them.
QString FileSystemCauseOfText(const QString& reason, const QString& path = {});

// Why a file that should be there is not: its folder is gone, or the file
// itself was deleted, moved or renamed.
QString MissingFileCause(const QString& path);

// Whether the file system holding path (or its nearest existing folder) has
// no free inodes left while it still has free bytes.
bool FileSystemOutOfInodes(const QString& path);

// Tests: while set, every file system reads as out of inodes.
std::atomic<bool>& FileSystemOutOfInodesForTest();

// Tests: the next creations of a replacement file (SafeFile.h) fail with
// `err`, as the file system would; with `noFreeInodes` an ENOSPC is one of a
// disk out of file entries. 0 ends it.
void SimulateFileSystemFailure(int err, bool noFreeInodes = false);
// The simulated failure for a creation, 0 when none; sets noFreeInodes.
int SimulatedFileSystemFailure(bool* noFreeInodes);
