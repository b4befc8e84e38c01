#include "shell/mainform/Subsystems.h"

#include "shell/mainform/TMainForm.h"

void AttachShellCommands(TMainForm* mainForm);
void AttachFrameAndView(TMainForm* mainForm);

void AttachSubsystems(TMainForm* mainForm)
{
    AttachShellCommands(mainForm);
    AttachFrameAndView(mainForm);
}
