#include "shell/mainform/Subsystems.h"

#include "shell/mainform/TMainForm.h"

void AttachShellCommands(TMainForm* mainForm);
void AttachFrameAndView(TMainForm* mainForm);
void AttachDocumentOpen(TMainForm* mainForm);
void AttachDocumentHistory(TMainForm* mainForm);
void AttachDocumentSave(TMainForm* mainForm);
void AttachDocumentNavigator(TMainForm* mainForm);
void AttachAutomation(TMainForm* mainForm);
void AttachEditPanel(TMainForm* mainForm);
void AttachHorizon(TMainForm* mainForm);
void AttachFade(TMainForm* mainForm);
void AttachRecentFiles(TMainForm* mainForm);
void AttachDocumentLayers(TMainForm* mainForm);
void AttachToning(TMainForm* mainForm);

void AttachSubsystems(TMainForm* mainForm)
{
    AttachShellCommands(mainForm);
    AttachFrameAndView(mainForm);
    AttachDocumentOpen(mainForm);
    AttachDocumentHistory(mainForm);
    AttachDocumentSave(mainForm);
    AttachDocumentNavigator(mainForm);
    AttachAutomation(mainForm);
    AttachEditPanel(mainForm);
    AttachHorizon(mainForm);
    AttachFade(mainForm);
    AttachRecentFiles(mainForm);
    AttachDocumentLayers(mainForm);
    AttachToning(mainForm);
}
