// Backgrounds: the background catalogue window, created once with the
// application forms. The clip-art chooser is made on demand by its callers.
#include "compositions/backgrounds/TAlbum.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"

namespace {

void AttachBackgrounds(TMainForm*)
{
    RegisterFormFactory("TAlbum", [](QWidget* mainWindow) -> QWidget* { return new TAlbum(mainWindow); });
}

}  // namespace

void QvRegister_compositions_backgrounds(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("compositions: backgrounds"), 900, AttachBackgrounds);
}
