// Joining photos: the main menu's "Соединить фотографии" and function 5160.
#include "automation/dispatch/FunctionDispatcher.h"
#include "compositions/join/MainFormJoin.h"
#include "corrections/filters/PictureCommand.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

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
    r.Attach(QStringLiteral("compositions: join"), 905, AttachJoin);
}
