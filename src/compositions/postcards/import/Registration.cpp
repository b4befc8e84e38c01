// Template import: the window that turns the user's pictures into postcard
// templates, reached from the "Оформление" menu (and function 5090 through
// its menu item).
#include "compositions/postcards/import/TImportNew.h"
#include "corrections/filters/PictureCommand.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachTemplateImport(TMainForm* f)
{
    RegisterFormFactory("TImportNew", [](QWidget* mainWindow) -> QWidget* { return new TImportNew(mainWindow); });
    f->BindCommand(QStringLiteral("MaketImportMI"), [f] {
        RunGuarded(f, [f] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f] { MaketImportMIClick(f); }); });
    });
}

}  // namespace

void QvRegister_compositions_postcards_import(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("MaketImportMI"), QStringLiteral("N24"), QStringLiteral("Импорт шаблонов"),
                   QStringLiteral("N25"), QString()});
    r.Attach(QStringLiteral("compositions: template import"), 778, AttachTemplateImport);
}
