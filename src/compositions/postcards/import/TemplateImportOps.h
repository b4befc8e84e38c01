#pragma once

// The template import's plain parts: the group name rules, where a source
// file's template and mask go in the user's card folder, which files of a
// folder are sources, and the import of one file or of a list. No widgets;
// the import window calls these.

#include <QString>
#include <QStringList>

#include <functional>

class TIEBitmap;

// ---- The group name ---------------------------------------------------------------

// False for the characters a group (folder) name cannot hold:
// \ / : * " ? | < > and control characters.
bool IsGroupNameChar(QChar c);
// The text without those characters (what typing or pasting leaves).
QString FilterGroupName(const QString& text);
// False with a message for a name that would not make a folder of its own
// inside the card folder: empty, blanks only, "." or "..".
bool CheckGroupName(const QString& name, QString* error);

// ---- Sources and targets --------------------------------------------------------------

// The category folder of a group in the user's card folder, with a trailing '/'.
QString TemplateGroupFolder(const QString& group);

struct TTemplateTargets {
    QString Template;  // <folder><B>.jpg
    QString Mask;      // <folder><B>.jpg.jpeg
};
// Where a source file whose name without its extension is B lands.
TTemplateTargets TemplateTargets(const QString& groupFolder, const QString& sourceFile);

// The folder's "*.psd", "*.png" and "*.jpg" files (any case), by name.
QStringList TemplateSourceFiles(const QString& folder);
// The ready-made mask beside a JPEG template: the file named like it with
// ".jpg.jpeg" in place of its extension, in any case; empty when none.
QString TemplateMaskCompanion(const QString& jpgFile);

// ---- Making a template ------------------------------------------------------------------

// Paints the picture over white by its alpha (row-parallel); the alpha
// plane stays: it is the mask. A picture without alpha is left as it is.
void FlattenOnWhite(TIEBitmap& picture);

enum class TTemplateImportOutcome { Imported, Skipped, Failed };

// Imports one source file into the group folder (which must exist):
// - a PSD or PNG picture: painted on white into the template at `quality`,
//   its alpha as the grey mask at quality 70 (light keeps the template; a
//   picture without alpha gives an all-white mask);
// - a JPEG with its mask beside it: both decoded and saved again (the
//   template at `quality`, the mask at 70);
// - a JPEG without its mask, or any other file: skipped.
// The two files are written completely before either replaces a file of the
// same name; on failure nothing of this template is left and `error` says
// why.
TTemplateImportOutcome ImportTemplateFile(const QString& source, const QString& groupFolder, int quality,
                                          QString* error);

struct TTemplateImportResult {
    int Imported = 0;    // templates written
    int Skipped = 0;     // JPEG files without their mask
    QString FailedFile;  // the file that stopped the import, or empty
    QString Error;       // why it stopped
    bool Ok() const { return Error.isEmpty(); }
};

// Imports the files in order into the group's folder (made when missing).
// The first file that cannot be imported stops the loop; the templates
// already written stay. `onStep(index)` runs after each file.
TTemplateImportResult ImportTemplates(const QStringList& files, const QString& group, int quality,
                                      const std::function<void(int)>& onStep = {});

// The message for a stopped import: the file, the reason and the count so far.
QString TemplateImportFailureMessage(const TTemplateImportResult& result);
