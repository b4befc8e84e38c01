// Text styles: the style catalogue form of the start-up (it fills the
// per-user style folder), the style gallery at the text tool's start and
// behind "Выбрать стиль", the style loader behind the text panel's
// ApplyPreset hook and the texture chooser behind "Выбрать текстуру".
#include <QPushButton>

#include "corrections/filters/PictureCommand.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/Globals.h"
#include "shell/mainform/Subsystems.h"
#include "text/panel/TextPanel.h"
#include "text/styles/StyleLoader.h"
#include "text/styles/TXSamples.h"

namespace {

void AttachTextStyles(TMainForm* form)
{
    // Made with the other application forms, right after the main window.
    RegisterFormFactory("TTXSamples", [](QWidget* w) -> QWidget* { return new TTXSamples(w); });

    TTextPanel* panel = TTextPanel::Of(form);
    if (!panel)
        return;
    TTextStyles* styles = TTextStyles::Of(panel);
    panel->ApplyPreset = [styles] { styles->ApplyPreset(); };
    panel->StyleGallery = [styles] { return TTextGalleryResult(styles->StartGallery()); };
    panel->Button20->setEnabled(true);
    panel->BitBtnTexture->setEnabled(true);
    QObject::connect(panel->Button20, &QPushButton::clicked, styles,
                     [form, styles] { RunGuarded(form, [styles] { styles->OpenStyleReleaseClick(); }); });
    QObject::connect(panel->BitBtnTexture, &QPushButton::clicked, styles,
                     [form, styles] { RunGuarded(form, [styles] { styles->BitBtnTextureClick(); }); });
}

}  // namespace

void QvRegister_text_styles(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("text: styles"), 812, AttachTextStyles);
}
