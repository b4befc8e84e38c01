// The resize command of the main window: the image-size dialog, resampling
// the picture and the layers, its macro recording and replay.
#include <QLabel>
#include <QScopeGuard>
#include <QComboBox>

#include "automation/MacroParams.h"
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

constexpr int opSize = 18;

QString Origin(const TMainForm* f)
{
    return f->MainMenuClicked ? QStringLiteral("Главное меню") : QStringLiteral("Неопределённое место вызова");
}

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
        TrackingAPI().SendEvent(QStringLiteral("Изменение размера"), Origin(f), QString());
    } catch (...) {
    }
    TRasm* dialog = RasmForm(f);
    if (dialog->MacrosPlays || f->MacroIsReplaying()) {
        ResizeImage2(f, dialog->Model().PxW(), dialog->Model().PxH(), dialog->ResampleIndex());
        f->SaveTemp(CAPTION_SM_SIZE);
        return;
    }
    const TBitmap32& picture = f->ImgView->Bitmap();
    dialog->SetStartParametrs(picture.Width(), picture.Height(), f->dpiCurImg);
    dialog->FormShow();
    const bool ok = ShowRasmModal(*dialog) == QDialog::Accepted;
    dialog->FormClose(ok);
    if (!ok)
        return;
    ResizeImage2(f, dialog->Model().PxW(), dialog->Model().PxH(), dialog->ResampleIndex());
    f->SaveTemp(CAPTION_SM_SIZE);
}

void AttachResize(TMainForm* f)
{
    RegisterFormFactory("TRasm", [](QWidget* mainWindow) -> QWidget* { return new TRasm(mainWindow); });
    f->BindCommand(QStringLiteral("N89"), [f] { f->RunWithOrigin(f->MainMenuClicked, [f] { N89Click(f); }); });

    f->RegisterMacroParamWriter(opSize, [f] {
        TRasm* d = RasmForm(f);
        const TRasmModel& m = d->Model();
        QString text;
        for (const TMacroValue& v : std::initializer_list<TMacroValue>{m.PresetIndex(), d->ResampleIndex(), m.Unit(),
                                                                       m.Dpi(), m.SmH(), m.SmW(), m.PxH(), m.PxW(),
                                                                       m.SaveProp()})
            text += FormatMacroValue(v) + kMacroParamTerminator;
        return text;
    });
    f->RegisterMacroPlayer(opSize, [f](const QStringList& pieces, QString*) {
        const TBitmap32& picture = f->ImgView->Bitmap();
        const TMacroParamReader r(opSize, pieces);
        TResizeStep s;
        s.presetIndex = r.Int(1);
        s.filter = r.Int(2);
        s.unit = r.Int(3);
        s.dpi = r.Int(4);
        s.smH = r.Real(5);
        s.smW = r.Real(6);
        s.pxH = r.Int(7, picture.Height());
        s.pxW = r.Int(8, picture.Width());
        s.saveProp = r.Bool(9, true);
        TRasm* d = RasmForm(f);
        FillRasmForReplay(d->Model(), s, picture.Width(), picture.Height(), f->dpiCurImg);
        d->Resample->setCurrentIndex(s.filter);
        d->ShowModel();
        d->MacrosPlays = true;
        auto clear = qScopeGuard([d] { d->MacrosPlays = false; });
        N89Click(f);
        return true;
    });
}
