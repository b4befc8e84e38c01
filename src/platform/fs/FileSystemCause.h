#pragma once

#include <QString>

#include <atomic>

// The cause of a failed file-system call in the user's words (Russian), for
// every road that writes or reads the user's files: a missing folder, a disk
// out of space, out of room for new files (inodes), no rights, a read-only
// disk. `err` is the errno the call left; `path` is the file or folder it was
// made on (used to tell a disk out of bytes from one out of inodes, and a
// missing folder from a missing file). Empty when the cause has no words of
// its own here (the caller then says what it says for an unknown failure).
QString FileSystemCause(int err, const QString& path = QString());

// Why a file that should be there is not: its folder is gone, or the file
// itself was deleted, moved or renamed.
QString MissingFileCause(const QString& path);

// Whether the file system holding path (or its nearest existing folder) has
// no free inodes left while it still has free bytes.
bool FileSystemOutOfInodes(const QString& path);

// Tests: while set, every file system reads as out of inodes.
std::atomic<bool>& FileSystemOutOfInodesForTest();

// The same for a reason given as the system's text (strerror, as most of the
// program's file layers report it, possibly after words of their own): the
// errno whose text it holds, read back. Empty when it holds none of them.
QString FileSystemCauseOfText(const QString& reason, const QString& path = QString());
