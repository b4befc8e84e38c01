// The old-scroll command of the decoration menu and macro operation 40.
#include "effects/oldscroll/MainFormOldScroll.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_effects_oldscroll(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("effects: old scroll"), 797, AttachOldScroll);
}
