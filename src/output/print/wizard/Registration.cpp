// The print wizard: the File menu's "Печать", the tool-bar button and the
// start panel's "Печать фотографий" open it.
#include <QPushButton>

#include "online/tracking/TTrackingAPI.h"
#include "output/print/wizard/TPrintDlg.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

#include <QListWidget>

namespace {

QString PrintOriginText(TCommandOrigin origin)
{
    switch (origin) {
    case TCommandOrigin::StartPanel:
    case TCommandOrigin::MainToolBar:
    case TCommandOrigin::MainMenu:
        return CommandOriginText(origin);
    default:
        return CommandOriginText(TCommandOrigin::Undefined);
    }
}

// The wizard, new for each use; the photo of the selected history step is
// the first photo on its page.
void NewPrintIMClick(TMainForm* form)
{
    if (!StartupFinished)
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    SendUsageEvent(QStringLiteral("Печать"), PrintOriginText(CurrentCommandOrigin()));
    if (form->HList && form->HList->currentRow() >= 0 && !form->HList->selectedItems().isEmpty())
        form->HListClick(form->HList->currentRow());
    // The picture with the user's layers, as a save writes it.
    form->FlattenSave();
    TPrintDlg dialog(ProgramDir, form, {}, &form->FlattenBitmap, form->CurrentFileName);
    ExecDialog(dialog);
}

void AttachPrintWizard(TMainForm* form)
{
    auto launcher = [form](TCommandOrigin origin) {
        return [form, origin] { form->RunWithOrigin(origin, [form] { NewPrintIMClick(form); }); };
    };
    form->BindCommand(QStringLiteral("mnPrint"), launcher(TCommandOrigin::MainMenu));
    form->BindCommand(QStringLiteral("ToolButton73"), launcher(TCommandOrigin::MainToolBar));
    if (form->VQButton2) {
        QObject::connect(form->VQButton2, &QPushButton::clicked, form, [run = launcher(TCommandOrigin::StartPanel)] {
            DeliverReportingErrors([&] {
                run();
                return true;
            });
        });
        form->VQButton2->setEnabled(true);
    }
}

}  // namespace

void QvRegister_output_print_wizard(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("output: print wizard"), 870, AttachPrintWizard);
}
