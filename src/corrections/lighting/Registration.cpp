// The lighting correction and its one-click defect fixes; the players of
// every operation of the lighting, automatic-fix and filter folders.
#include "shell/mainform/Subsystems.h"

void AttachLighting(TMainForm* form);

void QvRegister_corrections_lighting(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: lighting"), 730, AttachLighting);
}
