/*
 * Collects the photo page's choices and the frame and mask dialogs' values into
 * TCalendarPhotoOptions, has the photo placed on the main view, and supplies the callbacks through
 * which the page reaches the main window. MainFormPhotoHost builds those callbacks; its
 * addAutoPhoto and, when no regenerate is given, its crop dialog end in MainFormAddAutoPhoto. The
 * state shared between the steps sits in the page (ManualCropResult, the radios) and in the form's
 * layer selection. Each operation on the layers calls Changed on the view afterwards, and the text
 * returned by a placing or framing call is shown only after that.
 */
#include "calendar/photo/MainFormCalendarPhoto.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include "calendar/photo/TCropLa.h"
#include "document/layers/MainFormLayers.h"
#include "effects/pickers/THolderForms.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "document/open/DocumentStatus.h"

namespace {

// Handed to AddAutoPhoto as a callback, with the TMainFormLayers as ctx. The selection is dropped
// only when it is this very layer, so a selection on another layer survives. ctx may be null,
// because TMainFormLayers::Of can return null.
void ForgetSelection(void* ctx, TBitmapLayer* layer)
{
    auto* layers = static_cast<TMainFormLayers*>(ctx);
    if (layers && layers->Selection() == layer)
        layers->SetSelection(nullptr);
}

// Gives null in three cases: the form has no layers object, nothing is selected, or the selected
// layer is not a TBitmapLayer. Callers pass that null on as "no layer selected".
TBitmapLayer* SelectedBitmapLayer(TMainForm* form)
{
    TMainFormLayers* layers = TMainFormLayers::Of(form);
    return layers ? dynamic_cast<TBitmapLayer*>(layers->Selection()) : nullptr;
}

// The dialogs stand at the main window's right edge.
void PlaceAtRight(QWidget* dialog, TMainForm* form, int top, int fromRight, int height)
{
    // fromRight is the distance from the window's right edge to the dialog's left edge, so it has
    // to be at least the dialog's width for the dialog to stay inside. With a right edge at 1919
    // and fromRight 332 the dialog starts at x = 1587. A height of 0 leaves the size alone.
    const QRect g = WindowFrameRect(form);
    dialog->move(g.right() - fromRight, g.top() + top);
    if (height > 0)
        dialog->resize(dialog->width(), height);
}

}  // namespace

void MainFormAddAutoPhoto(TMainForm* form, TCalendarPhotoPage* page, const TCalRect& area)
{
    if (!form || !page || !form->ImgView)
        return;
    TCalendarPhotoOptions o;
    // An empty file name stands for "no photo", whatever name is still shown in the page's edit
    // field.
    o.photoFile = page->AutoPhoto->isChecked() ? page->AddFilename->text() : QString();
    o.manualCrop = page->ManualCrop->isChecked();
    // Only the address is passed, so the page has to stay alive until AddAutoPhoto returns.
    o.manualCropBitmap = &page->ManualCropResult;
    o.fit = page->Fit();
    o.useMask = page->DMask->isChecked();
    if (TMaska* m = Maska(form))
        o.maskFile = m->MaskFile->text();
    o.useFrame = page->DFrame->isChecked();
    if (TFrama* f = Frama(form)) {
        o.frameFile = f->PhotoFrame->text();
        o.dal = f->Dal->value();
    }
    TMainFormLayers* layers = TMainFormLayers::Of(form);
    // The selected layer is an argument here, so the selection may be cleared only after this
    // call.
    const TCalendarPhotoResult r = AddAutoPhoto(form->ImgView->Bitmap(), form->ImgView->Layers(), area, o,
                                                SelectedBitmapLayer(form), &ForgetSelection, layers);
    if (layers)
        layers->SetSelection(nullptr);
    form->ImgView->Changed();
    if (!r.message.isEmpty())
        MessageBox(form, r.message, QString(), MB_OK | MB_ICONWARNING);
}

void MainFormAutoFraming(TMainForm* form)
{
    if (!form || !form->ImgView)
        return;
    TFrama* f = Frama(form);
    // Without a frame dialog the tile name is empty and 5 takes the place of the Dal value.
    const QString msg = AutoFraming(form->ImgView->Bitmap(), SelectedBitmapLayer(form),
                                    f ? f->PhotoFrame->text() : QString(), f ? f->Dal->value() : 5);
    form->ImgView->Changed();
    if (!msg.isEmpty())
        MessageBox(form, msg, QString(), MB_OK | MB_ICONWARNING);
}

