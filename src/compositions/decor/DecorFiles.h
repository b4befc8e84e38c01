#pragma once

#include <QString>
#include <QStringList>

class TBitmap32;

// The pictures the decoration panels and their macro steps choose from, in
// the per-user data folder. Lists are in natural name order ("2" before
// "10"), so an index a macro stored finds the same file again.

// Every picture of "SFrames/".
QStringList FrameTileFiles();

// The mask categories, by index: the folders of "Masks/" have fixed names
// whatever language the list shows them in.
constexpr int kMaskCategoryCount = 4;
QString MaskCategoryFolder(int category);
// The category names as the list shows them (language texts).
QStringList MaskCategoryCaptions();
// Every picture of one category's folder (empty for an unknown index).
QStringList MaskFiles(int category);

// Reads a frame tile or mask; false with "Невозможно открыть файл." and the
// file's path when it cannot be read.
bool LoadDecorPicture(const QString& path, TBitmap32& out, QString* error);
