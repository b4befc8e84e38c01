// Replace background: the dialog's command under the Effects menu.
#include "retouch/background/MainFormReplaceBg.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_retouch_background(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("ChangeBackgroundMI"), QStringLiteral("N21"), QStringLiteral("Замена фона"),
                   QStringLiteral("TShiftMI"), QString()});
    r.Attach(QStringLiteral("retouch: replace background"), 790, AttachReplaceBg);
}
