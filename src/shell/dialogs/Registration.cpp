// The small common dialogs: their application forms and the settings command.
#include "shell/dialogs/TDragDropForm.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/dialogs/TFontBrowser.h"
#include "shell/dialogs/TSTC.h"
#include "shell/dialogs/TSetta.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachSmallDialogs(TMainForm* f)
{
    WaitFormCanShow = true;
    // "Настройки программы".
    f->BindCommand(QStringLiteral("N110"), [f] {
        f->RunWithOrigin(TCommandOrigin::MainMenu, [f] {
            f->SendFrameEvent(QStringLiteral("Настройки программы"));
            // The static pointer keeps the form between commands and turns null by itself if the
            // form is destroyed, so it cannot dangle.
            static QPointer<TSetta> own;
            FormOfTheRun<TSetta>("TSetta", own, f)->Execute(f);
        });
    });
}

template <typename Form>
void Factory(const char* className)
{
    // No form is built at registration; the lambda creates one, with the main window as its
    // parent, when it is called.
    RegisterFormFactory(className, [](QWidget* mainWindow) -> QWidget* { return new Form(mainWindow); });
}

}  // namespace

// The strings must stay in step with the names the accessors ask for: FinaBatch(), for one, looks
// up "TFinaBatch". Rename both together.
void QvRegister_shell_dialogs(TSubsystemRegistry& r)
{
    Factory<TFontBrowser>("TFontBrowser");
    Factory<TSetta>("TSetta");
    Factory<TSTC>("TSTC");
    Factory<TWaitForm>("TWaitForm");
    Factory<TFinaBatch>("TFinaBatch");
    Factory<TDragDropForm>("TDragDropForm");
    r.Attach(QStringLiteral("shell: small dialogs"), 850, AttachSmallDialogs);
}
