// Macros: recording, replay, the ready-made macro lists and the function search.
#include "shell/mainform/Subsystems.h"

void AttachAutomation(TMainForm* form);

void QvRegister_automation(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("automation: macros"), 600, AttachAutomation);
}
