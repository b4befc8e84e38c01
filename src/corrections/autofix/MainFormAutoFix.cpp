// Auto contrast, auto levels and the enhancement catalogue from the main
// window, with the catalogue's macro writer.
#include <QPointer>

#include "automation/MacroOperationTable.h"
#include "corrections/autofix/Enhance.h"
#include "corrections/autofix/TENH.h"
#include "corrections/filters/ImageOperations.h"
#include "corrections/filters/PictureCommand.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

using Id = TMacroOperationId;

// The click command and the macro writer both get their dialog here with the same static pointer,
// so the writer can read the SelImg the dialog holds. QPointer becomes null by itself when the
// dialog is destroyed, so own never dangles.
TENH* EnhanceForm(TMainForm* f)
{
    static QPointer<TENH> own;
    return FormOfTheRun("TENH", own, f);
}

TOperationValues EnhanceValues(int variant)
{
    TOperationValues v;
    v.Set("SelImg", variant);
    return v;
}

bool N111Click(TMainForm* f, QString* e)
{
    if (!f->HasPicture())
        return false;
    // Declared outside the block below because SelImg is still read after the hold has ended.
    TENH* dialog = EnhanceForm(f);
    {
        // The braces end the hold's life before RunImageOperation starts; a failed hold stops the
        // command before the dialog is shown.
        TPictureHold hold(f, CAPTION_SM_AUTOENHANCE);
        if (!hold.ok)
            return false;
        SendUsage(QStringLiteral("Каталог улучшений"), UsageOrigin(f));
        // Each opening rebuilds the thumbnails and selects variant 1, whatever was chosen last
        // time.
        dialog->FormActivate2(f->ImgView->Bitmap(), 1);
        if (ShowCorrectionModal(*dialog) != QDialog::Accepted)
            return false;
    }
    // The dialog accepts only a variant, never the photo itself.
    if (dialog->SelImg <= 0 || dialog->SelImg >= kEnhanceVariants)
        return false;
    return RunImageOperation(f, Id::AutoEnhance, EnhanceValues(dialog->SelImg), QString(), true, e);
}

}  // namespace

void AttachAutoFixes(TMainForm* f)
{
    RegisterFormFactory("TENH", [](QWidget* mainWindow) -> QWidget* { return new TENH(mainWindow); });
    auto bind = [f](const char* item, std::function<void()> command) {
        f->BindCommand(QString::fromLatin1(item), [f, command] {
            RunGuarded(f, [f, command] { f->RunWithOrigin(TCommandOrigin::MainMenu, command); });
        });
    };
    bind("N93", [f] { RunImageOperation(f, Id::AutoContrast, TOperationValues(), QStringLiteral("Авто контраст")); });
    bind("N79", [f] { RunImageOperation(f, Id::AutoLevels, TOperationValues(), QStringLiteral("Авто уровни")); });
    bind("N111", [f] { N111Click(f, nullptr); });
    // The writer reads SelImg when it is called, not when it is registered; in a dialog where
    // nothing was accepted yet that is the initial 1.
    f->RegisterMacroParamWriter(int(Id::AutoEnhance),
                                [f] { return WriteOperationValues(Id::AutoEnhance, EnhanceValues(EnhanceForm(f)->SelImg)); });
}
