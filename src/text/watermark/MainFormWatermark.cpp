// The watermark command: the window on the held photo, the commit of the
// applied page under its caption, the usage event and the hand-over to the
// text tool; and the tiled text step of macros.
#include "text/watermark/MainFormWatermark.h"

#include <QScopeGuard>

#include <memory>

#include "automation/MacroOperationTable.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "text/panel/TextPanel.h"
#include "text/watermark/TFormWatermark.h"

namespace {

// The window whose page is being committed: the recorder reads its
// controls inside the commit call.
TFormWatermark*& CommittingWindow()
{
    // Null except while WaterMarkShow commits. The three AddSeveralParametr functions return an
    // empty string on null, so a call outside a commit gives no parameters instead of touching a
    // window that is gone.
    static TFormWatermark* window = nullptr;
    return window;
}

}  // namespace

std::function<int(TFormWatermark&)>& WatermarkDialogShowHook()
{
    // An empty hook tests as false, and WaterMarkShow then runs the real dialog. A hook that is
    // set stays in force for later calls until it is cleared.
    static std::function<int(TFormWatermark&)> hook;
    return hook;
}

// Runs the window inside RunHoldingPicture. An accepted page is turned into a caption and an
// operation, committed, and reported in the usage event. The single text has no picture to commit:
// it just sets handOver, and the text panel takes over after the window has been destroyed.
void WaterMarkShow(TMainForm* form)
{
    if (!form || !form->HasPicture())
        return;
    const QString eventName = QStringLiteral("Водяной знак");
    // Lives outside the lambda because it is set while the picture is held and read after
    // RunHoldingPicture has returned.
    bool handOver = false;
    RunHoldingPicture(form, eventName, [&] {
        const QString place =
            form->CommandOrigin().isEmpty() ? QStringLiteral("Неопределённое место вызова") : form->CommandOrigin();
        QString result = QStringLiteral("Неизвестный результат");
        QString kind;
        auto dlg = std::make_unique<TFormWatermark>(form, form);
        dlg->UpdateBackBtns();
        const auto& hook = WatermarkDialogShowHook();
        const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
        if (answer == QDialog::Accepted) {
            result = QStringLiteral("OK");
            // The caption doubles as the sign that there is something to commit. It stays empty
            // for wtmOneText and wtmNone, so both pass by the commit below.
            QString caption;
            TMacroOperationId op = TMacroOperationId::None;
            switch (dlg->WaterMarkType) {
            case wtmOneText:
                kind = QStringLiteral("Текст на фото");
                handOver = true;
                break;
            case wtmOneImage:
                caption = QStringLiteral("Водяной знак: картинка на фото");
                kind = QStringLiteral("Картинка на фото");
                op = TMacroOperationId::WTMImgOnce;
                break;
            case wtmSquareText:
                caption = QStringLiteral("Водяной знак: текст по всей площади");
                kind = QStringLiteral("Текст по всей площади");
                op = TMacroOperationId::WTMTxtSq;
                break;
            case wtmSquareImage:
                caption = QStringLiteral("Водяной знак: картинка по всей площади");
                kind = QStringLiteral("Картинка по всей площади");
                op = TMacroOperationId::WTMImgSq;
                break;
            case wtmNone: break;
            }
            if (!caption.isEmpty() && !dlg->ResultBitmap().Empty()) {
                // ResultBitmap gives a const reference into the window's view, so a copy is made
                // and moved into the commit. The window keeps its own picture.
                TBitmap32 out = dlg->ResultBitmap();
                CommittingWindow() = dlg.get();
                // The guard clears the pointer even when the commit throws. It also runs before
                // dlg is destroyed, so the pointer does not outlive the window.
                auto clear = qScopeGuard([] { CommittingWindow() = nullptr; });
                CommitWindowResult(form, std::move(out), caption, op);
            }
        } else {
            result = QStringLiteral("Cancel");
        }
        // The event goes out for OK and Cancel alike. A failure to send it is swallowed, so it
        // can't disturb a picture that has already been committed.
        try {
            TrackingAPI().SendEvent(eventName, place, result, kind);
        } catch (...) {
        }
    });
    // The text tool starts once the window is gone and the photo released.
    if (handOver)
        if (TTextPanel* panel = TTextPanel::Of(form))
            panel->AddTextClick();
}

QString AddSeveralParametrForWTM_TxtSq(TMainForm* form)
{
    TFormWatermark* w = CommittingWindow();
    if (!w || !form)
        return QString();
    return WriteWtmTxtSqStep(w->TextSqStep(form->ImgView->Bitmap().Width()));
}

