// The lighting correction from the main window: the dialog's command, the
// two one-click defect fixes, and their macro writers.
#include <QPointer>

#include "automation/MacroOperationTable.h"
#include "corrections/filters/ImageOperations.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/lighting/TSveMod.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

using Id = TMacroOperationId;

// The last defect fix: true for "too light"; its macro step stores it.
bool SveModLighting = true;

TSveMod* SveModForm(TMainForm* f)
{
    static QPointer<TSveMod> own;
    return FormOfTheRun("TSveMod", own, f);
}

TOperationValues LightingValues(const TParams& t, bool contrast)
{
    TOperationValues v;
    v.Set("Highlights", t.Highlights);
    v.Set("Shadows", t.Shadows);
    v.Set("Slevels", t.Slevels);
    v.Set("Hsaturation", t.Hsaturation);
    v.Set("Ssaturation", t.Ssaturation);
    v.Set("Compression", t.Compression);
    v.Set("Radius", t.Radius);
    v.Set("AdContrast", contrast);
    return v;
}

TOperationValues DefectValues(bool lighting)
{
    TOperationValues v;
    v.Set("SveModLighting", lighting);
    return v;
}

// Shows the dialog on a fresh preview copy; on OK corrects the whole
// picture with its settings and commits it.
bool N215Click(TMainForm* f, QString* error)
{
    if (!f->HasPicture())
        return false;
    TSveMod* dialog = SveModForm(f);
    {
        TPictureHold hold(f, CAPTION_SM_SHADHISVE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Коррекция освещения"), UsageOrigin(f));
        dialog->InFormAcrivate(f->ImgView->Bitmap());
        if (ShowCorrectionModal(*dialog) != QDialog::Accepted)
            return false;
    }
    return RunImageOperation(f, Id::ShadHiSve, LightingValues(dialog->token, dialog->AdContrastChecked()), QString(),
                             true, error);
}

void SveModingDefect2(TMainForm* f, bool lighting)
{
    SveModLighting = lighting;
    RunImageOperation(f, Id::ShadHi, DefectValues(lighting),
                      lighting ? QStringLiteral("Устранение дефектов: Слишком светлое")
                               : QStringLiteral("Устранение дефектов: Слишком тёмное"),
                      true, nullptr);
}

}  // namespace

void AttachLighting(TMainForm* f)
{
    RegisterFormFactory("TSveMod", [](QWidget* mainWindow) -> QWidget* { return new TSveMod(mainWindow); });
    auto bind = [f](const char* item, std::function<void()> command) {
        f->BindCommand(QString::fromLatin1(item), [f, command] {
            RunGuarded(f, [f, command] { f->RunWithOrigin(TCommandOrigin::MainMenu, command); });
        });
    };
    bind("N215", [f] { N215Click(f, nullptr); });
    bind("N159", [f] { SveModingDefect2(f, true); });
    bind("N160", [f] { SveModingDefect2(f, false); });

    f->RegisterMacroParamWriter(int(Id::ShadHiSve), [f] {
        const TSveMod* d = SveModForm(f);
        return WriteOperationValues(Id::ShadHiSve, LightingValues(d->token, d->AdContrastChecked()));
    });
    f->RegisterMacroParamWriter(int(Id::ShadHi),
                                [] { return WriteOperationValues(Id::ShadHi, DefectValues(SveModLighting)); });
    // The players of this folder, the automatic fixes and the filters.
    RegisterImageOperationPlayers(f);
}
