#pragma once

// The save dialog's format list and the small rules around it: which entry
// an extension preselects, which extension an entry stands for, and how the
// name the dialog returns becomes the name that is written. Plain functions,
// no window.

#include <QString>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/TIEBitmap.h"

// 1-based entries of the save dialog's filter, in the order of
// SaveAsFormats() (platform/imagesuite/FormatTable.h).
enum TSaveFilterIndex : int {
    sfTiff = 1, sfGif, sfJpeg, sfPnm, sfBmp, sfTarga, sfPng, sfPdf, sfPsd, sfIco, sfCount = sfIco
};

// The save dialog's filter in the dialog layer's form ("Name (*.a *.b);;...").
// Each description begins with the localizable word for "format".
QString SaveDialogFilter();

// The filter of a dialog that saves a finished result (toning, vignette):
// the formats the program can write here, `first` at the top.
enum class TImageFileFormat;
QString WritableFormatsFilter(TImageFileFormat first);

// The entry an extension (no dot, any case) preselects; 0 when the extension
// preselects none. "cr2" answers 0 too: a RAW format cannot be written.
int SaveFilterIndexForExt(const QString& ext);

// What "Сохранить как" offers for an open file: the entry it preselects
// (1-based; 0 keeps the entry shown last) and the extension a bare name
// gets. A format the program cannot write is offered as the entry that
// is written in its place, so the type box shows what will be written.
struct TSaveAsChoice {
    int entry = 0;
    QString extension;
};
TSaveAsChoice SaveAsChoiceForFile(const QString& fileName);

// The extension the dialog adds to a bare name once the user picked an entry
// ("jpeg" for anything that is not an entry).
QString DefaultExtForSaveFilter(int filterIndex);

// The name to write for what the save dialog returned: a name without an
// extension the program can write gets defaultExt (or "jpg" when that is not
// writable either) appended.
QString CompleteSaveFileName(const QString& chosen, const QString& defaultExt);

// The most points a side of a picture written under path may have (an
// icon holds at most 256 x 256); 0 when the format holds any size.
int LargestSideForSave(const QString& path);
// What is asked before a picture larger than that is written: the file
// gets a reduced copy, and the photo itself stays unsaved.
QString ReducedSaveQuestion(const QString& path, int width, int height);
