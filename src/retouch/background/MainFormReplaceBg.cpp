// The replace-background command: the photo is held while the dialog is open;
// Apply commits one step "Замена фона" (no macro operation), Cancel leaves the
// photo as it was.
#include "retouch/background/MainFormReplaceBg.h"

#include <memory>

#include "automation/MacroOperationTable.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "retouch/background/TFormReplaceBg.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/PictureHold.h"
#include "shell/util/ScreenFit.h"

std::function<int(TFormReplaceBg&)>& ReplaceBgDialogShowHook()
{
    static std::function<int(TFormReplaceBg&)> hook;
    return hook;
}

void ChangeBackgroundMIClick(TMainForm* form)
{
    const QString caption = QStringLiteral("Замена фона");
    // The dialog's zoom bar moves the zoom value the dialogs share; it is put
    // back however the dialog ends.
    RunHoldingPicture(form, caption, [&] {
        const QString place = form->CommandOrigin().isEmpty() ? QStringLiteral("Неопределённое место вызова") : form->CommandOrigin();
        QString result = QStringLiteral("Cancel");
        auto dlg = std::make_unique<TFormReplaceBg>(form);
        dlg->PhotoPath = form->CurrentFileName;
        TBitmap32 out;
        dlg->Result = &out;
        dlg->Prepare(form->ImgView->Bitmap(), PreviewScreenSize());
        const auto& hook = ReplaceBgDialogShowHook();
        const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
        // The photo in the main window was never touched: Cancel leaves it as it is.
        if (answer == QDialog::Accepted && !out.Empty()) {
            result = QStringLiteral("OK");
            CommitWindowResult(form, std::move(out), caption, TMacroOperationId::None);
        }
        const QString saved = dlg->SavedWas ? QStringLiteral("Сохранён") : QStringLiteral("НеСохранён");
        try {
            TrackingAPI().SendEvent(caption, place, result, saved);
        } catch (...) {
        }
    }, {true, true});
}

void AttachReplaceBg(TMainForm* form)
{
    form->BindCommand(QStringLiteral("ChangeBackgroundMI"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { ChangeBackgroundMIClick(form); });
    });
}
