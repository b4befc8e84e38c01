// Which file names the editor opens, and the unsaved-changes question.
#include <QAction>
#include <QFileInfo>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The 46 openable extensions, camera RAW and the two metafile kinds included.
const char* const kImageExtensions[] = {
    "tif", "tiff", "fax", "g3n", "g3f", "xif", "gif", "jpg", "jpeg", "jpe", "jif", "bmp",
    "dib", "rle", "png", "tga", "targa", "vda", "ico", "vst", "pix", "pxm", "ppm", "pgm",
    "pbm", "psd", "crw", "cr2", "nef", "raw", "pef", "raf", "x3f", "bay", "orf", "srf",
    "mrw", "dcr", "sc2", "rw2", "dng", "srw", "arw", "nrw", "emf", "wmf",
};

}  // namespace

bool TMainForm::IsImageExt(const QString& fileName) const
{
    // Only the part after the last dot counts and its case is ignored: "a.b.JPG" gives "JPG",
    // which matches "jpg".
    const QString ext = QFileInfo(fileName).suffix();
    if (ext.isEmpty())
        return false;
    for (const char* e : kImageExtensions)
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// True lets the caller go on: nothing was modified, the user chose No, or GlobalCanClose ended up
// true after Save As. Cancel gives false.
bool TMainForm::SaveChanges()
{
    if (!ImageModified)
        return true;
    const int answer = MessageBox(this, QStringLiteral("Сохранить изменения?"), windowTitle(),
                                  MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    // Save As runs with the block lifted; the state found here is put back afterwards.
    const bool block = BlockProcess();
    SetBlockProcess(false);
    // Cleared first so an older true can't pass for this save: if the command is absent, unbound
    // or disabled, the result stays false.
    GlobalCanClose = false;
    if (QAction* saveAs = Command(QStringLiteral("mnSaveAs")); saveAs && saveAs->property("bound").toBool())
        saveAs->trigger();
    SetBlockProcess(block);
    return GlobalCanClose;
}
