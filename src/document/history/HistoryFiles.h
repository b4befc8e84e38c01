#pragma once

#include "platform/gr32/TBitmap32.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Backup files of history points: plain uncompressed Windows bitmaps of 32
// bits per pixel, rows top to bottom, so the pixel block on disk is byte for
// byte the picture in memory. Writing and reading move the picture's own
// memory straight to and from the file, in large blocks, with no conversion.
//
// The writer returns a checksum of the pixels it wrote; the reader compares
// it, together with the expected size, so a file that was cut short or
// changed on disk is refused instead of coming back as a wrong picture.

struct THistoryFileInfo {
    int width = 0;
    int height = 0;
    uint64_t checksum = 0;
};

// Writes bmp to fileName. On failure the partial file is removed, false is
// returned and *error holds the reason. A write on another thread may be
// called off through `cancel` (checked between blocks): the partial file is
// removed and false returned.
bool WriteHistoryFile(const QString& fileName, const TBitmap32& bmp, THistoryFileInfo* info, QString* error,
                      const std::atomic<bool>* cancel = nullptr);

// Tests: while set, the disk of the backup files behaves as a full one:
// WriteHistoryFile fails as a write there does (ENOSPC, the partial file
// removed) and the history store reads its free space as none.
std::atomic<bool>& HistoryDiskFullForTest();
// Tests: while not zero, a new backup file cannot be created: its creation
// fails with this errno (ENOSPC stands for a disk out of inodes, whose free
// bytes still read as plenty).
std::atomic<int>& HistoryNewFileErrorForTest();

// Reads fileName into dst, which takes the expected size (its memory is
// reused when it already holds that many pixels). Fails, with the reason in
// *error, when the file is missing, cannot be read, is not what `expected`
// describes, or its pixels do not match the checksum; dst's pixels are then
// undefined.
bool ReadHistoryFile(const QString& fileName, const THistoryFileInfo& expected, TBitmap32& dst, QString* error);
