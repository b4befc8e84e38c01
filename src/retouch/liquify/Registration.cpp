// Liquify: the "Пластические" window under the Effects menu.
#include "retouch/liquify/MainFormLiquify.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_retouch_liquify(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("N143"), QStringLiteral("N21"), QStringLiteral("Пластические"),
                   QStringLiteral("N168"), QString()});
    r.Attach(QStringLiteral("retouch: liquify"), 795, AttachLiquify);
}
