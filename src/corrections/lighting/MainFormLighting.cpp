// The lighting correction from the main window: the dialog's command, the
// two one-click defect fixes, and their macro players and writers.
#include <QPointer>

#include "automation/MacroParams.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "corrections/lighting/TSveMod.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

enum : int { opLighting = 24, opLightingDefect = 25 };

// The last defect fix: true for "too light"; its macro step stores it.
bool SveModLighting = true;

TSveMod* SveModForm(TMainForm* f)
{
    static QPointer<TSveMod> own;
    return FormOfTheRun("TSveMod", own, f);
}

QString Params(std::initializer_list<TMacroValue> values)
{
    QString text;
    for (const TMacroValue& v : values)
        text += FormatMacroValue(v) + kMacroParamTerminator;
    return text;
}

// Corrects the whole picture with the given settings and commits it. The
// picture in the view is only read until the corrected copy replaces it.
bool SveModing2(TMainForm* f, const TParams& token, bool contrast, QString* error)
{
    return RunPictureCommand(f, {CAPTION_SM_SHADHISVE, QString(), QString(), true},
                             [f, token, contrast](TBitmap32& work) {
                                 AdjustShadowsHighlights(f->ImgView->Bitmap(), work, token);
                                 if (contrast)
                                     TImaBest::AutoContrast(work);
                             },
                             error);
}

bool N215Click(TMainForm* f, QString* error)
{
    if (!f->HasPicture())
        return false;
    TSveMod* dialog = SveModForm(f);
    if (f->MacroIsReplaying())
        return SveModing2(f, dialog->token, dialog->AdContrastChecked(), error);
    {
        TPictureHold hold(f, CAPTION_SM_SHADHISVE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Коррекция освещения"), UsageOrigin(f, true, true));
        dialog->InFormAcrivate(f->ImgView->Bitmap());
        if (ShowCorrectionModal(*dialog) != QDialog::Accepted)
            return false;
    }
    return SveModing2(f, dialog->token, dialog->AdContrastChecked(), error);
}

bool SveModingDefect2(TMainForm* f, bool lighting, QString* error)
{
    SveModLighting = lighting;
    const TParams p = lighting ? FixedLightingParams(150, 0) : FixedLightingParams(0, 150);
    return RunPictureCommand(f, {CAPTION_SM_SHADHI, QString(), QString(), true},
                             [f, p](TBitmap32& work) { AdjustShadowsHighlights(f->ImgView->Bitmap(), work, p); },
                             error);
}

void DefectCommand(TMainForm* f, bool lighting)
{
    SendUsage(lighting ? QStringLiteral("Устранение дефектов: Слишком светлое")
                       : QStringLiteral("Устранение дефектов: Слишком тёмное"),
              UsageOrigin(f));
    SveModingDefect2(f, lighting, nullptr);
}

}  // namespace

void AttachLighting(TMainForm* f)
{
    RegisterFormFactory("TSveMod", [](QWidget* mainWindow) -> QWidget* { return new TSveMod(mainWindow); });
    f->BindCommand(QStringLiteral("N215"),
                   [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { N215Click(f, nullptr); }); }); });
    f->BindCommand(QStringLiteral("N159"),
                   [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { DefectCommand(f, true); }); }); });
    f->BindCommand(QStringLiteral("N160"),
                   [f] { RunGuarded(f, [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { DefectCommand(f, false); }); }); });

    f->RegisterMacroParamWriter(opLighting, [f] {
        const TSveMod* d = SveModForm(f);
        const TParams& t = d->token;
        return Params({t.Highlights, t.Shadows, t.Slevels, t.Hsaturation, t.Ssaturation, t.Compression, t.Radius,
                       d->AdContrastChecked()});
    });
    f->RegisterMacroPlayer(opLighting, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opLighting, pieces);
        TSveMod* d = SveModForm(f);
        d->token = TParams{r.Int(1), r.Int(2), r.Int(3), r.Int(4), r.Int(5), r.Int(6), r.Int(7)};
        d->SetAdContrast(r.Bool(8));
        return N215Click(f, error);
    });
    f->RegisterMacroParamWriter(opLightingDefect, [] { return Params({SveModLighting}); });
    f->RegisterMacroPlayer(opLightingDefect, [f](const QStringList& pieces, QString* error) {
        const TMacroParamReader r(opLightingDefect, pieces);
        return SveModingDefect2(f, r.Bool(1, true), error);
    });
}
