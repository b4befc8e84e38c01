// Toning: the dialog of the Effects menu.
#include "shell/mainform/Subsystems.h"

void AttachToning(TMainForm* form);

void QvRegister_corrections_toning(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: toning"), 760, AttachToning);
}
