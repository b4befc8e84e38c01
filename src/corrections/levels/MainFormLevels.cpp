// The Levels command: the dialog previews on the main picture and OK commits
// the mapped picture as one step. A macro step stores the five up-down
// positions of each channel and is replayed without the dialog.
#include "corrections/levels/MainFormLevels.h"

#include <QPointer>
#include <QScopeGuard>

#include <memory>

#include "automation/MacroParams.h"
#include "corrections/levels/LevelsOps.h"
#include "corrections/levels/LutPreview.h"
#include "corrections/levels/TLevelsMod.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kLevelsOperation = 43;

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
        SendUsageEvent(QStringLiteral("Уровни"), form->MainMenuClicked ? QStringLiteral("Главное меню")
                                                                        : QStringLiteral("Неопределённое место вызова"));
    } catch (...) {
    }
    TLevelsMod& dialog = Dialog(form, state);
    TLutPreview preview(form);
    dialog.InFormShow(preview.Source());
    dialog.OnPreview = [&preview](const TLevels& levels) { preview.Show(LevelsLut(levels)); };
    auto close = qScopeGuard([&dialog] {
        dialog.OnPreview = nullptr;
        dialog.InFormClose();
    });
    const auto& hook = LevelsDialogShowHook();
    const int result = hook ? hook(dialog) : dialog.exec();
    if (result != QDialog::Accepted) {
        preview.Restore();
        return;
    }
    // The whole picture with exactly the settings a replay will read back.
    const TLevelsPositions positions = LevelsPositions(dialog.Levels());
    preview.Commit(LevelsLut(LevelsFromPositions(positions)));
    state.committed = positions;
    form->SaveTemp(CAPTION_SM_LEVELS);
}

QString WriteLevels(const TLevelsPositions& positions)
{
    QString text;
    for (const TLevelsChannelPositions& p : positions)
        for (int v : {p.lowInput, p.gamma, p.highInput, p.lowOutput, p.highOutput})
            text += FormatMacroValue(v) + kMacroParamTerminator;
    return text;
}

bool PlayLevels(TMainForm* form, TLevelsCommand& state, const QStringList& pieces, QString* error)
{
    if (!form->HasPicture()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    const TMacroParamReader r(kLevelsOperation, pieces);
    TLevelsPositions positions;
    for (int c = 0; c < 4; ++c) {
        const int n = 5 * c;
        positions[size_t(c)] = {r.Int(n + 1), r.Int(n + 2), r.Int(n + 3), r.Int(n + 4), r.Int(n + 5)};
    }
    state.committed = positions;
    ApplyLevels(form->ImgView->Bitmap(), LevelsFromPositions(positions));
    form->ImgView->Changed();
    form->SaveTemp(CAPTION_SM_LEVELS);
    return true;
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
        form->RunWithOrigin(form->MainMenuClicked, [form, state] {
            try {
                Levels(form, *state);
            } catch (...) {
                ReportCurrentException();
            }
        });
    });
    form->RegisterMacroParamWriter(kLevelsOperation, [state] { return WriteLevels(state->committed); });
    form->RegisterMacroPlayer(kLevelsOperation, [form, state](const QStringList& pieces, QString* error) {
        return PlayLevels(form, *state, pieces, error);
    });
}
