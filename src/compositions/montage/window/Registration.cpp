// The photo montage window: its menu item under "Оформление" and its tool button.
#include "compositions/montage/window/TFormMontage.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_compositions_montage_window(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("PhotomontageMI"), QStringLiteral("N24"), QStringLiteral("Фотомонтаж"),
                   QStringLiteral("N188"), QString()});
    r.Attach(QStringLiteral("compositions: montage window"), 780, AttachMontage);
}