// page is a pointer to the caller's pointer and is read only when a callback runs, so the host can
// be built before the page it is handed to exists. The caller's pointer variable and the form must
// outlive the callbacks, which hold both by address.
TCalendarPhotoPage::THost MainFormPhotoHost(TMainForm* form, TCalendarPhotoPage** page,
                                            std::function<TCalRect()> area, std::function<void()> regenerate)
{
    TCalendarPhotoPage::THost h;
    h.statusText = [form] { return StatusFileName(form); };
    h.addAutoPhoto = [form, page, area] { MainFormAddAutoPhoto(form, *page, area ? area() : TCalRect{}); };
    h.flatten = [form] {
        if (TMainFormLayers* l = TMainFormLayers::Of(form))
            l->mnFlattenClick();
    };
    h.isImageExt = [form](const QString& f) { return form->IsImageExt(f); };
    h.openImageFileName = [form] {
        static constexpr TImageFileFormat kPhotos[] = {TImageFileFormat::Jpeg, TImageFileFormat::Png,
                                                       TImageFileFormat::Bmp, TImageFileFormat::Tiff,
                                                       TImageFileFormat::Gif};
        return GetOpenFileName(form, QString(), QString(),
                               QStringLiteral("Изображения (%1);;* (*)").arg(FormatPatterns(kPhotos)));
    };
    h.execFrameDialog = [form] {
        TFrama* f = Frama(form);
        if (!f)
            return int(mrCancel);
        // Frama(form) hands out a dialog that is used elsewhere too, so its own title is put back
        // once this use is over.
        const QString own = f->windowTitle();
        f->setWindowTitle(QStringLiteral("Выбор рамки"));
        PlaceAtRight(f, form, 150, 332, 460);
        const int r = ExecDialog(*f);
        f->setWindowTitle(own);
        // The page compares the answer with mrOk, hence the translation from Qt's dialog codes.
        return r == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    };
    h.execMaskDialog = [form] {
        TMaska* m = Maska(form);
        if (!m)
            return int(mrCancel);
        PlaceAtRight(m, form, 140, 338, 0);
        return ExecDialog(*m) == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    };
    h.execCropDialog = [form, page, area, regenerate] {
        const TCalRect a = area ? area() : TCalRect{};
        // abs covers an area whose corners are swapped: 300 by -200 gives 1.5. A zero height gives
        // 0, for which CropRatio falls back to the photo's own proportion.
        const double ratio = a.Height() != 0 ? std::abs(double(a.Width()) / a.Height()) : 0.0;
        TCropLa crop(form, (*page)->AddFilename->text(), ratio, GetUserDataPath(QStringLiteral("Decor")));
        // FormActivate has to succeed before the window is run, because it loads the picture and
        // creates the crop layer that OK reads.
        if (!crop.FormActivate()) {
            MessageBox(form, crop.LoadError, QString(), MB_OK | MB_ICONWARNING);
            return int(mrCancel);
        }
        // Cancelling leaves the page's earlier ManualCropResult as it was. After OK the new one is
        // stored before anything is placed, since MainFormAddAutoPhoto reads it from the page.
        if (ExecDialog(crop) != QDialog::Accepted)
            return int(mrCancel);
        (*page)->ManualCropResult = crop.Result;
        // The whole calendar is generated again with the cropped photo, so the
        // old photo never shows through the new one.
        if (regenerate)
            regenerate();
        else
            MainFormAddAutoPhoto(form, *page, a);
        return int(mrOk);
    };
    return h;
}

void MainFormDinLayers(TMainForm* form, double dx, double dy)
{
    if (form && form->ImgView) {
        DinLayers(form->ImgView->Layers(), dx, dy);
        form->ImgView->Changed();
    }
}

void MainFormReBord(TMainForm* form, const TBitmap32& bitmap, int index, const TLayerRect& rect)
{
    // ReBord's result decides about the repaint: when it reports false the view is not told of a
    // change.
    if (form && form->ImgView && ReBord(form->ImgView->Layers(), bitmap, index, rect))
        form->ImgView->Changed();
}
