// The Levels command: the dialog previews on the main picture and OK commits
// the mapped picture as one step. A macro step stores the five up-down
// positions of each channel; the operation's function replays it without
// the dialog.
#include "corrections/levels/MainFormLevels.h"

#include <QPointer>
#include <QScopeGuard>

#include <memory>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/levels/LevelsOps.h"
#include "corrections/levels/LutPreview.h"
#include "corrections/levels/TLevelsMod.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

struct TLevelsCommand {
    QPointer<TLevelsMod> dialog;
    // The positions of the last committed levels, for the macro recorder.
    TLevelsPositions committed = LevelsPositions(TLevels());
};

TLevelsMod& Dialog(TMainForm* form, TLevelsCommand& state)
{
    if (!state.dialog)
        state.dialog = new TLevelsMod(form);
    return *state.dialog;
}

void Levels(TMainForm* form, TLevelsCommand& state)
{
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    if (!form->HasPicture())
        return;
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_LEVELS;
    auto release = qScopeGuard([form] { form->SetBlockProcess(false); });
    if (form->MacroIsReplaying())
        return;
    try {
        SendUsageEvent(QStringLiteral("Уровни"), form->CommandOrigin());
    } catch (...) {
    }
    TLevelsMod& dialog = Dialog(form, state);
    TLutPreview preview(form);
    dialog.InFormShow(preview.Source());
    dialog.OnPreview = [&preview](const TLevels& levels) { preview.Show(LevelsLut(levels)); };
    const auto closeDialog = [&dialog] {
        dialog.OnPreview = nullptr;
        dialog.InFormClose();
    };
    auto close = qScopeGuard(closeDialog);
    const auto& hook = LevelsDialogShowHook();
    const int result = hook ? hook(dialog) : dialog.exec();
    // Closed before the commit: the dialog's histogram shares the picture
    // until then, and the commit's write would copy it.
    close.dismiss();
    closeDialog();
    if (result != QDialog::Accepted) {
        preview.Restore();
        return;
    }
    // The whole picture with exactly the settings a replay will read back.
    const TLevelsPositions positions = LevelsPositions(dialog.Levels());
    preview.Commit(LevelsLut(LevelsFromPositions(positions)));
    state.committed = positions;
    form->SaveTemp(CAPTION_SM_LEVELS, TMacroOperationId::Levels);
}

}  // namespace

std::function<int(TLevelsMod& dialog)>& LevelsDialogShowHook()
{
    static std::function<int(TLevelsMod&)> hook;
    return hook;
}

void AttachLevels(TMainForm* form)
{
    auto state = std::make_shared<TLevelsCommand>();
    form->BindCommand(QStringLiteral("N140"), [form, state] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form, state] { Levels(form, *state); });
    });
    // The player is the operation's own (registered with the corrections):
    // it applies the stored positions without the dialog.
    form->RegisterMacroParamWriter(int(TMacroOperationId::Levels), [state] {
        return WriteOperationValues(TMacroOperationId::Levels, LevelsValues(state->committed));
    });
}
