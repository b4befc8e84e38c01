// Macro recording and replay of the edit panel, the fixed turns, the mirrors
// and straightening. Each step is written and read by the parameter names of
// the operation table; a replayed step runs the operation's own function on
// the picture, with no panel shown and no preview made, so it gives the
// pixels the panel's OK gives for the same values.
#include <QLocale>
#include <QScopeGuard>
#include <QToolButton>

#include <stdexcept>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/EditPanelState.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

using Id = TMacroOperationId;

// Plays one stored correction: holds the picture, applies the function,
// commits (the replay makes its one history point at its end). A refused
// value fails the step and the replay restores the picture.
bool PlayCorrection(TMainForm* f, Id id, const QStringList& pieces, QString* error)
{
    const TCorrectionOperation* op = FindCorrectionOperation(id);
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText)) {
        if (error)
            *error = QStringLiteral("Изображение занято: %1").arg(f->BlockText);
        return false;
    }
    if (!f->HasPicture())
        return true;
    const QString caption = MacroOperationCaption(int(id));
    f->SetBlockProcess(true);
    f->BlockText = caption;
    auto release = qScopeGuard([f] { f->SetBlockProcess(false); });
    TBitmap32& picture = f->ImgView->Bitmap();
    if (!op->apply(picture, ReadOperationValues(id, pieces), f->GetImageInterpolateCheck(), error))
        return false;
    f->ImgView->Changed();
    f->SaveTemp(caption, id);
    if ((id == Id::RotateFix || id == Id::Rotate || id == Id::RotateHoriz) && f->FitButton &&
        f->FitButton->isChecked())
        f->ScaleFitImg();
    return true;
}

}  // namespace

bool RunHorizonDialog(TMainForm* f);

void TMainForm::Horizontabling2()
{
    TOperationValues values;
    values.Set("Ugl", EditPanelState->ugl);
    QString error;
    if (!FindCorrectionOperation(Id::RotateHoriz)->apply(ImgView->Bitmap(), values, false, &error))
        throw std::invalid_argument(error.toStdString());
    ImgView->Changed();
    SaveTemp(CAPTION_SM_ROTATEHORIZ, Id::RotateHoriz);
}

void TMainForm::N220Click()
{
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return;
    if (!HasPicture())
        return;
    SetBlockProcess(true);
    BlockText = CAPTION_SM_ROTATEHORIZ;
    auto release = qScopeGuard([this] { SetBlockProcess(false); });
    if (RunHorizonDialog(this))
        Horizontabling2();
}

void AttachCorrectionMacros(TMainForm* f)
{
    // The edit panel's pages store the values of the preview OK committed.
    for (int page = 0; page <= 3; ++page) {
        const Id id = EditPageOperation(page);
        f->RegisterMacroParamWriter(int(id), [f, id, page] {
            return WriteOperationValues(id, EditPageValues(*f->EditPanelState, page));
        });
    }
    f->RegisterMacroParamWriter(int(Id::RotateFix), [f] {
        TOperationValues v;
        v.Set("FixAngle", f->FixAngle);
        return WriteOperationValues(Id::RotateFix, v);
    });
    f->RegisterMacroParamWriter(int(Id::Flip), [f] {
        TOperationValues v;
        v.Set("VerticalFlipping", f->VerticalFlipping);
        return WriteOperationValues(Id::Flip, v);
    });
    // The angle text as the dialog measured it, with its full precision.
    f->RegisterMacroParamWriter(int(Id::RotateHoriz), [f] {
        TOperationValues v;
        v.Set("Ugl", f->EditPanelState->ugl);
        return WriteOperationValues(Id::RotateHoriz, v);
    });

    for (const TCorrectionOperation& op : CorrectionOperations()) {
        const Id id = op.id;
        f->RegisterMacroPlayer(int(id), [f, id](const QStringList& pieces, QString* error) {
            return PlayCorrection(f, id, pieces, error);
        });
    }
}
