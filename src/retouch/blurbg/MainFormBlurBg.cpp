// The blur background and tilt-shift commands. Both hold the photo while
// their dialog is open and leave it untouched on Cancel; Apply commits one
// step. The tilt-shift step is recorded with its slider positions and the
// contrast boost, and replays without the dialog.
#include "retouch/blurbg/MainFormBlurBg.h"

#include <memory>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "retouch/blurbg/BlurBgOps.h"
#include "retouch/blurbg/TFormBlurBg.h"
#include "retouch/blurbg/TFormBlurBg0.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/PictureHold.h"
#include "shell/util/ScreenFit.h"

namespace {

// The last committed tilt-shift settings, for the macro recorder.
TTiltShiftParams& CommittedTiltShift()
{
    // Lives for the whole program and starts with the struct's defaults. TShiftMIClick fills it
    // before a commit, and the macro parameter writer bound in AttachBlurBg reads it.
    static TTiltShiftParams p;
    return p;
}

TOperationValues TiltShiftValues(const TTiltShiftParams& p)
{
    // The names must match those read in TiltShiftParamsOf, or a recorded macro would not replay
    // with the same positions.
    TOperationValues v;
    v.Set("BGBlurBar", p.BGBlur);
    v.Set("BorderBlurBar", p.Feather);
    v.Set("XBar", p.X);
    v.Set("YBar", p.Y);
    v.Set("FocusBar", p.Focus);
    v.Set("AngleBar", p.Angle);
    v.Set("SatContrCB", p.SatContr);
    return v;
}

QString CallPlace(TMainForm* form)
{
    return form->CommandOrigin().isEmpty() ? QStringLiteral("Неопределённое место вызова") : form->CommandOrigin();
}

void Track(const QString& caption, const QString& place, bool ok, const QString& saved = {})
{
    // A failed tracking call is swallowed, so it cannot break the command that reports it.
    try {
        if (saved.isEmpty())
            TrackingAPI().SendEvent(caption, place, ok ? QStringLiteral("OK") : QStringLiteral("Cancel"));
        else
            TrackingAPI().SendEvent(caption, place, ok ? QStringLiteral("OK") : QStringLiteral("Cancel"), saved);
    } catch (...) {
    }
}

} // namespace

std::function<int(TFormBlurBg&)>& BlurBgDialogShowHook()
{
    // Empty unless a test assigns it; while it is empty the command shows the real dialog.
    static std::function<int(TFormBlurBg&)> hook;
    return hook;
}

std::function<int(TFormBlurBg0&)>& TiltShiftDialogShowHook()
{
    static std::function<int(TFormBlurBg0&)> hook;
    return hook;
}

void BlurBackgroundMIClick(TMainForm* form)
{
    const QString caption = QStringLiteral("Размытие фона");
    RunHoldingPicture(form, caption, [&] {
        const QString place = CallPlace(form);
        auto dlg = std::make_unique<TFormBlurBg>(form);
        dlg->PhotoPath = form->CurrentFileName;
        TBitmap32 out;
        // The dialog delivers its picture through this pointer, so out has to stay alive while the
        // dialog is shown.
        dlg->Result = &out;
        dlg->Prepare(form->ImgView->Bitmap(), PreviewScreenSize());
        const auto& hook = BlurBgDialogShowHook();
        const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
        // An accepted dialog that left out empty counts as Cancel, so an empty picture is never
        // committed.
        const bool ok = answer == QDialog::Accepted && !out.Empty();
        if (ok) {
            CommitWindowResult(form, std::move(out), caption, TMacroOperationId::None);
        }
        // Sent after Cancel as well, since a file may have been saved from the dialog without
        // applying.
        Track(caption, place, ok, dlg->SavedWas ? QStringLiteral("Сохранён") : QStringLiteral("НеСохранён"));
    });
}

void TShiftMIClick(TMainForm* form)
{
    const QString caption = QStringLiteral("Эффект миниатюры");
    RunHoldingPicture(form, caption, [&] {
        const QString place = CallPlace(form);
        try {
            // Reports that the command was opened; unlike the blur background command, no outcome
            // is sent afterwards.
            TrackingAPI().SendEvent(caption, place);
        } catch (...) {
        }
        auto dlg = std::make_unique<TFormBlurBg0>(form);
        dlg->PhotoPath = form->CurrentFileName;
        TBitmap32 out;
        dlg->Result = &out;
        dlg->Prepare(form->ImgView->Bitmap(), PreviewScreenSize());
        // The band comes from the sliders and needs no outline, so a first run can be made before
        // the dialog shows.
        dlg->SetBackground();
        const auto& hook = TiltShiftDialogShowHook();
        const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
        if (answer == QDialog::Accepted && !out.Empty()) {
            // Stored before the commit, so a parameter writer that runs during it already finds
            // this step's positions.
            CommittedTiltShift() = dlg->CurrentParams();
            CommitWindowResult(form, std::move(out), caption, TMacroOperationId::TiltShift);
        }
    });
}

TTiltShiftParams TiltShiftParamsOf(const TOperationValues& v)
{
    TTiltShiftParams p;
    p.BGBlur = v.Int("BGBlurBar");
    p.Feather = v.Int("BorderBlurBar");
    p.X = v.Int("XBar");
    p.Y = v.Int("YBar");
    p.Focus = v.Int("FocusBar");
    p.Angle = v.Int("AngleBar");
    p.SatContr = v.Bool("SatContrCB");
    return p;
}

bool ApplyTiltShiftOperation(TBitmap32& picture, const TOperationValues& values, bool, QString* error)
{
    if (picture.Empty()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    // The result is built aside and replaces the picture only once it is rendered and flattened.
    TBitmap32 out;
    // A replay works on the photo at full size, never on a reduced copy.
    RenderTiltShift(picture, TiltShiftParamsOf(values), 1.0, true, out);
    FlattenOnto(out, clWhite32);
    picture = std::move(out);
    return true;
}

void AttachBlurBg(TMainForm* form)
{
    form->BindCommand(QStringLiteral("BlurBackgroundMI"), [form] {
        // The origin is set around the call because CallPlace reads it from the form for the
        // tracking event.
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { BlurBackgroundMIClick(form); });
    });
    form->BindCommand(QStringLiteral("TShiftMI"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { TShiftMIClick(form); });
    });
    // The positions are read when the writer is called, not when it is bound, so it gives the last
    // committed step.
    form->RegisterMacroParamWriter(int(TMacroOperationId::TiltShift), [] {
        return WriteOperationValues(TMacroOperationId::TiltShift, TiltShiftValues(CommittedTiltShift()));
    });
}
