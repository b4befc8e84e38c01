// The resize command of the main window: the image-size dialog, resampling
// the picture and the layers, its macro recording and replay.
#include <QLabel>
#include <QScopeGuard>
#include <QComboBox>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/resize/RasmModel.h"
#include "corrections/resize/ResizeOps.h"
#include "corrections/resize/TRasm.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

namespace {

}  // namespace

// Resamples the picture to pw x ph with the filter of the dialog's list and
// moves every positioned layer by the same factors; the status bar shows the size.
void ResizeImage2(TMainForm* f, int pw, int ph, int filter)
{
    TBitmap32& picture = f->ImgView->Bitmap();
    if (!picture.Empty() && pw > 0 && ph > 0 && (pw != picture.Width() || ph != picture.Height())) {
        const double rx = double(picture.Width()) / pw, ry = double(picture.Height()) / ph;
        ResizePicture(picture, pw, ph, filter);
        TLayerCollection& layers = f->ImgView->Layers();
        for (int i = 0; i < layers.Count(); ++i) {
            auto* layer = dynamic_cast<TPositionedLayer*>(layers.Items(i));
            if (layer && !dynamic_cast<TRubberbandLayer*>(layer))
                layer->SetLocation(ScaleLayerLocation(layer->Location(), rx, ry));
        }
        // A frame follows its layer.
        for (int i = 0; i < layers.Count(); ++i)
            if (auto* band = dynamic_cast<TRubberbandLayer*>(layers.Items(i)); band && band->ChildLayer())
                band->SetLocation(band->ChildLayer()->Location());
        f->ImgView->Changed();
    }
    if (f->StatusPanels[1])
        f->StatusPanels[1]->setText(QStringLiteral("%1x%2").arg(picture.Width()).arg(picture.Height()));
}

void N89Click(TMainForm* f)
{
    // Without a picture there is no proportion to keep and nothing to resample.
    if (!f->HasPicture())
        return;
    if (f->GetBlockProcess() && f->BlockAnotherFunction(f->BlockText))
        return;
    f->SetBlockProcess(true);
    f->BlockText = CAPTION_SM_SIZE;
    auto release = qScopeGuard([f] {
        f->SetBlockProcess(false);
        f->ImgView->Changed();
    });
    try {
        TrackingAPI().SendEvent(QStringLiteral("Изменение размера"), f->CommandOrigin(), QString());
    } catch (...) {
    }
    TRasm* dialog = RasmForm(f);
    const TBitmap32& picture = f->ImgView->Bitmap();
    dialog->SetStartParametrs(picture.Width(), picture.Height(), f->dpiCurImg);
    dialog->FormShow();
    const bool ok = ShowRasmModal(*dialog) == QDialog::Accepted;
    dialog->FormClose(ok);
    // Fields that could never hold the picture's size, left as they came:
    // nothing was asked of the picture.
    if (!ok || dialog->KeepsPictureSize())
        return;
    ResizeImage2(f, dialog->Model().PxW(), dialog->Model().PxH(), dialog->ResampleIndex());
    f->SaveTemp(CAPTION_SM_SIZE, TMacroOperationId::Size);
}

void AttachResize(TMainForm* f)
{
    RegisterFormFactory("TRasm", [](QWidget* mainWindow) -> QWidget* { return new TRasm(mainWindow); });
    f->BindCommand(QStringLiteral("N89"), [f] { f->RunWithOrigin(TCommandOrigin::MainMenu, [f] { N89Click(f); }); });

    // The step stores the dialog's fields as OK left them; its player is the
    // resize step of the correction operations.
    f->RegisterMacroParamWriter(int(TMacroOperationId::Size), [f] {
        TRasm* d = RasmForm(f);
        const TRasmModel& m = d->Model();
        TOperationValues v;
        v.Set("SizePresets", m.PresetIndex());
        v.Set("Resample", d->ResampleIndex());
        v.Set("EdKind", m.Unit());
        v.Set("SmDP", m.Dpi());
        v.Set("SmH", m.SmH());
        v.Set("SmW", m.SmW());
        v.Set("PxH", m.PxH());
        v.Set("PxW", m.PxW());
        v.Set("SaveProp", m.SaveProp());
        return WriteOperationValues(TMacroOperationId::Size, v);
    });
}
