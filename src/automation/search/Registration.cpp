// The main window's function search box.
#include "shell/mainform/Subsystems.h"

void AttachMainFormSearch(TMainForm* form);

void QvRegister_automation_search(TSubsystemRegistry& r)
{
    // AttachMainFormSearch() looks up the command and its menu by these exact strings, so a
    // changed spelling must change there too.
    r.AddMenuItem({QStringLiteral("SearchOffMI"), QStringLiteral("SeacrhMI"), QStringLiteral("Скрыть"),
                   QStringLiteral("SearchPositionBottomMI"), QString()});
    r.Attach(QStringLiteral("automation: function search"), 620, AttachMainFormSearch);
}
