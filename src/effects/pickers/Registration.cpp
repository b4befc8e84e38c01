// The effect pickers (category picker, texture catalogue, ready-picture
// chooser) and the two value-holder forms of the calendar templates: their
// application forms.
#include "effects/pickers/TBrowseEffect.h"
#include "effects/pickers/THolderForms.h"
#include "effects/pickers/TSelectMix.h"
#include "effects/pickers/TTexturesCat.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"

namespace {

void AttachEffectPickers(TMainForm*)
{
    RegisterFormFactory("TBrowseEffect", [](QWidget* w) -> QWidget* { return new TBrowseEffect(w); });
    RegisterFormFactory("TTexturesCat", [](QWidget* w) -> QWidget* { return new TTexturesCat(w); });
    RegisterFormFactory("TSelectMix", [](QWidget* w) -> QWidget* { return new TSelectMix(w); });
    RegisterFormFactory("TFrama", [](QWidget* w) -> QWidget* { return new TFrama(w); });
    RegisterFormFactory("TMaska", [](QWidget* w) -> QWidget* { return new TMaska(w); });
}

}  // namespace

void QvRegister_effects_pickers(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("effects: pickers"), 796, AttachEffectPickers);
}
