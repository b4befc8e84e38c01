// Joining photos: the main menu's "Соединить фотографии" under "Оформление"
// (after the collage) and function 5160.
#include "automation/dispatch/FunctionDispatcher.h"
#include "compositions/join/MainFormJoin.h"
#include "corrections/filters/PictureCommand.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

// Both routes end in JoinImagesMIClick. Only the menu route sets the MainMenu origin, which
// JoinCallPlace reads for the usage event; the function route leaves the origin as it finds it.
void AttachJoin(TMainForm* form)
{
    form->BindCommand(QStringLiteral("JoinImagesMI"), [form] {
        RunGuarded(form, [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { JoinImagesMIClick(form); }); });
    });
    RegisterFunction(form, 5160, [form] { RunGuarded(form, [form] { JoinImagesMIClick(form); }); });
}

}  // namespace

void QvRegister_compositions_join(TSubsystemRegistry& r)
{
    // The first name must equal the one AttachJoin passes to BindCommand.
    r.AddMenuItem({QStringLiteral("JoinImagesMI"), QStringLiteral("N24"), QStringLiteral("Соединить фотографии"),
                   QStringLiteral("N191"), QString()});
    r.Attach(QStringLiteral("compositions: join"), 905, AttachJoin);
}
