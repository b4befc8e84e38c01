// The macro panel: the tab "Сценарии" of the side column, the recording bar,
// the name and information windows and the macro editor.
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include "automation/MacroRecorder.h"
#include "automation/panel/TMacrosPanel.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachMacroPanel(TMainForm* form)
{
    auto* layout = qobject_cast<QVBoxLayout*>(form->MacrosTS->layout());
    if (!layout) {
        layout = new QVBoxLayout(form->MacrosTS);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* panel = new TMacrosPanel(form, form->MacrosTS);
    layout->addWidget(panel);
    // The store exists: the macro subsystem attached before this part.
    panel->FillMacrosCategoryes();
    QObject::connect(form->NavigationMacrosPC, &QTabWidget::currentChanged, panel, [panel] {
        try {
            panel->NavigationMacrosPCChange();
        } catch (...) {
            ReportCurrentException();
        }
    });
    // A recording still running when the window goes away leaves the
    // recorder pointing at nothing.
    form->AddHook(TMainFormStage::Destroy, [form, panel = QPointer<TMacrosPanel>(panel)] {
        if (panel && form->MacroRecorder && form->MacroRecorder->Macros() == panel->TempMacros.get())
            form->MacroRecorder->Stop(-1);
    });
}

}  // namespace

void QvRegister_automation_panel(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("automation: macro panel"), 610, AttachMacroPanel);
}
