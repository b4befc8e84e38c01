// The roads by which a picture comes into the editor: the open command, the
// command line, dropped files, paste and scan. Each one asks the holder and
// unsaved-changes questions before it replaces the picture.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>

#include "document/history/BmpManager.h"
#include "document/open/DocumentStatus.h"
#include "platform/fs/ReachableName.h"
#include "document/open/FileMessages.h"
#include "document/open/HiddenView.h"
#include "document/open/RawOpener.h"
#include "document/recent/RecentCommands.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/MetafileIO.h"
#include "platform/imagesuite/PictureResolution.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/win/TRegistry.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/HeaderRead.h"
#include "shell/Globals.h"
#include "document/open/AskSave.h"
#include "shell/lang/QovLocalization.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"

#include <exception>
#include <thread>

namespace {

// The open dialog's filter, in the dialog layer's "name (patterns)" form:
// every type it offers, then one entry per format.
QString OpenDialogFilter()
{
    QStringList parts{CAPTION_ALL_GRAPHIC_FORMAT + QStringLiteral(" (") + FormatPatterns(OpenDialogFormats()) +
                      QLatin1Char(')')};
    parts << TitledFormatEntries(OpenDialogFormats());
    return parts.join(QStringLiteral(";;"));
}

// The pixel routines run on as many threads as the machine has cores; the
// registry value "MaxWorkerThreads" (above 0) caps them, 1 keeps every
// routine on the main thread.
void ApplyWorkerThreadLimit()
{
    int cap = 0;
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(ProgramRegistryKey) && reg.ValueExists(QStringLiteral("MaxWorkerThreads")))
            cap = reg.ReadInteger(QStringLiteral("MaxWorkerThreads"));
    } catch (const std::exception&) {
        cap = 0;  // an unreadable value leaves every core in use
    }
    const int cores = qv::UsableCoreCount();
    qv::SetParallelThreadCount(cap > 0 ? std::min(cap, cores) : 0);
}

// A read that its header shows will last about twice the wait notice's
// delay or more even on a fast, idle machine, so the notice goes up at
// once. One fast core decodes some 100 million pixels a second of a JPEG
// stored row after row, a third of that of PNG and TIFF (inflated or
// unpacked, then widened); a progressive JPEG or an interlaced PNG goes
// over its rows several times.
bool ReadWillBeLong(TImageFileFormat format, qint64 width, qint64 height, bool manyPasses)
{
    const qint64 pixels = width * height;
    if (manyPasses)
        return pixels >= 16'000'000;
    if (format == TImageFileFormat::Jpeg)
        return pixels >= 64'000'000;
    return pixels >= 20'000'000;
}

TRawOpener& InstalledRawOpener()
{
    static TRawOpener opener;
    return opener;
}

}  // namespace

bool AskSaveBeforeReplacing(TMainForm* form, const QString& title)
{
    if (!ImageModified)
        return true;
    const int answer = MessageBox(form, MSG_CURRENT_FILE_NO_SAVE, title, MB_YESNOCANCEL | MB_ICONINFORMATION);
    if (answer == IDCANCEL || (answer != IDYES && answer != IDNO))
        return false;
    if (answer == IDYES) {
        if (QAction* save = form->Command(QStringLiteral("mnSave")); save && save->property("bound").toBool())
            save->trigger();
        form->SetBlockProcess(false);
        return !ImageModified;
    }
    form->SetBlockProcess(false);
    return true;
}

void SetRawOpener(TRawOpener opener) { InstalledRawOpener() = std::move(opener); }
const TRawOpener& RawOpener() { return InstalledRawOpener(); }

int TMainForm::GetTypeRAW(const QString& extWithDot)
{
    // Every camera RAW name, those the open road does not offer included.
    if (!extWithDot.startsWith(QLatin1Char('.')))
        return 0;
    const QString ext = extWithDot.mid(1).toLower();
    const bool raw = FormatExtensions(TImageFileFormat::CameraRaw).contains(ext) ||
                     FormatMoreExtensions(TImageFileFormat::CameraRaw).contains(ext);
    return raw ? 8 : 0;
}

