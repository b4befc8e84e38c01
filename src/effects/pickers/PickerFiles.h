#pragma once

// The picture folders the effect pickers and the stylize effects list: the
// program's textures, the per-user ready pictures, frames and masks, and the
// wood thumbnails. Every list is the folder's regular picture files (camera
// RAW left out) in natural order, so item i of a list is always the same
// file, whatever the file system returns first. A missing or empty folder
// gives an empty list.

#include <QString>
#include <QStringList>

QStringList ListPictureFiles(const QString& folder);

// <program>/Textures/ and its list: the texture catalogue's items, whose
// index the effect chain stores.
QString ProgramTexturesFolder(const QString& programDir = {});
QStringList ProgramTextureFiles(const QString& programDir = {});
// The texture of a stored index, empty when the index names none.
QString ProgramTextureFile(int index, const QString& programDir = {});
// What a texture shows, in Russian words ("Кирпич"), for the program's
// own textures; empty for a file it does not know (a numbered one).
QString TextureTitle(const QString& file);
