// Auto contrast, auto levels and the enhancement catalogue from the main
// window, with their macro players and writers.
#include <QPointer>

#include "automation/MacroParams.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/autofix/Enhance.h"
#include "corrections/autofix/TENH.h"
#include "corrections/filters/PictureCommand.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

enum : int { opAutoContrast = 8, opAutoLevels = 9, opAutoEnhance = 27 };

TENH* EnhanceForm(TMainForm* f)
{
    static QPointer<TENH> own;
    return FormOfTheRun("TENH", own, f);
}

bool AutoContrastCommand(TMainForm* f, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_AUTOCONTRAST, QStringLiteral("Авто контраст"), UsageOrigin(f)},
                             TImaBest::AutoContrast, e);
}

bool AutoLevelsCommand(TMainForm* f, QString* e)
{
    return RunPictureCommand(f, {CAPTION_SM_AUTOLEVELS, QStringLiteral("Авто уровни"), UsageOrigin(f)},
                             TImaBest::AutoLevels, e);
}

// Applies the variant to the full picture and commits it. The photo itself
// (variant 0) changes nothing and adds no step.
bool ApplyVariant(TMainForm* f, int variant, QString* e)
{
    if (variant <= 0 || variant >= kEnhanceVariants)
        return true;
    return RunPictureCommand(f, {CAPTION_SM_AUTOENHANCE, QString(), QString(), true},
                             [variant](TBitmap32& b) { ApplyEnhancement(b, variant); }, e);
}

bool N111Click(TMainForm* f, QString* e)
{
    if (!f->HasPicture())
        return false;
    TENH* dialog = EnhanceForm(f);
    if (f->MacroIsReplaying())
        return ApplyVariant(f, dialog->SelImg, e);
    {
        TPictureHold hold(f, CAPTION_SM_AUTOENHANCE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Каталог улучшений"), UsageOrigin(f));
        dialog->FormActivate2(f->ImgView->Bitmap(), 1);
        if (ShowCorrectionModal(*dialog) != QDialog::Accepted)
            return false;
    }
    return ApplyVariant(f, dialog->SelImg, e);
}

}  // namespace

void AttachAutoFixes(TMainForm* f)
{
    RegisterFormFactory("TENH", [](QWidget* mainWindow) -> QWidget* { return new TENH(mainWindow); });
    f->BindCommand(QStringLiteral("N93"),
                   [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { AutoContrastCommand(f, nullptr); }); }); });
    f->BindCommand(QStringLiteral("N79"),
                   [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { AutoLevelsCommand(f, nullptr); }); }); });
    f->BindCommand(QStringLiteral("N111"), [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { N111Click(f, nullptr); }); }); });
    f->RegisterMacroPlayer(opAutoContrast, [f](const QStringList&, QString* e) { return AutoContrastCommand(f, e); });
    f->RegisterMacroPlayer(opAutoLevels, [f](const QStringList&, QString* e) { return AutoLevelsCommand(f, e); });
    f->RegisterMacroParamWriter(opAutoEnhance, [f] {
        return FormatMacroValue(EnhanceForm(f)->SelImg) + kMacroParamTerminator;
    });
    f->RegisterMacroPlayer(opAutoEnhance, [f](const QStringList& pieces, QString* e) {
        const TMacroParamReader r(opAutoEnhance, pieces);
        EnhanceForm(f)->SelImg = r.Int(1);
        return N111Click(f, e);
    });
}
