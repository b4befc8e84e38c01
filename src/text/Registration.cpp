// The text subsystem's parts of the main window: so far the hidden gradient
// holder form that the calendar backgrounds are painted with.
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "text/render/TFormGD.h"

namespace {

void AttachGradientHolder(TMainForm*)
{
    RegisterFormFactory("TFormGD", [](QWidget* mainWindow) -> QWidget* { return new TFormGD(mainWindow); });
}

}  // namespace

void QvRegister_text(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("text: gradient holder"), 800, AttachGradientHolder);
}
