// The photo browser and the slide show.
#include <QComboBox>

#include "automation/dispatch/FunctionDispatcher.h"
#include "automation/panel/TMacrosPanel.h"
#include "online/tracking/TTrackingAPI.h"
#include "output/browser/TForm1.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

// "Просмотр и слайд-шоу".
void N75Click(TMainForm* form)
{
    // The origin is whatever the form holds during this call, which is why the menu and toolbar
    // bindings wrap it in RunWithOrigin.
    SendUsageEvent(QStringLiteral("Просмотр и слайд-шоу"), BrowserOriginText(form->CommandOrigin()));
    BrowserForm(form)->ShowModal(TForm1::kViewerPage);
}

// "Пакетная обработка": the browser on its batch page; the macro category
// chosen in the main window comes back afterwards.
void N189Click(TMainForm* form)
{
    // Only the main menu is reported by name; a call from elsewhere gets the fallback text.
    const QString origin = form->CommandOrigin() == QLatin1String("Главное меню")
                               ? form->CommandOrigin()
                               : QStringLiteral("Неопределённое место вызова");
    SendUsageEvent(QStringLiteral("Пакетная обработка"), origin);
    TMacrosPanel* panel = TMacrosPanel::Of(form);
    QComboBox* category = panel ? panel->MacrosCategoryCB : nullptr;
    // -1 stands for no panel, no combo box or nothing selected, and the restore below is then
    // skipped.
    const int remembered = category ? category->currentIndex() : -1;
    BrowserForm(form)->ShowModal(TForm1::kBatchPage);
    // The list may have a different length once the browser returns, so the index is checked
    // against the current count.
    if (category && remembered >= 0 && remembered < category->count() && category->currentIndex() != remembered)
        category->setCurrentIndex(remembered);
}

void AttachBrowser(TMainForm* form)
{
    // This only registers how to create the form; the main window passed in becomes the
    // constructor's argument.
    RegisterFormFactory("TForm1", [](QWidget* mainWindow) -> QWidget* { return new TForm1(mainWindow); });
    form->BindCommand(QStringLiteral("N75"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { N75Click(form); }); });
    form->BindCommand(QStringLiteral("ToolButton17"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainToolBar, [form] { N75Click(form); }); });
    form->BindCommand(QStringLiteral("N189"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { N189Click(form); }); });
    // These two run the same handlers without setting an origin here.
    RegisterFunction(form, 1010, [form] { N75Click(form); });
    RegisterFunction(form, 1020, [form] { N189Click(form); });
}

}  // namespace

void QvRegister_output_browser(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("output: photo browser"), 860, AttachBrowser);
}
