// The vignette command: the picture is held while the dialog is open;
// "Применить" makes the effect on the whole photo and commits one step
// ("Виньетирование", macro operation 46).
#include "corrections/vignette/MainFormVignette.h"

#include <QApplication>
#include <QScopeGuard>

#include <memory>
#include <optional>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/vignette/TFormVignette.h"
#include "corrections/vignette/VignetteOps.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

struct TVignetteCommand {
    TVignetteSettings committed;  // the settings of the last commit, for the recorder
};

TOperationValues VignetteValues(TVignetteSettings s)
{
    TOperationValues v;
    v.Set("MaskFormNum", TMacroValue(s.GetMaskFormNum()));
    v.Set("Transp", TMacroValue(s.GetTransp()));
    v.Set("Depth", TMacroValue(s.GetDepth()));
    v.Set("Blur", TMacroValue(s.FBlur));
    v.Set("BlurUse", TMacroValue(s.FBlurUse));
    return v;
}

void VignetteMIClick(TMainForm* form, TVignetteCommand& state)
{
    if (!form->HasPicture())
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_VIGNETTE;
    auto release = qScopeGuard([form] {
        form->SetBlockProcess(false);
        form->ImgView->Changed();
    });
    auto dlg = std::make_unique<TFormVignette>(form);
    dlg->SavedFileName = form->CurrentFileName;
    try {
        SendUsageEvent(QStringLiteral("Виньетирование"), form->CommandOrigin());
    } catch (...) {
    }
    try {
        dlg->Prepare(form->ImgView->Bitmap());
    } catch (...) {
        MessageBox(form, CAPTION_BIG_VIGNETTE_ERROR, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
        return;
    }
    const auto& hook = VignetteDialogShowHook();
    const int result = hook ? hook(*dlg) : dlg->exec();
    if (result != QDialog::Accepted)
        return;
    // The full-size run works on a copy: a failure leaves the photo as it
    // was and commits nothing.
    dlg->VignetteMode = TVignetteMode::vigmodeApplay;
    TBitmap32 work = form->ImgView->Bitmap();
    try {
        // A second or more on a large photo with a blurred edge: the mask is
        // read and the effect made on a thread of their own behind the wait
        // notice, the window drawn meanwhile.
        const QString programDir = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
        // The work's own settings: the closed dialog may still run timers.
        TVignetteSettings settings = dlg->Settings;
        std::optional<TWaitNotice> wait;
        RunBehindWaitNotice(wait, [&work, &programDir, &settings] {
            const TBitmap32 mask = LoadVignetteMask(programDir, settings.GetMaskFormNum());
            GenerateVignette(work, settings, mask);
        });
        dlg->Settings = settings;
    } catch (...) {
        ReportCurrentException();
        return;
    }
    form->ImgView->Bitmap() = std::move(work);
    form->ImgView->Changed();
    state.committed = dlg->Settings;
    form->SaveTemp(form->BlockText, TMacroOperationId::Vignette);
}

}  // namespace

void AttachVignette(TMainForm* form)
{
    auto state = std::make_shared<TVignetteCommand>();
    form->BindCommand(QStringLiteral("VignetteMI"), [form, state] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form, state] { VignetteMIClick(form, *state); });
    });
    // The player is the operation's own: it applies the stored values
    // without the dialog and commits under the operation's caption.
    form->RegisterMacroParamWriter(int(TMacroOperationId::Vignette), [state] {
        return WriteOperationValues(TMacroOperationId::Vignette, VignetteValues(state->committed));
    });
}
