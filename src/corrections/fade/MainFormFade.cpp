// The fade command ("Приглушить эффект"): softens the last step by laying
// the picture before it over the current one at about half strength, as a
// history step of its own. A macro replays it over the picture kept before
// the previous replayed step.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>

#include <memory>

#include "automation/MacrosManager.h"
#include "corrections/fade/FadeOps.h"
#include "document/history/BmpManager.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "automation/MacroOperationTable.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kFadeOperation = int(TMacroOperationId::Fade);

bool Replaying() { return MacrosManager && MacrosManager->Processing; }

// The picture before the step on show, or empty (with the reason for the
// user) when there is none of the same size.
std::shared_ptr<const TBitmap32> PreviousPicture(TMainForm* form, QString* reason)
{
    const TBitmap32& current = form->ImgView->Bitmap();
    std::shared_ptr<const TBitmap32> previous;
    if (Replaying()) {
        if (const TBitmap32* kept = MacrosManager->PenUltimateBitmap())
            previous = std::make_shared<const TBitmap32>(*kept);
    } else {
        const int row = form->HList->currentRow();
        if (row <= 0 || !form->BmpManager) {
            *reason = MSG_FADE_ERROR_FIRST_UNDO;
            return {};
        }
        previous = form->BmpManager->GetBitmap(row - 1);
        form->BmpManager->SetCurrent(row);  // reading a point must not move the history
    }
    if (!previous || previous->Empty()) {
        *reason = MSG_FADE_ERROR_FIRST_UNDO;
        return {};
    }
    if (previous->Width() != current.Width() || previous->Height() != current.Height()) {
        *reason = MSG_FADE_ERROR_SIZE;
        return {};
    }
    return previous;
}

bool Fade(TMainForm* form, QString* error)
{
    if (!form->HasPicture())
        return false;
    QString reason;
    if (!Replaying()) {
        if (!PreviousPicture(form, &reason)) {
            MessageBox(form, reason, QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
            return false;
        }
        SendUsageEvent(CAPTION_SM_FADE, form->CommandOrigin());
    }
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return false;
    // Looked up again: a panel that held the picture may just have committed.
    const std::shared_ptr<const TBitmap32> previous = PreviousPicture(form, &reason);
    if (!previous) {
        if (error)
            *error = reason;
        return false;
    }
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_FADE;
    auto release = qScopeGuard([form] { form->SetBlockProcess(false); });
    FadeTowards(form->ImgView->Bitmap(), *previous);
    form->ImgView->Changed();
    form->SaveTemp(CAPTION_SM_FADE, TMacroOperationId::Fade);
    return true;
}

}  // namespace

void AttachFade(TMainForm* form)
{
    form->BindCommand(QStringLiteral("Fade1"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { Fade(form, nullptr); }); });
    form->RegisterMacroPlayer(kFadeOperation, [form](const QStringList&, QString* error) { return Fade(form, error); });
    // Offered whenever there is a picture: a click on a fade that cannot be
    // made says why (no earlier step, or a step that changed the size).
    if (QMenu* edit = form->Menu(QStringLiteral("N8")))
        QObject::connect(edit, &QMenu::aboutToShow, form, [form] {
            if (QAction* fade = form->Command(QStringLiteral("Fade1")))
                fade->setEnabled(form->HasPicture());
        });
}