// Returns false just when there is no picture. A blank step and a text that draws nothing count as
// done and leave the photo and its history alone, so the macro can go on.
bool PlayWTMTxtSq(TMainForm* form, const QStringList& pieces, QString* error)
{
    if (!form || !form->HasPicture()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    const TWtmTxtSqReplay step = ReadWtmTxtSqStep(pieces, form->ImgView->Bitmap().Width());
    if (step.Blank)
        return true;
    // A window of its own, never shown, gone at the end of the step.
    auto win = std::make_unique<TFormWatermark>(form, nullptr);
    // The flags and values must be in place before BtnTextSquareClick. Replaying makes it leave
    // out the saved settings and the reduced preview, and keeps it from working out finTxtSize
    // anew, so the size recorded in the step is the one drawn.
    win->Replaying = true;
    win->SetTextSqControls(step.Params);
    win->finTxtSize = step.FinTxtSize;
    win->FinalStep = true;
    win->BtnTextSquareClick();
    win->mnFlattenClick();
    if (!win->TextDrawn || win->ResultBitmap().Empty())
        return true;  // a font that draws nothing leaves the photo as it was
    TBitmap32 out = win->ResultBitmap();
    // The photo is replaced and the view told before SaveTemp runs, so the new picture is in place
    // when the step is recorded.
    form->ImgView->Bitmap() = std::move(out);
    form->ImgView->Changed();
    form->SaveTemp(QString(), TMacroOperationId::WTMTxtSq);
    return true;
}

QString AddSeveralParametrForWTM_ImgtSq(TMainForm*)
{
    TFormWatermark* w = CommittingWindow();
    if (!w)
        return QString();
    return WriteWtmImgSqStep(w->ImgSqParams());
}

QString AddSeveralParametrForWTM_ImgOnce(TMainForm* form)
{
    TFormWatermark* w = CommittingWindow();
    if (!w || !form)
        return QString();
    // The photo's size is written along with the picture records. PlayWTMImgOnce hands the size of
    // its own photo to the reader, so the two sizes meet there.
    const TBitmap32& b = form->ImgView->Bitmap();
    return WriteWtmImgOnceStep(b.Width(), b.Height(), w->MassClipArt);
}

// Like PlayWTMTxtSq, this fails only without a photo. An unreadable step and tiles that were not
// built both return true with the photo unchanged.
bool PlayWTMImgSq(TMainForm* form, const QStringList& pieces, QString* error)
{
    if (!form || !form->HasPicture()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    TTiledImageParams p;
    if (!ReadWtmImgSqStep(pieces, p))
        return true;  // the picture is gone: nothing to do
    auto win = std::make_unique<TFormWatermark>(form, nullptr);
    win->Replaying = true;
    // The file name and the controls go in before the click that builds the tiles, the same order
    // NextButtonClick keeps when it applies the page.
    win->ODFileName = p.FileName;
    win->SetImgSqControls(p);
    win->BtnImgSquareClick();
    if (!win->ImgSqBuilt || win->ResultBitmap().Empty())
        return true;
    win->mnFlattenClick();
    TBitmap32 out = win->ResultBitmap();
    form->ImgView->Bitmap() = std::move(out);
    form->ImgView->Changed();
    form->SaveTemp(QString(), TMacroOperationId::WTMImgSq);
    return true;
}

bool PlayWTMImgOnce(TMainForm* form, const QStringList& pieces, QString* error)
{
    if (!form || !form->HasPicture()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    // A reference to the live photo, used for its size before the bitmap is replaced further down.
    const TBitmap32& photo = form->ImgView->Bitmap();
    TWtmImgOnceReplay step;
    // Unlike the tiled picture step, a record that can't be read stops here with the reader's own
    // reason. A step that holds nothing to place is a success.
    if (!ReadWtmImgOnceStep(pieces, photo.Width(), photo.Height(), step, error))
        return false;
    if (step.Nothing)
        return true;
    auto win = std::make_unique<TFormWatermark>(form, nullptr);
    win->Replaying = true;
    win->BtnImgOneClick();
    if (!win->ReplayClipArts(step.Records))
        return true;  // none of the pictures is left: nothing to do
    TBitmap32 out = win->ResultBitmap();
    form->ImgView->Bitmap() = std::move(out);
    form->ImgView->Changed();
    form->SaveTemp(QString(), TMacroOperationId::WTMImgOnce);
    return true;
}

// Registers a player and a parameter writer for each of the three picture-changing operations, and
// the menu command. The form must not be null; the lambdas keep the bare pointer and are handed to
// that same form.
void AttachWatermark(TMainForm* form)
{
    form->RegisterMacroPlayer(int(TMacroOperationId::WTMImgSq), [form](const QStringList& pieces, QString* error) {
        return PlayWTMImgSq(form, pieces, error);
    });
    form->RegisterMacroParamWriter(int(TMacroOperationId::WTMImgSq),
                                   [form] { return AddSeveralParametrForWTM_ImgtSq(form); });
    form->RegisterMacroPlayer(int(TMacroOperationId::WTMImgOnce), [form](const QStringList& pieces, QString* error) {
        return PlayWTMImgOnce(form, pieces, error);
    });
    form->RegisterMacroParamWriter(int(TMacroOperationId::WTMImgOnce),
                                   [form] { return AddSeveralParametrForWTM_ImgOnce(form); });
    form->BindCommand(QStringLiteral("WaterMakeMI"), [form] {
        // The origin names the place the command was called from. WaterMarkShow sends it with the
        // usage event and falls back to a text for an unknown place when it is empty.
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { WaterMarkShow(form); });
    });
    form->RegisterMacroPlayer(int(TMacroOperationId::WTMTxtSq), [form](const QStringList& pieces, QString* error) {
        return PlayWTMTxtSq(form, pieces, error);
    });
    form->RegisterMacroParamWriter(int(TMacroOperationId::WTMTxtSq),
                                   [form] { return AddSeveralParametrForWTM_TxtSq(form); });
}
