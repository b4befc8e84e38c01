#pragma once

#include <QString>

#include <array>

// The program's own icon: one PNG per size in the program folder, drawn by
// the data generator. The window shows it, and the install puts the same
// files into the desktop's icon theme (share/icons/hicolor/<N>x<N>/apps/)
// for the desktop entry.
inline constexpr std::array<int, 7> kProgramIconSizes = {16, 24, 32, 48, 64, 128, 256};

// The icon file of one size, relative to the program folder.
QString ProgramIconFile(int size);

// Gives every window of the program its icon, from the program folder
// (ProgramDir), and names the desktop entry the windows belong to. An icon
// file that is missing is left out; with none, the windows keep Qt's own.
void ApplyProgramIcon();
