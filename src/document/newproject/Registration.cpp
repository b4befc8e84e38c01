// The new project: the File menu's "Новый проект" and its window TTemplates.
#include "document/newproject/MainFormNewProject.h"
#include "document/newproject/TTemplates.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachNewProject(TMainForm* form)
{
    // The name must match the one TemplatesForm passes to FormOfTheRun. No window is built here,
    // only when the factory is called.
    RegisterFormFactory("TTemplates", [](QWidget* w) -> QWidget* { return new TTemplates(w); });
    // Both lambdas hold the bare form pointer, so the command is usable only while the form lives.
    form->BindCommand(QStringLiteral("mnFileNew"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { mnFileNewClick(form); });
    });
}

}  // namespace

void QvRegister_document_newproject(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: new project"), 530, AttachNewProject);
}
