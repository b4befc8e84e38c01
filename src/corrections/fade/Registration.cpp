// Fading the last step.
#include "shell/mainform/Subsystems.h"

// Defined in MainFormFade.cpp; both signatures must stay the same.
void AttachFade(TMainForm* form);

void QvRegister_corrections_fade(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: fade"), 720, AttachFade);
}
