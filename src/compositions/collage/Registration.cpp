// Collages: the menu item "Создать коллаж" under "Оформление" (after the
// photo montage; function 1030 goes through it), and the collage, settings
// and progress windows created once with the application forms.
#include "compositions/collage/MainFormCollage.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/collage/TSetupCollage.h"
#include "corrections/filters/PictureCommand.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachCollage(TMainForm* form)
{
    RegisterFormFactory("TAddSome", [](QWidget* mainWindow) -> QWidget* { return new TAddSome(mainWindow); });
    RegisterFormFactory("TGenWait", [](QWidget* mainWindow) -> QWidget* { return new TGenWait(mainWindow); });
    RegisterFormFactory("TSetupCollage",
                        [](QWidget* mainWindow) -> QWidget* { return new TSetupCollage(mainWindow); });
    form->BindCommand(QStringLiteral("N191"), [form] {
        RunGuarded(form, [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { N191Click(form); }); });
    });
}

}  // namespace

void QvRegister_compositions_collage(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("N191"), QStringLiteral("N24"), QStringLiteral("Создать коллаж"),
                   QStringLiteral("PhotomontageMI"), QString()});
    r.Attach(QStringLiteral("compositions: collage"), 906, AttachCollage);
}
