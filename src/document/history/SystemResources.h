#pragma once

#include <QString>

#include <cstddef>

// Figures the history store weighs its limits against. All sizes in MB,
// rounded to the nearest whole number.

// Physical memory the system can still hand out without swapping.
int AvailablePhysicalMemoryMb();
// Share of physical memory in use, 0..100.
int PhysicalMemoryLoadPercent();
// Whether less than minAvailableMb is available or more than maxLoadPercent
// is in use, from one reading of the figures.
bool PhysicalMemoryIsShort(int minAvailableMb, int maxLoadPercent);
// The root of the file system that holds path (what the free-space query takes).
QString FileSystemRootOf(const QString& path);
// Free space on the file system of path: the smaller of the space free to
// this user and the total free space. -1 when it cannot be found out.
int FreeDiskSpaceMb(const QString& path);

