/*
 * Runs the liquify command from menu click to committed picture. N143Click passes the picture and
 * busy checks, marks the form as busy, compares the memory the window needs with what is
 * available, then hands the photo to a TMainWarpos and waits for its answer. Only an accepted
 * answer reaches the photo, where the window's result is blended in and saved as one undoable
 * step's worth of work through SaveTemp.
 */
#include "retouch/liquify/MainFormLiquify.h"

#include <QScopeGuard>

#include <memory>

#include "automation/MacroOperationTable.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "retouch/liquify/LiquifyOps.h"
#include "retouch/liquify/TMainWarpos.h"
#include "shell/mainform/TMainForm.h"

// The static lives for the whole run and is handed out by reference, so an assigned hook stays in
// force until it is replaced. While it is empty, N143Click falls back to ExecDialog.
std::function<int(TMainWarpos&)>& LiquifyDialogShowHook()
{
    static std::function<int(TMainWarpos&)> hook;
    return hook;
}

void N143Click(TMainForm* form)
{
    if (!form->HasPicture())
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    form->SetBlockProcess(true);
    form->BlockText = QStringLiteral("Применение пластического эффекта");
    // Clears the busy state on each way out below: refusal for memory, Cancel, success or an
    // exception.
    auto release = qScopeGuard([form] {
        form->SetBlockProcess(false);
        form->BlockText.clear();
    });
    // A failed usage event must not stop the command, so whatever it throws is dropped here.
    try {
        const QString place = form->CommandOrigin();
        SendUsageEvent(QStringLiteral("Пластические эффекты"),
                       place.isEmpty() ? QStringLiteral("Неопределённое место вызова") : place);
    } catch (...) {
    }
    // The window's pictures and mesh are made at once; a photo they would not
    // fit beside is refused before anything is allocated.
    const TBitmap32& photo = form->ImgView->Bitmap();
    const long long need = LiquifyMemoryNeed(photo.Width(), photo.Height());
    const long long available = AvailableMemoryBytes();
    // A reading of zero or less skips the check. The shifts by 20 turn bytes into megabytes, so
    // 314572800 shows as 300.
    if (available > 0 && need > available) {
        MessageBox(form,
                   QStringLiteral("Недостаточно памяти для пластических эффектов: нужно около %1 МБ, свободно %2 МБ.")
                       .arg(need >> 20)
                       .arg(available >> 20),
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return;
    }
    auto dlg = std::make_unique<TMainWarpos>(form);
    dlg->Prepare(form->ImgView->Bitmap());
    const auto& hook = LiquifyDialogShowHook();
    const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
    if (answer != QDialog::Accepted)
        return;
    // Transparent pixels of the result (the frame, places the mesh pulled
    // the picture away from) keep the photo's own.
    BlendOntoPicture(dlg->Result(), form->ImgView->Bitmap());
    form->ImgView->Changed();
    form->SaveTemp(QStringLiteral("Пластические эффекты"), TMacroOperationId::None);
}

void AttachLiquify(TMainForm* form)
{
    form->BindCommand(QStringLiteral("N143"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { N143Click(form); });
    });
}
