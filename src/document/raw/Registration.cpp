// The camera RAW development dialog takes over the open road's RAW files.
#include <QCheckBox>
#include <QThread>

#include <atomic>

#include <memory>

#include "document/open/RawOpener.h"
#include "document/raw/RawSettings.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/RawDevelopmentDefaults.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"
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
        return dialog->WaitCancelled ? TRawOpenResult::Cancelled : TRawOpenResult::Failed;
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
    if (!isPreview) {
        // The camera data is read by the helper too: off the window's
        // thread, and "Отмена" on its wait notice gives the open up.
        const bool keepProfile = dialog->S.OutputColor == 0;
        TImageIOParams read = params;
        const auto readMetadata = [&](const std::atomic<bool>& cancel) {
            const THelperCancelScope scope(&cancel);
            ReadCameraRawMetadata(fileName, read, keepProfile);
        };
        if (QThread::currentThread() == form->thread()
                ? RunCancellableWork(readMetadata, TWaitNoticeTexts{CAPTION_WAIT_OPENING_FILE, MSG_WAIT_READING_FILE})
                : (readMetadata(std::atomic<bool>{false}), false))
            return TRawOpenResult::Cancelled;
        params = std::move(read);
    }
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
