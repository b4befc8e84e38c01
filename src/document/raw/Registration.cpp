// The camera RAW development dialog takes over the open road's RAW files.
#include <QCheckBox>

#include <memory>

#include "document/open/RawOpener.h"
#include "document/raw/RawSettings.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/RawDevelopmentDefaults.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

TRawOpenResult OpenRawWithDialog(TMainForm* form, const QString& fileName, bool showDialog, bool isPreview,
                                 TBitmap32& out, TImageIOParams& params)
{
    auto dialog = std::make_unique<TFormOpenRAW>(form);
    FormOpenRAW = dialog.get();
    struct Clear {
        ~Clear() { FormOpenRAW = nullptr; }
    } clear;
    dialog->RAWOpening = TRAWOpeningFor::rawofSimple;
    const bool stepping = form->OtherMainForm && form->OtherMainForm->FileNavigatorOpener;
    dialog->CheckBoxHalfSize->blockSignals(true);
    dialog->CheckBoxHalfSize->setChecked(!stepping);
    dialog->CheckBoxHalfSize->blockSignals(false);
    dialog->S.HalfSize = !stepping;
    if (!dialog->OpenFile(fileName, isPreview))
        return TRawOpenResult::Failed;
    if (stepping)
        dialog->RAWOpening = TRAWOpeningFor::rawofNavigator;
    if (showDialog && !isPreview && dialog->ShowModal() != mrOk)
        return TRawOpenResult::Cancelled;
    if (dialog->Bitmap().Empty())
        return TRawOpenResult::Failed;
    out = dialog->Bitmap();
    // The file's colour profile describes the camera's own colours: only a
    // development that leaves them (no conversion to a standard space)
    // keeps it.
    if (!isPreview)
        ReadCameraRawMetadata(fileName, params, dialog->S.OutputColor == 0);
    return TRawOpenResult::Opened;
}

// The settings the RAW window starts from for a file: read from the
// decoder's parameters as it opened the file, written back as a development
// asks for them.
void RawWindowDefaults(TRawOutputParams& params, const TRawImageData& data)
{
    TRawSettings settings;
    settings.HalfSize = params.half_size != 0;
    ReadRawSettings(params, data, settings);
    WriteRawSettings(settings, data, params);
}

void AttachRawDialog(TMainForm*)
{
    SetRawOpener(OpenRawWithDialog);
    SetRawDevelopmentDefaults(RawWindowDefaults);
}

}  // namespace

void QvRegister_document_raw(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: raw"), 210, AttachRawDialog);
}
