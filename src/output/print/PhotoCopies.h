#pragma once

// The screen copy a photo on the print page is drawn from: the picture
// decoded at reduced size (JPEG's own scaled decode) and shrunk to fit
// 800 x 800, proportions kept.

#include <QString>

class TBitmap32;

constexpr int kPrintCopySide = 800;

// False with *error set when the file cannot be read.
bool LoadPrintCopy(const QString& fileName, TBitmap32& copy, QString* error);
// A picture in memory shrunk to fit 800 x 800 (a smaller one is copied).
void MakePrintCopy(const TBitmap32& picture, TBitmap32& copy);
