// Corrections: the edit panel (tone, colour, free rotation), the fixed turns
// and mirrors, and straightening.
#include "shell/mainform/Subsystems.h"

void AttachEditPanel(TMainForm* form);
void AttachHorizon(TMainForm* form);

void QvRegister_corrections(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: edit panel"), 700, AttachEditPanel);
    r.Attach(QStringLiteral("corrections: straightening"), 710, AttachHorizon);
}
