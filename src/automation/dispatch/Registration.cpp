// The function dispatcher: ids of the function list to the window's commands.
#include "automation/dispatch/FunctionDispatcher.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

void AttachFunctionWindows(TMainForm* form);

namespace {

void AttachDispatcher(TMainForm* form)
{
    // Menu items bound by their subsystems are reached without a
    // registration; the rest register here as they are built.
    form->AddHook(TMainFormStage::Destroy, [form] { ClearFunctions(form); });
    AttachFunctionWindows(form);
}

}  // namespace

void QvRegister_automation_dispatch(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("CatalogOfFunctionsMI"), QStringLiteral("N74"), QStringLiteral("Каталог функций"),
                   QString(), QString()});
    r.Attach(QStringLiteral("automation: function dispatcher"), 610, AttachDispatcher);
}
