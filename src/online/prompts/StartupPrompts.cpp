/*
 * Ties the online prompts to the main window: one start-up sequence on a timer, one invitation at
 * close, two menu commands and a counter of committed operations. AttachStartupPrompts must run
 * first, as it creates the host object that owns the counter and connects the rest. A process-wide
 * switch turns off the timed and closing prompts but not the menu commands or the counter.
 */
#include "online/prompts/StartupPrompts.h"

#include <QObject>

#include <memory>

#include "online/news/NewsCheck.h"
#include "online/prompts/LikeFunctionManager.h"
#include "online/prompts/PromptSettings.h"
#include "online/prompts/ReviewForm.h"
#include "online/prompts/SocialForm.h"
#include "online/updates/TFormUpdate.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

const QString kHostName = QStringLiteral("StartupPromptsHost");

class TPromptsHost : public QObject {
public:
    explicit TPromptsHost(TMainForm* form) : QObject(form) { setObjectName(kHostName); }
    TLikeFunctionManager LikeFunctionManager;
};

TPromptsHost* Host(const TMainForm* form)
{
    // Only this file makes an object of that name.
    QObject* host = form ? form->findChild<QObject*>(kHostName, Qt::FindDirectChildrenOnly) : nullptr;
    // The class has no Q_OBJECT macro, so the object is found by its name as a plain QObject. The
    // cast is valid only while no other direct child of the form bears that name.
    return static_cast<TPromptsHost*>(host);
}

bool g_enabled = true;

}  // namespace

void SetStartupPromptsEnabled(bool enabled) { g_enabled = enabled; }

bool StartupPromptsEnabled() { return g_enabled; }

bool RunStartupSteps(const std::vector<std::function<bool()>>& steps)
{
    // An empty function is passed over as a step that did nothing.
    for (const auto& step : steps)
        if (step && step())
            return true;
    return false;
}

bool TimerOnActivateTimer(TMainForm* form)
{
    // Stopped before the switch is checked, so the timer doesn't fire again even with the prompts
    // off.
    form->TimerOnActivate.stop();
    if (!g_enabled)
        return false;
    return RunStartupSteps({
        [form] { return ShowNewsIfDue(form); },
        [form] { return ShowReviewIfDue(form); },
        [form] { return CheckUpdatesIfDue(form); },
    });
}

void ShowClosingDialogueWindow(TMainForm* form)
{
    if (!g_enabled)
        return;
    try {
        // The test is for exactly 2, so neither the first close nor the third and later ones lead
        // to the window.
        if (form->OtherMainForm && form->OtherMainForm->GetNumberCloseFormInCurrentVersion() == 2)
            ShowSocialFormOnce(form);
    } catch (...) {
        // Nothing may stop the close.
    }
}

TLikeFunctionManager* LikeFunctionManagerOf(const TMainForm* form)
{
    TPromptsHost* host = Host(form);
    return host ? &host->LikeFunctionManager : nullptr;
}

void LikeFunctionCommitted(const TMainForm* form, const QString& caption)
{
    // Before the host is attached there is no counter, and the caption is dropped.
    if (TLikeFunctionManager* manager = LikeFunctionManagerOf(form))
        manager->ShowDialog(caption);
}

void AttachStartupPrompts(TMainForm* form)
{
    // The form owns the host, so each window has its own counter. The host is also the context of
    // the timer connection, which ends when the host is destroyed.
    auto* host = new TPromptsHost(form);
    host->LikeFunctionManager.InitialSelf();
    QObject::connect(&form->TimerOnActivate, &QTimer::timeout, host, [form] {
        try {
            TimerOnActivateTimer(form);
        } catch (...) {
            // The prompts are a courtesy: a failure shows nothing.
        }
    });
    form->AddHook(TMainFormStage::Close, [form] { ShowClosingDialogueWindow(form); });
    form->BindCommand(QStringLiteral("MenuItemCheckUpdate"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { MenuItemCheckUpdateClick(form); });
    });
    // "Предложить новую функцию": the site's page for suggesting a feature.
    form->BindCommand(QStringLiteral("N219"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu,
                            [form] { OpenSitePage(form, QStringLiteral("add-new-feature.php")); });
    });
}
