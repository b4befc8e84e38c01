// The start-up prompts (news, review, update check), the update command of
// the Help menu and the social window at close.
#include "online/prompts/StartupPrompts.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_online_prompts(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("online: start-up prompts"), 910, AttachStartupPrompts);
}
