// The unsaved-changes question.
#include <QAction>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

// Returns true when the caller may go on: nothing is modified, the answer is No, or GlobalCanClose
// became true during the save.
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
    const bool block = BlockProcess();
    SetBlockProcess(false);
    // Cleared before the command runs, so a missing or unbound mnSaveAs returns false, like
    // Cancel.
    GlobalCanClose = false;
    if (QAction* saveAs = Command(QStringLiteral("mnSaveAs")); saveAs && saveAs->property("bound").toBool())
        saveAs->trigger();
    SetBlockProcess(block);
    return GlobalCanClose;
}
