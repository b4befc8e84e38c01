// The Curves command: the picture follows the curve on every mouse release
// and OK commits it as one step. A macro step stores the whole curve record;
// the operation's function replays it through its tables without the dialog.
#include "corrections/curves/MainFormCurves.h"

#include <QPointer>
#include <QScopeGuard>

#include <cstring>
#include <memory>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/curves/CurvesOps.h"
#include "corrections/curves/TCurvesMod.h"
#include "corrections/levels/LutPreview.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

struct TCurvesCommand {
    QPointer<TCurvesMod> dialog;
    // The last committed or replayed curves: what the recorder stores.
    // All zero until the first OK or replay.
    TCurves MyCurve = [] {
        TCurves zero;
        std::memset(zero.curve_type, 0, sizeof zero.curve_type);
        std::memset(zero.points, 0, sizeof zero.points);
        std::memset(zero.curve, 0, sizeof zero.curve);
        return zero;
    }();
};

void Curves(TMainForm* form, TCurvesCommand& state)
{
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    if (!form->HasPicture())
        return;
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_CURVES;
    auto release = qScopeGuard([form] { form->SetBlockProcess(false); });
    if (form->MacroIsReplaying()) {
        ApplyCurves(form->ImgView->Bitmap(), state.MyCurve);
        form->ImgView->Changed();
        form->SaveTemp(CAPTION_SM_CURVES, TMacroOperationId::Curves);
        return;
    }
    try {
        SendUsageEvent(QStringLiteral("Кривые"), form->CommandOrigin());
    } catch (...) {
    }
    if (!state.dialog)
        state.dialog = new TCurvesMod(form);
    TCurvesMod& dialog = *state.dialog;
    TLutPreview preview(form);
    dialog.ForFormShow(preview.Source());
    dialog.OnRemap = [&preview](const TCurves& curves) { preview.Show(CurvesLut(curves)); };
    const auto closeDialog = [&dialog] {
        dialog.OnRemap = nullptr;
        dialog.FormClose();
    };
    auto close = qScopeGuard(closeDialog);
    const auto& hook = CurvesDialogShowHook();
    const int result = hook ? hook(dialog) : dialog.exec();
    // Closed before the commit: the dialog's histogram shares the picture
    // until then, and the commit's write would copy it.
    close.dismiss();
    closeDialog();
    if (result != QDialog::Accepted) {
        preview.Restore();
        return;
    }
    // Mapped again at OK: a type or channel change after the last release
    // would otherwise commit other curves than the ones recorded.
    state.MyCurve = dialog.Curves();
    preview.Commit(CurvesLut(state.MyCurve));
    form->SaveTemp(CAPTION_SM_CURVES, TMacroOperationId::Curves);
}

}  // namespace

std::function<int(TCurvesMod& dialog)>& CurvesDialogShowHook()
{
    static std::function<int(TCurvesMod&)> hook;
    return hook;
}

void AttachCurves(TMainForm* form)
{
    auto state = std::make_shared<TCurvesCommand>();
    form->BindCommand(QStringLiteral("N141"), [form, state] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form, state] { Curves(form, *state); });
    });
    // The player is the operation's own (registered with the corrections):
    // it maps the picture through the stored tables without the dialog.
    form->RegisterMacroParamWriter(int(TMacroOperationId::Curves), [state] {
        return WriteOperationValues(TMacroOperationId::Curves, CurvesOperationValues(state->MyCurve));
    });
}
