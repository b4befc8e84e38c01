#include "compositions/cancel/PanelCancel.h"

#include <QScopeGuard>
#include <QWidget>

#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

void AfterCancel(TMainForm* form)
{
    QWidget* strip = form ? form->PanelNexPhoto : nullptr;
    if (!strip)
        return;
    strip->setVisible(true);
    strip->update();
    strip->repaint();
    if (form->OtherMainForm)
        form->OtherMainForm->SetPanelNexPhotoSize();
}

void ButtonClipArtCancelClick(TMainForm* form)
{
    if (!form || !form->ImgView)
        return;
    auto finish = qScopeGuard([form] {
        form->SetBlockProcess(false);
        if (TMainFormLayers* layers = TMainFormLayers::Of(form))
            layers->SetPopupAssigned(false);
        if (QWidget* clipArt = form->findChild<QWidget*>(QStringLiteral("ClipArtPanel")))
            clipArt->hide();
    });
    const QString& holder = form->BlockText;
    if (!(holder == CAPTION_CLIP_ART || holder == CAPTION_SM_TEXT || holder == CAPTION_SM_CARD))
        return;
    TImgView32* view = form->ImgView;
    if (TMainFormLayers* layers = TMainFormLayers::Of(form)) {
        layers->FreeAndNillTempLayers();
        layers->SetSelection(nullptr);
        view->Layers().Clear();
        layers->RBLayer = nullptr;
    } else {
        view->Layers().Clear();
    }
    view->Bitmap() = form->BaseBitmap;
    view->Changed();
    form->ScaleFitImg();
    if (form->OtherMainForm && form->mtArrow)
        form->OtherMainForm->SetDownToolImageIdxBtn(form->mtArrow);
    view->SetCursorId(0, Qt::ArrowCursor);
    AfterCancel(form);
}
