// The colour module "Магия цвета (цветокоррекция)" under the Image menu.
#include "effects/colourmodule/ColourModule.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

// The lambda keeps the bare form pointer, so the form must still exist whenever the command runs.
void AttachColourModule(TMainForm* form)
{
    form->BindCommand(QStringLiteral("ColorMagicMI"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { ColorMagicMIClick(form); });
    });
}

}  // namespace

// The string ColorMagicMI ties the menu item to the handler bound in AttachColourModule, so it
// must change in both places.
void QvRegister_effects_colourmodule(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("ColorMagicMI"), QStringLiteral("N4"), QStringLiteral("Магия цвета (цветокоррекция)"),
                   QStringLiteral("N86"), QString()});
    r.Attach(QStringLiteral("effects: colour module"), 797, AttachColourModule);
}
