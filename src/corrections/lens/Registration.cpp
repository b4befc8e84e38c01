// Lens and perspective correction: the dialog of the Image menu.
#include "shell/mainform/Subsystems.h"

void AttachLens(TMainForm* form);

void QvRegister_corrections_lens(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: lens"), 775, AttachLens);
}
