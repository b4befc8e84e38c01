// The notices: the button in the main window's top bar, its list and the
// start on the first opened picture of a run.
#include "online/notices/QovEventsStart.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_online_notices(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("online: notices"), 900, AttachQovEvents);
}
