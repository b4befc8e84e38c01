// The Effects menu's one-click commands in the main window: the art,
// tunnel, optics and HDR items, the fish-eye entry of the catalogue, and
// macro operation 35.
#include <QComboBox>
#include <QListWidget>
#include <QScopeGuard>

#include <exception>
#include <optional>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "corrections/filters/PictureCommand.h"
#include "document/history/BmpManager.h"
#include "effects/catalogue/EffectTable.h"
#include "effects/catalogue/MainFormEffectCatalogue.h"
#include "effects/catalogue/TFormEffect.h"
#include "effects/oneclick/EffectCommands.h"
#include "effects/oneclick/OneClickEffects.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The tilt-shift window's caption while it holds the picture: an effect then
// works on its picture and commits nothing.
const QString kTiltShiftHolder = QStringLiteral("Эффект миниатюры");

TOneClickOps* g_testOps = nullptr;

// The state lives with the window it belongs to.
class TStateHolder : public QObject {
public:
    explicit TStateHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("EffectCommandState")); }
    TEffectCommandState state;
};

// The usage event's origin word. The product wizard's word is not
// considered for the HDR effects.
QString EffectOrigin(bool wizardOrigin)
{
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::FunctionCatalogue: return CommandOriginText(TCommandOrigin::FunctionCatalogue);
    case TCommandOrigin::Wizard:
        if (wizardOrigin)
            return CommandOriginText(TCommandOrigin::Wizard);
        break;
    case TCommandOrigin::MainMenu: return CommandOriginText(TCommandOrigin::MainMenu);
    default: break;
    }
    return CommandOriginText(TCommandOrigin::Undefined);
}

void SendEffectEvent(const TOneClickEffect* e)
{
    if (!e || !e->group)
        return;
    try {
        TrackingAPI().SendEvent(QString::fromUtf8(e->group), EffectOrigin(e->wizardOrigin), QString::fromUtf8(e->word));
    } catch (...) {
    }
}

}  // namespace

TEffectCommandState& EffectCommandState(TMainForm* form)
{
    auto* holder = form->findChild<TStateHolder*>(QStringLiteral("EffectCommandState"), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new TStateHolder(form);
    return holder->state;
}

std::function<void(int)>& OneClickEffectTestHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void SetOneClickOpsForTest(TOneClickOps* ops) { g_testOps = ops; }

bool EffectVostrik(TMainForm* form, int number, QString* error)
{
    if (!form->HasPicture())
        return false;
    const bool tiltShift = form->GetBlockProcess() && form->BlockText == kTiltShiftHolder;
    if (form->GetBlockProcess() && !tiltShift && form->BlockAnotherFunction(form->BlockText))
        return false;
    const bool wasBlocked = form->BlockProcess();
    form->SetBlockProcess(true);
    // The tilt-shift window still holds the picture after the effect.
    auto release = qScopeGuard([form, tiltShift, wasBlocked] { form->SetBlockProcess(tiltShift && wasBlocked); });
    TEffectCommandState& state = EffectCommandState(form);
    state.EffectNumber = number;
    if (!tiltShift)
        form->BlockText = CAPTION_SM_EFFECTDRAW;

    const TOneClickEffect* effect = FindOneClickEffect(number);
    SendEffectEvent(effect);

    // The HDR looks start from the last committed picture, except during a
    // replay, which has none of its own.
    std::shared_ptr<const TBitmap32> committed;
    if (effect && effect->kind == TOneClickKind::Hdr && form->BmpManager && !form->MacroIsReplaying() &&
        form->HList && form->HList->currentRow() >= 0)
        committed = form->BmpManager->GetBitmap(form->HList->currentRow());

    TOneClickOps& ops = g_testOps ? *g_testOps : LibraryOneClickOps();
    TOneClickRun run;
    run.hdrSource = committed && !committed->Empty() ? committed.get() : nullptr;
    // The effect works on a copy: the picture changes only when it succeeded.
    TBitmap32 work = form->ImgView->Bitmap();
    work.Bits();  // its own pixels, made here: a worker thread may do the work
    TEffectResult result;
    auto apply = [&] {
        if (const auto& hook = OneClickEffectTestHook())
            hook(number);
        result = ApplyOneClickEffect(number, work, ops, run);
    };
    // As the picture commands: a long effect shows the notice at once, a
    // quick one works off the window's thread too on a large picture.
    std::optional<TWaitNotice> notice;
    RunFullSizeWork(work, effect && effect->wait, notice, apply);
    if (!result) {
        ReportCommandError(form, result.Error, error);
        return false;
    }
    if (run.artDet >= 0)
        state.ArtDet = run.artDet;
    if (run.embossSet) {
        state.EmbossAzimuth = run.embossAzimuth;
        state.EmbossElevation = run.embossElevation;
        state.EmbossDepth = run.embossDepth;
        state.EmbossBumpMap = run.embossBumpMap;
        state.EmbossChannel = run.embossChannel;
    }
    form->ImgView->Bitmap() = std::move(work);
    form->ImgView->Changed();
    if (!tiltShift)
        form->SaveTemp(CAPTION_SM_EFFECTDRAW, TMacroOperationId::EffectDraw);
    return true;
}

void FishEye(TMainForm* form)
{
    CatalogOfEffects(form, 101);
    if (QComboBox* modes = FormEffect(form)->Modes[ecGeometric])
        modes->setCurrentIndex(0);
}

bool PlayEffectDraw(TMainForm* form, const QStringList& pieces, QString* error)
{
    bool isNumber = false;
    const int number = pieces.value(0).trimmed().toInt(&isNumber);
    // A damaged number is refused before anything runs.
    if (!isNumber) {
        if (error)
            *error = QStringLiteral("Номер эффекта «%1» не является числом.").arg(pieces.value(0));
        return false;
    }
    QString failure;
    bool ok = false;
    try {
        ok = EffectVostrik(form, number, &failure);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Недостаточно памяти для операции «%1».").arg(CAPTION_SM_EFFECTDRAW);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return ok;
}

void AttachEffectCommands(TMainForm* form)
{
    // Every row of the one-click table with a menu item runs from it.
    int count = 0;
    const TOneClickEffect* effects = OneClickEffectTable(&count);
    for (int i = 0; i < count; ++i) {
        if (!effects[i].menuItem)
            continue;
        const int number = effects[i].number;
        form->BindCommand(QString::fromLatin1(effects[i].menuItem), [form, number] {
            form->RunWithOrigin(TCommandOrigin::MainMenu, [form, number] { EffectVostrik(form, number); });
        });
    }
    form->RegisterMacroPlayer(int(TMacroOperationId::EffectDraw), [form](const QStringList& pieces, QString* error) {
        return PlayEffectDraw(form, pieces, error);
    });
    form->RegisterMacroParamWriter(int(TMacroOperationId::EffectDraw),
                                   [form] {
                                       return WriteMacroParams(int(TMacroOperationId::EffectDraw),
                                                               {{"EffectNumber", EffectCommandState(form).EffectNumber}});
                                   });
}
