#pragma once

// The montage's work folder ("PreviewImgMontage" in the per-user data
// folder) and the files in it: work copies, developed RAW pictures and the
// undo snapshots. The folder lives only as long as the montage window.

#include <QString>

class TBitmap32;

// The work folder's path with a trailing '/'; empty without a per-user folder.
QString MontageWorkFolder();
// Deletes the folder with everything in it (links are removed, never followed).
void DeleteMontageWorkFolder(const QString& folder);
// folder + base + n + ext for the first n from 0 whose file does not exist.
QString FirstFreeWorkName(const QString& folder, const QString& base, const QString& ext);

// Reads a picture: ".png" by the PNG reader, everything else by its
// content (JPEG, PNG, BMP, TIFF, GIF, PSD flattened), by the extension
// when the content is not recognised. False with the reason otherwise.
bool LoadMontagePicture(const QString& path, TBitmap32& out, QString* error);