bool TMainForm::IsImageExt(const QString& fileName) const { return IsOpenableImageName(fileName); }

void TMainForm::N68Click()
{
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return;
    if (!AskSaveBeforeReplacing(this, ProgramDisplayName))
        return;
    auto done = qScopeGuard([this] { OpenWithoutDialog = false; });
    if (!StartupFinished)
        return;
    QString name;
    if (OpenWithoutDialog) {
        name = OPDFileName;
    } else {
        int filterIndex = 0;
        // With no current file (start page, a pasted picture) the dialog
        // starts where the last one ended, never in the working folder.
        const QString folder = CurrentFileName.isEmpty() ? QString() : ReachableFolderOf(CurrentFileName);
        name = GetOpenFileName(this, QString(), folder, OpenDialogFilter(), &filterIndex);
    }
    if (!name.isEmpty())
        OpenNewFile(name);
}

bool TMainForm::OpenDifferentTypes(QString& curFileName, bool showRAWDlg, bool, bool isPreview, QString* error)
{
    // The file's first bytes choose the reader, so a photo under a wrong
    // name still opens; a RAW name on a TIFF container stays RAW.
    const TImageFileFormat format = ImageFormatOfFile(curFileName);
    if (RawOpener() && format == TImageFileFormat::CameraRaw) {
        // The RAW dialog develops the file; a cancel or a failure it has
        // shown leaves no name, so the current picture stays.
        TBitmap32 developed;
        TImageIOParams carried;
        if (RawOpener()(this, curFileName, showRAWDlg, isPreview, developed, carried) != TRawOpenResult::Opened) {
            curFileName.clear();
            return true;
        }
        IEN->Picture = std::move(developed);
        IEN->Params = std::move(carried);
        return true;
    }
    TImageLoadOptions options;
    options.ForceFormat = format;  // read once above
    options.ApplyOrientation = true;
    options.RawPreview = isPreview;
    const QString ext = QFileInfo(curFileName).suffix().toLower();
    if (ext == QLatin1String("pdf")) {
        options.ForceFormat = TImageFileFormat::Tiff;
        options.ApplyOrientation = false;
    }
    TImageIOParams params;
    // Straight into 32-bit memory that the view takes over without a copy;
    // the shrunk copy the view draws a fitted picture from is made from the
    // rows as they are decoded.
    TReduceWhileLoading reduce;
    const QSize area = ExpectedViewArea();
    reduce.FactorFor = [this, area](int w, int h) {
        if (area.width() <= 0 || area.height() <= 0)
            return 0;
        return TImgView32::ReductionFactorAt(FitZoom(w, h, area) / 100.0);
    };
    OpenedReducedCopy = TBitmap32();
    OpenedReducedFactor = 0;
    // The decoders that can take long on a file the user picked (a
    // progressive JPEG of many scans, a large PNG or TIFF) run off the
    // window's thread, which keeps answering; a long one shows the wait
    // notice, whose "Отмена" stops it and leaves the picture on show as it
    // was. The load writes only into its own picture until it is done.
    // A drawing (WMF, EMF) is read by the helper process, which may be slow
    // or say nothing: its wait is never the window's.
    const bool drawing = format == TImageFileFormat::Metafile;
    const bool mayTakeLong = format == TImageFileFormat::Jpeg || format == TImageFileFormat::Png ||
                             format == TImageFileFormat::Tiff || drawing;
    bool loaded = false;
    TBitmap32 picture;
    const QString path = curFileName;
    const auto load = [&](const std::atomic<bool>& cancel) {
        TImageLoadOptions cancellable = options;
        cancellable.Cancel = &cancel;
        // "Отмена" ends a wait for the helper too, and its helper with it.
        const THelperCancelScope helperWait(&cancel);
        // A picture whose header says it is large puts the notice up now
        // rather than after the delay.
        const THeaderReadScope header([format](qint64 w, qint64 h, bool manyPasses) {
            if (ReadWillBeLong(format, w, h, manyPasses))
                WorkWillTakeLong();
        });
        loaded = LoadImageFile32(path, picture, &params, error, cancellable, &reduce);
    };
    const TWaitNoticeTexts opening{CAPTION_WAIT_OPENING_FILE, drawing ? MSG_WAIT_READING_DRAWING : MSG_WAIT_READING_FILE};
    if (mayTakeLong ? RunCancellableWork(load, opening) : (load(std::atomic<bool>{false}), false)) {
        curFileName.clear();
        if (error)
            error->clear();
        return true;
    }
    if (!loaded)
        return false;
    IEN->Picture = std::move(picture);
    OpenedReducedCopy = std::move(reduce.Reduced);
    OpenedReducedFactor = reduce.Factor;
    IEN->Params = params;
    if (params.FileType != TImageFileFormat::CameraRaw)
        dpiCurImg = params.DpiX > 0 ? params.DpiX : DefaultPictureDpi;
    return true;
}

