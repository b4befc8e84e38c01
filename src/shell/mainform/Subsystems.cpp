#include "shell/mainform/Subsystems.h"

#include "shell/mainform/TMainForm.h"

void AttachShellCommands(TMainForm* mainForm);
void AttachDocumentOpen(TMainForm* mainForm);
void AttachDocumentHistory(TMainForm* mainForm);
void AttachDocumentSave(TMainForm* mainForm);

void AttachSubsystems(TMainForm* mainForm)
{
    AttachShellCommands(mainForm);
    AttachDocumentOpen(mainForm);
    AttachDocumentHistory(mainForm);
    AttachDocumentSave(mainForm);
}
