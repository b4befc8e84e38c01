// Save for the web: the File menu's item and the function catalogue's entry.
#include "automation/dispatch/FunctionDispatcher.h"
#include "output/web/MainFormWebSaver.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachWebSaver(TMainForm* form)
{
    form->BindCommand(QStringLiteral("WebSaverMI"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { WebSaverMIClick(form); }); });
    RegisterFunction(form, 1040, [form] { WebSaverMIClick(form); });
}

}  // namespace

void QvRegister_output_web(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("output: save for the web"), 866, AttachWebSaver);
}