void TMainForm::OpenNewFile(const QString& fileName)
{
    auto finalSteps = qScopeGuard([this] {
        UpdateComponents();
        SetBlockProcess(false);
        if (HasPicture())
            ImgView->setFocus();
    });
    // A missing file ends here silently; a folder, FIFO or device is not a picture.
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    if (!info.isFile() || !IsImageExt(fileName)) {
        MessageBox(this, QStringLiteral("Выбранный файл не является изображением."), ProgramDisplayName,
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    QString name = fileName;
    QString error;
    if (!OpenDifferentTypes(name, true, false, false, &error)) {
        // The user stopped the read: nothing to tell.
        if (error == imageio::MetafileStoppedMessage())
            return;
        // The picture on show stays as it was.
        MessageBox(this, CannotOpenFileMessage(fileName, error), ProgramDisplayName, MB_OK | MB_ICONERROR);
        return;
    }
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return;
    // Transparent parts show on white, whichever format carried the alpha
    // (PNG, TIFF, PSD, TGA...): the picture of the history is opaque. A JPEG
    // has no alpha, so its picture skips the pass.
    if (IEN->Params.FileType != TImageFileFormat::Jpeg)
        FlattenOnto(IEN->Picture, clWhite32);
    // The decoded memory becomes the picture; the as-opened copy, the base
    // copy and the first history point share it until an edit.
    ImgView->Bitmap() = std::move(IEN->Picture);
    IEN->Picture = TBitmap32();
    IEN->IEBitmap.Clear();
    SetVisibleActionPanel(false);
    pnlImage->show();

    if (!MacroIsReplaying()) {
        const bool previous = TrackingAPI().CanSendEventsByUser;
        TrackingAPI().CanSendEventsByUser = true;
        const QString source = CommandOrigin();
        const TBitmap32& bmp = ImgView->Bitmap();
        const int sizeClass = bmp.Empty() ? -1 : std::min(11, std::max(bmp.Width(), bmp.Height()) / 1000);
        SendUsageEvent(QStringLiteral("Открыть фото"), source, QString::number(sizeClass));
        TrackingAPI().CanSendEventsByUser = previous;
    }

    mtArrowClick();
    CloseOtherPanels();
    OpenedBitmap = ImgView->Bitmap();
    CurrentFileName = QFileInfo(name).absoluteFilePath();
    ResetHistory();
    ImageModified = false;
    ShowDocumentFile(this);
    ImgView->Changed();
    ScaleFitImg();
    ImgView->OfferReducedCopy(std::move(OpenedReducedCopy), OpenedReducedFactor);
    OpenedReducedCopy = TBitmap32();
    OpenedReducedFactor = 0;
    RunHooks(TMainFormStage::NewDocument);
    OtherMainForm->SetPanelNexPhotoSize();
    OtherMainForm->SetToolbarBtnVisible();
    AddToRecientLst(this, CurrentFileName);
}

void TMainForm::ResetHistory()
{
    BmpManager = std::make_unique<TBmpManager>(UserDataDir);
    HList->clear();
    if (BmpManager->Add(ImgView->Bitmap(), CAPTION_SM_SRCIMAGE)) {
        // The opened picture, which this window keeps, stays reachable
        // whatever becomes of its backup file.
        BmpManager->HoldFirstPoint();
        HList->addItems(BmpManager->GetStrings());
        HList->setCurrentRow(0);
    }
    HList->setProperty("Tag", HList->currentRow());
    BaseBitmap = ImgView->Bitmap();
    UpdateUndoRedoCommands();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    // Only the first dropped file counts, reached by the bytes of its name.
    const QString name = ReachableLocalFile(urls.first());
    QMetaObject::invokeMethod(this, [this, name] { DropFiles(name); }, Qt::QueuedConnection);
}

void TMainForm::DropFiles(const QString& fileName)
{
    if (GetBlockProcess() && BlockAnotherFunction(BlockText))
        return;
    if (!AskSaveBeforeReplacing(this, QStringLiteral("Внимание!")))
        return;
    if (BlockProcess())
        return;
    RunWithOrigin(TCommandOrigin::DropFiles, [&] { OpenNewFile(fileName); });
}

void TMainForm::N22Click()
{
    SetBlockProcess(true);
    auto finalSteps = qScopeGuard([this] {
        UpdateComponents();
        SetBlockProcess(false);
    });
    const QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->mimeData() || !clipboard->mimeData()->hasImage())
        return;
    if (!SaveChanges())
        return;
    const QImage image = clipboard->image();
    if (image.isNull()) {
        MessageBox(this,
                   QStringLiteral("Буфер обмена данных больше не содержит изображения. Скопируйте изображение снова"),
                   QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return;
    }
    SendUsageEvent(QStringLiteral("Вставить из буфера"), CommandOrigin());
    TBitmap32 pasted;
    pasted.FromQImage(image);
    // A pasted picture is opaque, as every picture of the history is.
    FlattenOnto(pasted, clWhite32);
    StartNewDocument(this, std::move(pasted));
}

void TMainForm::N70Click()
{
    // No scanner layer is built in; the message tells the user so.
    MessageBox(this, CAPTION_MT_NOSCAN, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
    SendUsageEvent(QStringLiteral("Сканировать фото"), CommandOrigin());
}

void TMainForm::N8Click()
{
    const bool picture = HasPicture();
    const int row = HList->currentRow();
    Command(QStringLiteral("N2_UndoM"))->setEnabled(picture && row > 0);
    Command(QStringLiteral("N2_RedoM"))->setEnabled(picture && row >= 0 && row < HList->count() - 1);
    Command(QStringLiteral("N71"))->setEnabled(picture && HList->count() > 1);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    Command(QStringLiteral("N22"))->setEnabled(data && data->hasImage());
    Command(QStringLiteral("N23"))->setEnabled(picture && Command(QStringLiteral("N23"))->property("bound").toBool());
}

void AttachDocumentOpen(TMainForm* form)
{
    form->IEN = std::make_unique<TMainForm::THiddenView>();
    ApplyWorkerThreadLimit();
    form->AddHook(TMainFormStage::Startup, [] { ApplyWorkerThreadLimit(); });
    form->BindCommand(QStringLiteral("N68"), [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { form->N68Click(); }); });
    form->BindCommand(QStringLiteral("ToolButton10"),
                      [form] { form->RunWithOrigin(TCommandOrigin::MainToolBar, [form] { form->N68Click(); }); });
    form->BindCommand(QStringLiteral("N22"), [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { form->N22Click(); }); });
    form->BindCommand(QStringLiteral("N70"), [form] { form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { form->N70Click(); }); });
    QObject::connect(form->NewButton2, &QPushButton::clicked, form,
                     [form] { form->RunWithOrigin(TCommandOrigin::StartPanel, [form] { form->N68Click(); }); });
    form->NewButton2->setEnabled(true);
    QObject::connect(form->Menu(QStringLiteral("N8")), &QMenu::aboutToShow, form, [form] { form->N8Click(); });
}

void ShowDocumentFile(TMainForm* form)
{
    if (form->StatusPanels[0])
        form->StatusPanels[0]->setText(ShownFileName(form->CurrentFileName));
}

QString StatusFileName(const TMainForm* form)
{
    if (!form->StatusPanels[0])
        return QString();
    const QString text = form->StatusPanels[0]->text();
    const QString& file = form->CurrentFileName;
    return !file.isEmpty() && text == ShownFileName(file) ? file : text;
}
