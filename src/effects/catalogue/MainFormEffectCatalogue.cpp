// The catalogue's commands in the main window: the Эффекты menu's category
// items, the function ids of their modes, and macro operation 36.
#include "effects/catalogue/MainFormEffectCatalogue.h"

#include <QScopeGuard>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "effects/catalogue/TFormEffect.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

// Ties an opener code to its catalogue tab, the word sent with the usage event and the menu item's
// name. Category -1 means the code does not choose a tab.
struct TCodeInfo {
    int code;
    int category;
    const char* word;
    const char* item;
};
constexpr TCodeInfo kCodes[] = {
    {100, ecLight, "Световые", "N100"},      {101, ecGeometric, "Геометрические", "N101"},
    {102, ecStylize, "Стилизация", "N102"},  {103, ecNature, "Природные", "N103"},
    {104, ecBasic, "Базовые", "N104"},       {105, ecColour, "Цветовые", "N105"},
    {107, -1, "Окно Каталога эффектов", "N107"}, {168, ecComposite, "Составные", "N168"},
};

const TCodeInfo* CodeInfo(int code)
{
    // A code that is not listed gives null, which callers must handle; EffectCategoryOfCode turns
    // it into -1.
    for (const TCodeInfo& c : kCodes)
        if (c.code == code)
            return &c;
    return nullptr;
}

// The manager pointer is tested first because it may be null; that counts as not replaying.
bool Replaying() { return MacrosManager && MacrosManager->Processing; }

}  // namespace

int EffectCategoryOfCode(int code)
{
    const TCodeInfo* c = CodeInfo(code);
    return c ? c->category : -1;
}

void SaveExtSpec(TMainForm* form) { form->SaveTemp(CAPTION_SM_EFFECT, TMacroOperationId::Effect); }

bool CatalogOfEffects(TMainForm* form, int code, QString* error)
{
    if (!form->HasPicture())
        return true;
    // When the process is already held and BlockAnotherFunction returns true, the command ends
    // here. It still returns true, because false is kept for a replay that failed.
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return true;
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_EFFECT;
    // Releases the hold on every way out, including the early return of the replay branch.
    auto release = qScopeGuard([form] { form->SetBlockProcess(false); });
    TFormEffect* w = FormEffect(form);
    if (Replaying()) {
        // The player has rebuilt the chain: it runs on the main picture, no window shown.
        w->realfull = 0;
        return w->ProcessFull(error);
    }
    // -1 means no search hit is pending, and the form's own start index is then left alone.
    if (EffectStartIdxForSearch() != -1)
        w->StartIdxForSearch = EffectStartIdxForSearch();
    const int category = EffectCategoryOfCode(code);
    // Without a category, as with code 107, the form keeps its current tab.
    if (category >= 0)
        w->SelectCategory(category);
    const TCodeInfo* info = CodeInfo(code);
    SendUsageEvent(QStringLiteral("Каталог эффектов"), form->CommandOrigin(),
                   info ? QString::fromUtf8(info->word) : QStringLiteral("Неизвестный результат"));
    w->PrepareForOpening();
    ExecDialog(*w);
    return true;
}

bool PlayEffect(TMainForm* form, const QStringList& pieces, QString* error)
{
    // Starts from the form's current controls, so values the chain does not carry survive the
    // replay. All reading goes into local copies: a damaged step returns before the form's
    // controls or chain change.
    TFormEffect* w = FormEffect(form);
    TEffectControls controls = w->ReadControls();
    TEffectChain chain;
    if (!ReadEffectChainParams(pieces, controls, chain, error))
        return false;
    // Controls and chain must both be in the form before the call below, which runs whatever the
    // form holds. That call replays only while the macro manager is processing; otherwise it would
    // open the window.
    w->WriteControls(controls);
    w->Chain = std::move(chain);
    return CatalogOfEffects(form, 107, error);
}

void AttachEffectCatalogue(TMainForm* form)
{
    RegisterFormFactory("TFormEffect", [](QWidget* mainWindow) -> QWidget* { return new TFormEffect(mainWindow); });
    for (const TCodeInfo& c : kCodes) {
        // The code is copied into a local so that the handlers, which run long after this loop,
        // hold their own value.
        const int code = c.code;
        const QString item = QString::fromLatin1(c.item);
        form->BindCommand(item, [form, code] {
            form->RunWithOrigin(TCommandOrigin::MainMenu, [form, code] { CatalogOfEffects(form, code); });
        });
        // A search hit on a mode: the dispatcher presets the mode around the call.
        if (code != 107)
            RegisterFunctionControl(form, item, [form, code] { CatalogOfEffects(form, code); });
    }
    form->RegisterMacroPlayer(int(TMacroOperationId::Effect), [form](const QStringList& pieces, QString* error) {
        return PlayEffect(form, pieces, error);
    });
    // The form is looked up when a step is written and not here, so the text reflects the chain at
    // that moment.
    form->RegisterMacroParamWriter(int(TMacroOperationId::Effect),
                                   [form] { return WriteEffectChainParams(FormEffect(form)->Chain); });
}
