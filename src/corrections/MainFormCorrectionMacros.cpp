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
#include "corrections/TEditPanel.h"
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

void TEditPanel::Horizontabling2()
{
    TOperationValues values;
    values.Set("Ugl", State.ugl);
    QString error;
    if (!FindCorrectionOperation(Id::RotateHoriz)->apply(m_form->ImgView->Bitmap(), values, false, &error))
        throw std::invalid_argument(error.toStdString());
    m_form->ImgView->Changed();
    m_form->SaveTemp(CAPTION_SM_ROTATEHORIZ, Id::RotateHoriz);
}

void TEditPanel::N220Click()
{
    if (m_form->GetBlockProcess() && m_form->BlockAnotherFunction(m_form->BlockText))
        return;
    if (!m_form->HasPicture())
        return;
    m_form->SetBlockProcess(true);
    m_form->BlockText = CAPTION_SM_ROTATEHORIZ;
    auto release = qScopeGuard([this] { m_form->SetBlockProcess(false); });
    if (RunHorizonDialog(m_form))
        Horizontabling2();
}

void AttachCorrectionMacros(TEditPanel* e)
{
    TMainForm* f = e->Form();
    // The edit panel's pages store the values of the preview OK committed.
    for (int page = 0; page <= 3; ++page) {
        const Id id = EditPageOperation(page);
        f->RegisterMacroParamWriter(int(id), [e, id, page] {
            return WriteOperationValues(id, EditPageValues(e->State, page));
        });
    }
    f->RegisterMacroParamWriter(int(Id::RotateFix), [e] {
        TOperationValues v;
        v.Set("FixAngle", e->FixAngle);
        return WriteOperationValues(Id::RotateFix, v);
    });
    f->RegisterMacroParamWriter(int(Id::Flip), [e] {
        TOperationValues v;
        v.Set("VerticalFlipping", e->VerticalFlipping);
        return WriteOperationValues(Id::Flip, v);
    });
    // The angle text as the dialog measured it, with its full precision.
    f->RegisterMacroParamWriter(int(Id::RotateHoriz), [e] {
        TOperationValues v;
        v.Set("Ugl", e->State.ugl);
        return WriteOperationValues(Id::RotateHoriz, v);
    });

    for (const TCorrectionOperation& op : CorrectionOperations()) {
        if (op.replay != TOperationReplay::HoldAndCommit)
            continue;
        const Id id = op.id;
        f->RegisterMacroPlayer(int(id), [f, id](const QStringList& pieces, QString* error) {
            return PlayCorrection(f, id, pieces, error);
        });
    }
}
