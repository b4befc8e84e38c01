// The toning command ("Эффекты" > "Тонирование"): the picture is held while
// the dialog is open and "Применить" commits one history step.
#include <QScopeGuard>

#include <memory>

#include "automation/MacroOperationTable.h"
#include "corrections/toning/TFormToning.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

void ToningMIClick(TMainForm* form)
{
    if (!form->HasPicture())
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_TONING;
    const double zoom = CurrentZoom;
    auto release = qScopeGuard([form, zoom] {
        form->SetBlockProcess(false);
        CurrentZoom = zoom;
        form->ImgView->Changed();
    });
    try {
        SendUsageEvent(QStringLiteral("Тонирование"), form->CommandOrigin());
    } catch (...) {
    }
    auto dlg = std::make_unique<TFormToning>(form->ImgView->Bitmap(), form);
    dlg->SavedFileName = form->CurrentFileName;
    int result = mrCancel;
    try {
        result = TFormToningShow(dlg.get());
    } catch (...) {
        ReportCurrentException();  // the picture is released and the zoom restored all the same
        return;
    }
    if (result == mrOk && dlg->Applayed) {
        form->ImgView->Changed();
        form->SaveTemp(form->BlockText, TMacroOperationId::None);  // toning is no macro operation
    }
}

void AttachToning(TMainForm* form)
{
    form->BindCommand(QStringLiteral("ToningMI"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { ToningMIClick(form); }); });
}
