// Auto contrast, auto levels and the enhancement catalogue.
#include "shell/mainform/Subsystems.h"

void AttachAutoFixes(TMainForm* form);

void QvRegister_corrections_autofix(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: automatic fixes"), 740, AttachAutoFixes);
}
