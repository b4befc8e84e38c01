// Text styles: the start-up fill of the per-user style folder, the style
// gallery at the text tool's start and behind "Выбрать стиль", the style
// loader behind the text panel's ApplyPreset hook and the texture chooser
// behind "Выбрать текстуру".
#include <QPushButton>

#include "corrections/filters/PictureCommand.h"
#include "shell/Globals.h"
#include "shell/mainform/Subsystems.h"
#include "text/panel/TextPanel.h"
#include "text/styles/StyleLoader.h"
#include "text/styles/TextStyle.h"

namespace {

void AttachTextStyles(TMainForm* form)
{
    // The style catalogue's start-up work: the user's folder gets the
    // program's styles it lacks; nothing of the user's is overwritten.
    FillUserTextStyles(ProgramDir + QStringLiteral("TextStyles"), UserTextStylesDir());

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
    r.Attach(QStringLiteral("text: styles"), 812, AttachTextStyles);
}
