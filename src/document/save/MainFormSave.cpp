// The main window's save commands: Save by the user's save mode, Save As with
// its format list, fast export, the unsaved-changes question, copy to the
// clipboard and the plain print preview. All of them start from one merge
// of the view into the flatten buffer.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopeGuard>

#include "document/open/HiddenView.h"
#include "document/recent/RecentCommands.h"
#include "document/layers/MainFormLayers.h"
#include "document/save/SaveFormats.h"
#include "document/save/SaveTarget.h"
#include "document/save/SaveWork.h"
#include "online/tracking/TTrackingAPI.h"
#include "output/jpeg/JpegForms.h"
#include "output/jpeg/JpegOptimize.h"
#include "output/jpeg/TJpegSimple.h"
#include "output/jpeg/TVisualJPEG.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/OpenedFile.h"
#include "platform/fs/ReachableName.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/PictureResolution.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "document/open/DocumentStatus.h"

namespace {

const QString kSavePhotoEvent = QStringLiteral("Сохранение фото");

QString SaveEventSource(const TMainForm* form) { return form->CommandOrigin(); }

// A file the program cannot write (camera RAW, metafiles) is never written
// over: its picture goes to Save As, which offers what is written instead.
bool IsUnwritableName(const QString& fileName)
{
    return !QFileInfo(fileName).suffix().isEmpty() && !CanWriteFormat(ImageFormatFromName(fileName));
}
// What a picture file is written with: the document's own parameters (the
// camera's EXIF data, the resolution), the JPEG quality of the run and the
// program's name in the EXIF Software tag; a picture without EXIF data gets
// a new block for it.
TImageIOParams WriteParams(const TMainForm* form, int jpegQuality)
{
    TImageIOParams params = form->IEN->Params;
    // Every save states a resolution: the file's, else the one the picture
    // counts as (never the bare 1:1 aspect ratio that reads back as 1 DPI).
    if (params.DpiX <= 0 || params.DpiY <= 0) {
        const double dpi = form->dpiCurImg > 0 ? form->dpiCurImg : DefaultPictureDpi;
        params.DpiX = params.DpiX > 0 ? params.DpiX : dpi;
        params.DpiY = params.DpiY > 0 ? params.DpiY : params.DpiX;
    }
    params.JPEG_Quality = jpegQuality;
    params.EXIF_Software = ProductName;
    params.EXIF_HasEXIFData = true;
    return params;
}

// The user's answer to whether the photo goes without what it carries.
bool AgreesToDropMetadata(TMainForm* form)
{
    return MessageBox(form, MSG_SAVE_DROPS_METADATA, CAPTION_ATTENTION, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Whether a write of path keeps what the photo carries (EXIF, XMP, IPTC,
// the colour profile): the helper process makes its blocks for JPEG, TIFF
// and PNG files. Without a helper, or with metadata the helper could not
// read, the user is asked before the photo is written without it (agreed
// then says so); false: the user kept the file as it is.
bool KeepsMetadataOrAsked(TMainForm* form, const QString& path, const TImageIOParams& params, bool& agreed)
{
    agreed = false;
    const TImageFileFormat format = ImageFormatFromName(path);
    if (format != TImageFileFormat::Jpeg && format != TImageFileFormat::Tiff && format != TImageFileFormat::Png)
        return true;
    const bool carries = !params.ExifData.isEmpty() || !params.XmpPacket.isEmpty() || !params.IptcData.isEmpty() ||
                         !params.IccProfile.isEmpty() || params.MetadataUnread;
    if (!carries || (!params.MetadataUnread && TRawDecoderProcess::CanStart()))
        return true;
    agreed = AgreesToDropMetadata(form);
    return agreed;
}

// Encodes picture into the file path names and writes it, with the
// metadata the parameters carry. Runs on the save's worker: it touches only
// its arguments (the picture is a shared read-only snapshot of the flatten
// buffer) and its own buffers.
bool WritePictureFile(const QString& path, const TBitmap32& picture, const TImageIOParams& params, QString& error)
{
    // JPEG, the usual case, is encoded straight from the picture's rows, a
    // row group at a time, also with a colour profile, XMP or IPTC to keep
    // (added to the encoded bytes), and PNG and TIFF a band of rows at a
    // time: no converted copy of the picture. The other writers take a
    // 24-bit copy.
    if (ImageFormatFromName(path) == TImageFileFormat::Jpeg)
        return SaveBitmap32AsJpeg(path, picture, params, &error);
    return SaveFlattenedPicture(path, picture, params, &error);
}

// Writes the flatten buffer to path off the window's thread (the wait
// notice past its delay, "Отмена" leaving any existing file as it was). A
// failure is reported to the user and leaves any existing file as it was;
// a save the user stopped says nothing. True only when the file is whole.
bool WriteFlatten(TMainForm* form, const QString& path, int jpegQuality)
{
    QString error = SaveTargetProblem(path);
    bool agreedToDrop = false;
    if (error.isEmpty() && !KeepsMetadataOrAsked(form, path, form->IEN->Params, agreedToDrop))
        return false;
    TSaveOutcome outcome = TSaveOutcome::Failed;
    if (error.isEmpty()) {
        // Where the file really lies: the run's links go with the run.
        RememberSaveFolder(QFile::decodeName(NativeFileName(ReachableFolderOf(path))));
        TImageIOParams params = WriteParams(form, jpegQuality);
        params.DropUnwritableMetadata = agreedToDrop;
        // Shares the flatten buffer's memory; nothing writes to it while the
        // save runs (the wait holds the user's commands), and an edit would
        // get memory of its own first.
        const TBitmap32 picture = form->FlattenBitmap;
        // Whatever else runs meanwhile (a timer, a macro) finds the picture held.
        const bool held = form->BlockProcess();
        form->SetBlockProcess(true);
        const auto release = qScopeGuard([form, held] { form->SetBlockProcess(held); });
        const auto save = [&] {
            return RunFileSave([&](QString& reason) { return WritePictureFile(path, picture, params, reason); },
                               error);
        };
        outcome = save();
        // The helper could not make the photo's metadata (it failed, or its
        // answer was refused): asked as when it is missing, on the window's
        // thread between two runs, and "Нет" leaves the file as it was.
        if (outcome == TSaveOutcome::Failed && IsMetadataStepFailure(error)) {
            if (!AgreesToDropMetadata(form))
                return false;
            params.DropUnwritableMetadata = true;
            outcome = save();
        }
    }
    if (outcome == TSaveOutcome::Failed)
        ReportSaveFailure(form, path, error);
    return outcome == TSaveOutcome::Written;
}

// A picture larger than its format holds (an icon) is said before
// anything is written. False: the user keeps it unwritten. `reduced`: the
// file will hold less than the picture, so the photo stays unsaved.
bool WriteDespiteSize(TMainForm* form, const QString& path, bool& reduced)
{
    const int side = LargestSideForSave(path);
    const int w = form->FlattenBitmap.Width(), h = form->FlattenBitmap.Height();
    reduced = side > 0 && (w > side || h > side);
    if (!reduced)
        return true;
    return MessageBox(form, ReducedSaveQuestion(path, w, h), CAPTION_ATTENTION, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The document is now the file just written.
void AfterSaved(TMainForm* form, const QString& path)
{
    ImageModified = false;
    form->CurrentFileName = QFileInfo(path).absoluteFilePath();
    RememberOpenedFile(form->CurrentFileName);
    ShowDocumentFile(form);
    form->GlobalCanClose = true;
    SendUsageEvent(kSavePhotoEvent, SaveEventSource(form));
}

bool SaveOver(TMainForm* form, const QString& path)
{
    if (!ConfirmWriteOver(form, path)) {
        form->GlobalCanClose = false;
        return false;
    }
    form->FlattenSave();
    bool reduced = false;
    if (!WriteDespiteSize(form, path, reduced) || !WriteFlatten(form, path, JpegSimpleForm(form)->Quality()) ||
        reduced) {
        form->GlobalCanClose = false;
        return false;
    }
    AfterSaved(form, path);
    return true;
}

}  // namespace

void TMainForm::FlattenSave()
{
    if (!HasPicture())
        return;
    // The picture and the user's visible layers become one bitmap; a tool's
    // helpers (the brush ring, frames, handles) stay on the screen.
    if (TMainFormLayers* layers = TMainFormLayers::Of(this))
        layers->SetSelection(nullptr);
    if (ImgView->Layers().HasVisibleContent())
        FlattenLayers(ImgView->Bitmap(), ImgView->Layers(), FlattenBitmap);
    else
        FlattenBitmap = ImgView->Bitmap();  // shares the picture's memory
    FlattenBitmap.SetDrawMode(TDrawMode::dmOpaque);
}

bool TMainForm::ReWriteReq()
{
    return MessageBox(this, MSG_REWRITE_ORIGINAL_PHOTO, QStringLiteral("Внимание!"), MB_YESNO | MB_ICONINFORMATION) ==
           IDYES;
}

void TMainForm::mnSaveClick()
{
    if (!HasPicture())
        return;
    // A camera RAW file or a metafile is never written over: its picture
    // goes to Save As, which proposes a JPEG beside it. The user's save mode
    // is left alone, so other photos still save as the user chose.
    if (IsUnwritableName(CurrentFileName) || CurrentFileName.isEmpty() || !QFileInfo(CurrentFileName).isFile()) {
        mnSaveAsByExt(-1);
        return;
    }
    if (SavaModa == QLatin1String("1")) {
        if (GetBlockProcess() && BlockAnotherFunction(BlockText))
            return;
        SetBlockProcess(true);
        auto release = qScopeGuard([this] { SetBlockProcess(false); });
        SaveOver(this, CurrentFileName);
    } else if (SavaModa == QLatin1String("2")) {
        if (GetBlockProcess() && BlockAnotherFunction(BlockText))
            return;
        if (ReWriteReq())
            SaveOver(this, CurrentFileName);
        else
            mnSaveAsByExt(-1);
    } else {
        mnSaveAsByExt(-1);
    }
}

void TMainForm::MainToolBarSaveClick()
{
    RunWithOrigin(TCommandOrigin::MainToolBar, [this] { mnSaveClick(); });
}

void TMainForm::mnSaveAsClick() { mnSaveAsByExt(-1); }

void TMainForm::SaveMCTypeChange(int filterIndex) { SaveMCDefaultExt = DefaultExtForSaveFilter(filterIndex); }

bool TMainForm::mnSaveAsByExt(int FilterIdx)
{
    if (!HasPicture())
        return false;
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return false;
    SetBlockProcess(true);
    auto release = qScopeGuard([this] { SetBlockProcess(false); });
    FlattenSave();

    const QFileInfo current(CurrentFileName);
    if (FilterIdx >= 1 && FilterIdx <= sfCount) {
        // A fast-export command writes its own format: a bare name gets that
        // format's extension, whatever the last save used.
        SaveMCFilterIndex = FilterIdx;
        SaveMCDefaultExt = DefaultExtForSaveFilter(FilterIdx);
    } else if (FilterIdx == -1 && !CurrentFileName.isEmpty() && !current.suffix().isEmpty()) {
        // The type box shows what will be written: a format the program
        // cannot write (camera RAW, metafiles, icons) is offered as the
        // entry written in its place.
        const TSaveAsChoice choice = SaveAsChoiceForFile(CurrentFileName);
        if (choice.entry)
            SaveMCFilterIndex = choice.entry;
        SaveMCDefaultExt = choice.extension;
    }

    // The folder the photo lies in, also for a photo reached through one of
    // the run's links (whose own folder holds nothing else).
    QString dir = CurrentFileName.isEmpty() ? QString() : ReachableFolderOf(CurrentFileName);
    QString proposed = CurrentFileName.isEmpty() ? QString() : current.completeBaseName();
    QString path;
    for (;;) {
        int index = SaveMCFilterIndex - 1;
        const QString chosen =
            GetSaveFileName(this, QStringLiteral("Сохранить как"), dir, proposed, SaveDialogFilter(), &index);
        if (chosen.isEmpty()) {
            GlobalCanClose = false;
            return false;
        }
        if (index + 1 != SaveMCFilterIndex) {
            SaveMCFilterIndex = index + 1;
            SaveMCTypeChange(SaveMCFilterIndex);
        }
        // The name written may differ from the one typed (an extension is
        // added), so the question about an existing file is asked here, for
        // the name that is really written.
        path = CompleteSaveFileName(chosen, SaveMCDefaultExt);
        if (const QString gone = SaveFolderProblem(path); !gone.isEmpty()) {
            ReportSaveFailure(this, path, gone);
            continue;
        }
        if (ConfirmReplaceFile(this, path) && ConfirmWriteOver(this, path))
            break;
        dir = QFileInfo(path).absolutePath();
        proposed = QFileInfo(path).fileName();
    }

    bool reduced = false;
    if (!WriteDespiteSize(this, path, reduced)) {
        GlobalCanClose = false;
        return false;
    }
    TJpegSimple* quality = JpegSimpleForm(this);
    if (ImageFormatFromName(path) == TImageFileFormat::Jpeg)
        ShowJpegModal(*quality);  // its answer does not matter: the value shown is used
    if (!WriteFlatten(this, path, quality->Quality()) || reduced) {
        // A reduced copy is a file of its own: the photo is still unsaved.
        GlobalCanClose = false;
        return false;
    }
    AfterSaved(this, path);
    AddSavedAsToRecientLst(this, path);
    return true;
}

void TMainForm::BMP1Click()
{
    SaveMCFilterIndex = sfBmp;
    mnSaveAsByExt(sfBmp);
}

void TMainForm::JPEG1Click()
{
    SaveMCFilterIndex = sfJpeg;
    mnSaveAsByExt(sfJpeg);
}

void TMainForm::IFF1Click()
{
    SaveMCFilterIndex = sfGif;
    mnSaveAsByExt(sfGif);
}

void TMainForm::GI1Click()
{
    SaveMCFilterIndex = sfPng;
    mnSaveAsByExt(sfPng);
}

void TMainForm::IFF2Click()
{
    SaveMCFilterIndex = sfTiff;
    mnSaveAsByExt(sfTiff);
}

bool TMainForm::SaveChanges()
{
    if (!ImageModified || !HasPicture())
        return true;
    const int answer =
        MessageBox(this, CAPTION_SM_SAVECHANGES, windowTitle(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    const bool block = BlockProcess();
    SetBlockProcess(false);
    auto restore = qScopeGuard([this, block] { SetBlockProcess(block); });
    // A write that failed counts like a cancelled dialog: the caller stops
    // and the picture is not lost.
    return mnSaveAsByExt(-1) && GlobalCanClose;
}

void TMainForm::N23Click()
{
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return;
    if (!HasPicture())
        return;
    SetBlockProcess(true);
    auto release = qScopeGuard([this] { SetBlockProcess(false); });
    FlattenSave();
    QApplication::clipboard()->setImage(FlattenBitmap.ToQImage().convertToFormat(QImage::Format_RGB32));
    ImgView->viewport()->update();
}

void TMainForm::mnPrintClick()
{
    if (!HasPicture() || (GetBlockProcess() && BlockAnotherFunction(BlockText)))
        return;
    SetBlockProcess(true);
    auto release = qScopeGuard([this] { SetBlockProcess(false); });
    FlattenSave();
    const QImage picture = FlattenBitmap.ToQImage().convertToFormat(QImage::Format_RGB888);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Print"));
    printer.setPageOrientation(picture.width() < picture.height() ? QPageLayout::Portrait
                                                                  : QPageLayout::Landscape);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (PrintPreviewHook) {
        PrintPreviewHook(printer);
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Print"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&picture](QPrinter* target) {
        // The picture at 300 dpi, made smaller where it does not fit the page.
        QPainter painter(target);
        const QRectF page = target->pageLayout().fullRectPixels(target->resolution());
        const double scale = target->resolution() / 300.0;
        QSizeF size(picture.width() * scale, picture.height() * scale);
        if (size.width() > page.width() || size.height() > page.height())
            size.scale(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), size), picture);
    });
    preview.exec();
}

void TMainForm::JPEG2Click()
{
    if (!HasPicture())
        return;
    ShowJpegModal(*VisualJPEGForm(this));
}

void AttachDocumentSave(TMainForm* form)
{
    RegisterJpegForms();
    form->BindCommand(QStringLiteral("mnSave"), [form] { form->mnSaveClick(); });
    form->BindCommand(QStringLiteral("ToolButton34"), [form] { form->MainToolBarSaveClick(); });
    form->BindCommand(QStringLiteral("mnSaveAs"), [form] { form->mnSaveAsClick(); });
    const struct {
        const char* name;
        void (TMainForm::*handler)();
    } fastExport[] = {
        {"BMP1", &TMainForm::BMP1Click}, {"JPEG1", &TMainForm::JPEG1Click}, {"IFF1", &TMainForm::IFF1Click},
        {"GI1", &TMainForm::GI1Click},   {"IFF2", &TMainForm::IFF2Click},
    };
    for (const auto& e : fastExport) {
        const auto handler = e.handler;
        form->BindCommand(QString::fromLatin1(e.name),
                          [form, handler] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form, handler] { (form->*handler)(); }); });
    }
    form->BindCommand(QStringLiteral("JPEG2"), [form] { form->JPEG2Click(); });
    form->BindCommand(QStringLiteral("N23"), [form] { form->N23Click(); });
    form->BindCommand(QStringLiteral("N112"), [form] { form->mnPrintClick(); });
    // The file the picture came from, as it is now: a save asks before it
    // writes over what another program made of it since.
    form->AddHook(TMainFormStage::NewDocument, [form] { RememberOpenedFile(form->CurrentFileName); });
    // A picture that comes from no file (paste, a new project) carries none of
    // the previous photo's camera data into its saves.
    form->AddHook(TMainFormStage::NewDocument, [form] {
        if (form->CurrentFileName.isEmpty())
            form->IEN->Params = TImageIOParams();
    });
}
