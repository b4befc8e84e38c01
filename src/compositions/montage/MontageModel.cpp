/*
 * Keeps a photo montage as two parallel structures: Canvas holds the layers as they are drawn, and
 * ImgMass holds a record for each layer with its source, angle, scale and mask settings. The two
 * are tied by the record's Index, not by its position in ImgMass. User commands take an undo point
 * first and then change record and layer together. A layer is rebuilt in a fixed order: source
 * from LoadLayerSource, cut-out, mask, turn, scale, then placement about the centre that CropLayer
 * leaves in Centr. Work copies live in a folder that is emptied when the model is created and
 * deleted when it goes.
 */
#include "compositions/montage/MontageModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "compositions/montage/LayerGeometry.h"
#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageRender.h"
#include "compositions/montage/MontageWorkFiles.h"
#include "document/open/FileMessages.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "shell/mainform/TMainForm.h"

namespace {

const QString kMainImg = QStringLiteral("MainImg");
constexpr TColor32 kSelectedItemColour = Color32(51, 153, 255);
constexpr TColor32 kListColour = clWhite32;
constexpr TColor32 kButtonFace = Color32(240, 240, 240);

// picture laid over a solid colour by its alpha.
TBitmap32 OverColour(const TBitmap32& picture, TColor32 colour)
{
    TBitmap32 out(picture.Width(), picture.Height());
    out.Clear(colour);
    for (int y = 0; y < picture.Height(); ++y) {
        const TColor32* s = picture.ScanLine(y);
        TColor32* d = out.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x)
            d[x] = BlendOver(s[x], d[x]);
    }
    return out;
}

}  // namespace

// Ignores the record and the show flag, so a shown call counts as confirmed at once.
// BorderBlurBarPosition is left alone, which keeps the value CropLayer put into the result
// beforehand.
bool TWholePictureCutOut::Run(const TTagBitmap&, const TBitmap32& source, bool, TCutOutResult& result)
{
    result.Picture = source;
    result.SelectionStream.clear();
    return true;
}

// A cancelled dialog returns false with error untouched. AddLayer relies on this: an empty reason
// gives an empty message, while a file that could not be opened gives a text to show.
bool DevelopRawWithDialog(const QString& file, TRawDevelopment& out, QString* error)
{
    TFormOpenRAW dialog;
    dialog.RAWOpening = TRAWOpeningFor::rawofSimple;
    if (!dialog.OpenFile(file, false)) {
        // The dialog has shown its own "Ошибка : ..." already.
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return false;
    }
    if (dialog.ShowModal() != mrOk)
        return false;
    out.Picture = dialog.Bitmap();
    dialog.FillPreset2(out.Preset);
    out.Preset.NamePreset = QStringLiteral("TestMontage");
    return !out.Picture.Empty();
}

bool DevelopRawWithPreset(const QString& file, const DlgOpenRAW::TPresetRecord* preset, TBitmap32& out,
                          QString* error)
{
    TFormOpenRAW dialog;
    dialog.RAWOpening = TRAWOpeningFor::rawofSimple;
    if (!dialog.OpenFile(file, false)) {
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return false;
    }
    if (preset)
        dialog.SetParamsFromPresetLoad2(*preset);
    // The order matters: the stored settings go in after OpenFile and before ApplyRAW, and the
    // bitmap is read last.
    dialog.ApplyRAW();
    out = dialog.Bitmap();
    if (out.Empty() && error)
        *error = QStringLiteral("Не удалось проявить снимок RAW.");
    return !out.Empty();
}

// The history receives this while the constructor is still running, before the folder has its
// final form and before m_minPrev is set, so its own constructor must not depend on either.
TMontageModel::TMontageModel(QSize screen, QString workFolder)
    : m_workFolder(workFolder.isEmpty() ? MontageWorkFolder() : workFolder),
      m_history(std::make_unique<THistoryManager>(this))
{
    // From here on the folder is either empty, meaning no work files, or ends in a slash.
    if (!m_workFolder.isEmpty() && !m_workFolder.endsWith(QLatin1Char('/')))
        m_workFolder += QLatin1Char('/');
    // A screen exists only under a QGuiApplication. The cast yields null for a console application
    // or none at all, and the size then stays empty instead of primaryScreen being called too
    // early.
    if (screen.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->size();
    m_minPrev = MinPrevSize(screen);
    // Files left from an earlier run are cleared before the folder is made again. Two live models
    // must therefore not share a folder, since creating or destroying one removes the other's
    // files.
    DeleteMontageWorkFolder(m_workFolder);
    if (!m_workFolder.isEmpty())
        QDir().mkpath(m_workFolder);
}

TMontageModel::~TMontageModel()
{
    // The backup and the history go first, while the canvas, the records and the work folder still
    // exist.
    DropBackUpHistory();
    m_history->Clear();
    DeleteMontageWorkFolder(m_workFolder);
}

// ImgMass stays in the order of adding while the stack order lives in Index, so the two differ
// after a reorder. With Index values 0, 2, 1, layer 1 is found at position 2. The fallback value
// may lie outside ImgMass, so callers must check the range.
int TMontageModel::GetCurrentImgIndex(int currentLayer) const
{
    for (size_t i = 0; i < ImgMass.size(); ++i)
        if (ImgMass[i]->Index == currentLayer)
            return int(i);
    return currentLayer;
}

// Returns null when the position is out of range. Through the fallback of GetCurrentImgIndex it
// can also return a record whose Index is a different layer, which is why ChangeIndexes compares
// Index again. The record stays owned by ImgMass, and the pointer dies when the record is erased.
TTagBitmap* TMontageModel::RecordOfLayer(int layer)
{
    const int i = GetCurrentImgIndex(layer);
    return i >= 0 && i < int(ImgMass.size()) ? ImgMass[size_t(i)].get() : nullptr;
}

bool TMontageModel::AddUndoPoint(QString* error) { return m_history->AddRecord(error); }

bool TMontageModel::LoadLayerSource(const TTagBitmap& record, TBitmap32& out, QString* error) const
{
    const QString file = record.LoadingFile(false);
    // "MainImg" is a marker and not a path: the picture comes from memory, so such a layer can be
    // rebuilt only while MainPicture is filled.
    if (file == kMainImg) {
        if (MainPicture.Empty()) {
            if (error)
                *error = QStringLiteral("Нет изображения в главном окне.");
            return false;
        }
        out = MainPicture;
        return true;
    }
    return LoadMontagePicture(file, out, error);
}

// Getting the original name back means that no copy was made; AddLayer compares the names to find
// this out. That happens for an empty target size, no work folder, a failed save or too little
// memory.
QString TMontageModel::ResizeIEBitmapAndSave(const TBitmap32& picture, const QString& originalFileName)
{
    const QSize size = WorkCopySize(QSize(picture.Width(), picture.Height()), m_minPrev);
    if (size.isEmpty() || m_workFolder.isEmpty())
        return originalFileName;
    const QFileInfo info(originalFileName);
    const bool main = originalFileName == kMainImg;
    const QString base = main ? kMainImg : info.completeBaseName();
    // The copy keeps the source's last suffix: "a.b.png" gives the base "a.b" and the extension
    // ".png". The main picture has no file name to take one from, so it gets ".jpg".
    const QString ext = main ? QStringLiteral(".jpg") : (info.suffix().isEmpty() ? QString() : "." + info.suffix());
    const QString name = FirstFreeWorkName(m_workFolder, base, ext);
    try {
        TBitmap32 copy;
        ResizeBitmap32(picture, copy, size.width(), size.height(), TDraftResampler());
        if (SaveBitmap32ToFile(copy, name))
            return name;
    } catch (const std::bad_alloc&) {
    }
    // Reached after a failed save or an allocation failure, so a partly written file does not stay
    // behind under the work name.
    QFile::remove(name);
    return originalFileName;
}

// The canvas layer must already exist and be current, because the thumbnails are drawn from
// Canvas.CurrentLayer. The record's Transparency is a percentage of opacity, so 100 matches a
// layer value of 255. The returned reference survives later additions, since each record is
// allocated on its own.
TTagBitmap& TMontageModel::AddPreview(const QString& originalFileName)
{
    auto record = std::make_unique<TTagBitmap>();
    record->OriginalFile = originalFileName;
    record->Index = int(ImgMass.size());
    record->Transparency = 100;
    ImgMass.push_back(std::move(record));
    UpdatePreview(Canvas.CurrentLayer, int(ImgMass.size()) - 1);
    return *ImgMass.back();
}

void TMontageModel::UpdatePreview(int idxLayer, int idxPreview)
{
    if (idxLayer < 0 || idxLayer >= Canvas.LayersCount() || idxPreview < 0 || idxPreview >= int(ImgMass.size()))
        return;
    TTagBitmap& record = *ImgMass[size_t(idxPreview)];
    TBitmap32 work = Canvas.Layers[size_t(idxLayer)].Bitmap;
    if (work.Empty()) {
        // An empty layer clears both thumbnails, so the list does not go on showing an older
        // picture.
        record.TagBtmSel.Delete();
        record.TagBtmSimp.Delete();
        return;
    }
    // Very large pictures are halved with the quick resampler before the smoother final step. 7000
    // x 5000 becomes 3500 x 2500 and then 1750 x 1250. The lower bound of 1 keeps the short side
    // of a very narrow picture from reaching zero. This works on a local copy, so the layer keeps
    // its pixels.
    while (work.Width() > 3000 || work.Height() > 3000) {
        TBitmap32 half;
        ResizeBitmap32(work, half, std::max(1, work.Width() / 2), std::max(1, work.Height() / 2), TDraftResampler());
        work = std::move(half);
    }
    const QSize thumb = FitInBox(QSize(work.Width(), work.Height()), QSize(32, 32));
    TBitmap32 small;
    ResizeBitmap32(work, small, thumb.width(), thumb.height(), TLinearResampler());
    // Transparency is flattened here, once for the selected row colour and once for the plain one,
    // so each thumbnail matches the background it is drawn on.
    record.TagBtmSel = OverColour(small, kSelectedItemColour);
    record.TagBtmSimp = OverColour(small, kListColour);
}

// The picture is obtained before anything changes, so an unreadable file or a cancelled RAW dialog
// leaves canvas, records and history as they were. After the undo point the steps depend on one
// another: layer, record, work copy, placement, then scale and thumbnails.
bool TMontageModel::AddLayer(const QString& fileName, TAddFileLocation origin, QString* error)
{
    QString reason;
    TBitmap32 picture;
    const bool isMain = fileName == kMainImg;
    const bool isRaw = !isMain && TMainForm::GetTypeRAW("." + QFileInfo(fileName).suffix()) == 8;
    TRawDevelopment development;
    QString rawWorkFile;
    if (isMain) {
        if (MainPicture.Empty()) {
            if (error)
                *error = CannotOpenFileMessage(fileName, QStringLiteral("Нет изображения в главном окне."));
            return false;
        }
        picture = MainPicture;
    } else if (isRaw) {
        if (!RawDeveloper || !RawDeveloper(fileName, development, &reason) || development.Picture.Empty()) {
            if (error)
                *error = reason.isEmpty() ? QString() : CannotOpenFileMessage(fileName, reason);
            return false;
        }
        picture = development.Picture;
    } else if (!LoadMontagePicture(fileName, picture, &reason)) {
        if (error)
            *error = CannotOpenFileMessage(fileName, reason);
        return false;
    }
    if (!AddUndoPoint(error))
        return false;

    if (isRaw) {
        // The developed picture stands for the RAW file from now on: written
        // losslessly (PNG content under the ".jpg" name, read by content).
        rawWorkFile = FirstFreeWorkName(m_workFolder, QFileInfo(fileName).completeBaseName(), QStringLiteral(".jpg"));
        const QString png = rawWorkFile + QStringLiteral(".png");
        if (!SaveBitmap32ToFile(picture, png) || !QFile::rename(png, rawWorkFile)) {
            QFile::remove(png);
            // Nothing but the undo point has been added so far, so removing it returns the model
            // to its state before the call.
            m_history->DelLastRecord();
            if (error)
                *error = CannotOpenFileMessage(fileName, QStringLiteral("Не удалось записать рабочую копию."));
            return false;
        }
    }

    // After the last layer was deleted FirstLayerMiss is set, and if the canvas still holds a
    // layer, that one is filled instead of a second being added on top.
    if (Canvas.Empty() || !FirstLayerMiss)
        Canvas.LayersAdd();
    const int layerIdx = Canvas.CurrentLayer;
    {
        // The layer gets a provisional picture and size because AddPreview, called next, draws its
        // thumbnails from it. The final values follow once the work copy is settled.
        TMontageLayer& layer = Canvas.Layers[size_t(layerIdx)];
        layer = TMontageLayer();
        layer.Bitmap = picture;
        layer.Width = picture.Width();
        layer.Height = picture.Height();
    }

    TTagBitmap& record = AddPreview(isRaw ? fileName : fileName);
    const QString shortName = QFileInfo(fileName).fileName();
    switch (origin) {
    case TAddFileLocation::aflExplorer: record.Name = shortName; break;
    case TAddFileLocation::aflBackground: record.Name = QStringLiteral("Фон ") + shortName; break;
    case TAddFileLocation::aflClipart: record.Name = QStringLiteral("Украшение ") + shortName; break;
    case TAddFileLocation::aflTexture: record.Name = QStringLiteral("Текстура ") + shortName; break;
    case TAddFileLocation::aflMain: record.Name = QStringLiteral("Исходное фото"); break;
    }
    record.DasRAW = isRaw;
    if (isRaw)
        record.MontagePresetRAW = std::make_unique<DlgOpenRAW::TPresetRecord>(development.Preset);

    // The work copy, and the layer read again from it.
    const QSize size(picture.Width(), picture.Height());
    // OriginalFile keeps the name the user chose, while FLoadingFile names what the layer is
    // rebuilt from. When a reduced copy was written, the layer is read back from it, so its pixels
    // agree with what LoadLayerSource delivers later. If there is no copy or it cannot be read,
    // the full picture stays.
    if (IsNornmalSizeIE(size, m_minPrev)) {
        record.FLoadingFile = isRaw ? rawWorkFile : record.OriginalFile;
    } else {
        record.FLoadingFile = ResizeIEBitmapAndSave(picture, isRaw ? rawWorkFile : fileName);
        TBitmap32 reloaded;
        if (record.FLoadingFile != (isRaw ? rawWorkFile : fileName) && LoadMontagePicture(record.FLoadingFile, reloaded, nullptr))
            picture = std::move(reloaded);
    }

    TMontageLayer& layer = Canvas.Layers[size_t(layerIdx)];
    layer.Bitmap = picture;
    layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    layer.Visible = true;
    layer.Cropped = MyCropped;
    // Layer 0 is the background: it is locked and has no frame, unlike the layers above it.
    layer.ShowFrame = layerIdx > 0;
    layer.Locked = layerIdx == 0;
    layer.Selectable = true;
    layer.Transparency = 255;
    layer.Width = picture.Width();
    layer.Height = picture.Height();
    FirstLayerMiss = false;

    // A new layer takes half the background along its longer side and is centred. On a 1000 x 800
    // background a 600 x 300 picture gets width 500, height 300 / (600 / 500) = 250 and position
    // 250, 275. Square pictures take the height branch.
    if (Canvas.LayersCount() > 1) {
        const TMontageLayer& bg = Canvas.Layers.front();
        const double w = picture.Width(), h = picture.Height();
        if (w > h) {
            layer.Width = std::lround(0.5 * bg.Width);
            layer.Height = std::lround(h / (w / layer.Width));
        } else {
            layer.Height = std::lround(0.5 * bg.Height);
            layer.Width = std::lround(w / (h / layer.Height));
        }
        layer.PosX = std::lround(bg.Width / 2 - layer.Width / 2);
        layer.PosY = std::lround(bg.Height / 2 - layer.Height / 2);
    }
    // The crop size must be set before LayerResized, which divides the shown width by it to get
    // ResizeIdx. RotateLayer then multiplies by that scale, so the size chosen above is kept.
    record.OriginalW = picture.Width();
    record.OldW = layer.Width;
    record.CropW = picture.Width();
    record.CropH = picture.Height();
    LayerResized(layerIdx);
    RotateLayer(false);
    UpdatePreview(layerIdx, GetCurrentImgIndex(layerIdx));
    // Made once and then kept, even if the first record is deleted later. The outline is drawn
    // first, so a thumbnail that reaches the border covers it.
    if (!m_iconMade && !ImgMass.front()->TagBtmSel.Empty()) {
        MainImgIcon.SetSize(32, 32);
        MainImgIcon.Clear(kButtonFace);
        for (int i = 0; i < 32; ++i) {  // the black outline
            MainImgIcon.SetPixel(i, 0, clBlack32);
            MainImgIcon.SetPixel(i, 31, clBlack32);
            MainImgIcon.SetPixel(0, i, clBlack32);
            MainImgIcon.SetPixel(31, i, clBlack32);
        }
        ImgMass.front()->TagBtmSel.DrawTo(MainImgIcon, (32 - ImgMass.front()->TagBtmSel.Width()) / 2, (32 - ImgMass.front()->TagBtmSel.Height()) / 2);
        m_iconMade = true;
    }
    return true;
}

// Marks a resize as running until LayerResized clears the mark. An OldW that is already set is
// kept, so repeated calls during one drag do not overwrite the starting width.
void TMontageModel::LayerResizing(int layer)
{
    TTagBitmap* record = RecordOfLayer(layer);
    if (!record || layer < 0 || layer >= Canvas.LayersCount())
        return;
    record->ResizeInAct = true;
    if (record->OldW == 0)
        record->OldW = Canvas.Layers[size_t(layer)].Width;
}

void TMontageModel::LayerResized(int layer)
{
    TTagBitmap* record = RecordOfLayer(layer);
    if (!record || layer < 0 || layer >= Canvas.LayersCount())
        return;
    TMontageLayer& l = Canvas.Layers[size_t(layer)];
    const double cw = std::max(1, record->CropW), ch = std::max(1, record->CropH);
    // Sides below 32 are raised in the proportions of the cut-out. A 400 x 100 cut-out shrunk to
    // 20 x 5 first becomes 32 x 8, then the height check makes it 128 x 32.
    if (l.Width < 32) {
        l.Width = 32;
        l.Height = std::lround(32 / (cw / ch));
    }
    if (l.Height < 32) {
        l.Height = 32;
        l.Width = std::lround(32 / (ch / cw));
    }
    // ResizeIdx is the shown size per cut-out pixel, without the widening a turn causes. With
    // CropW 400, a turned picture 560 pixels wide (DiffRotate 1.4) and a shown width of 280, it is
    // 280 / 400 / 1.4 = 0.5, and RotateLayer gets 560 x 0.5 = 280 back. A DiffRotate not yet set
    // counts as 1.
    record->ResizeIdx = l.Width / cw / (record->DiffRotate > 0 ? record->DiffRotate : 1.0);
    record->OldW = l.Width;
    record->ResizeInAct = false;
}

void TMontageModel::LayerRotated(int layer, double viewAngle)
{
    TTagBitmap* record = RecordOfLayer(layer);
    if (!record || layer < 0 || layer >= Canvas.LayersCount())
        return;
    // The view reports a turn relative to the picture already drawn, so it is added to the stored
    // angle. The layer's own Rotate goes back to 0 because RotateLayer puts the turn into the
    // pixels; otherwise it would show twice.
    record->Angle = GetUseabilityAngle(GetUseabilityAngle(viewAngle) + record->Angle);
    Canvas.Layers[size_t(layer)].Rotate = 0;
    Canvas.CurrentLayer = layer;
    RotateLayer(true);
}

// The turn replaces the layer's bitmap, so it must start from an unturned cut-out or the angles
// would add up. With withCrop the cut-out is made here; callers passing false must have just put a
// fresh one in the layer.
void TMontageModel::RotateLayer(bool withCrop)
{
    // An x of -10000 means that no centre is stored. Clearing it on each way out, early returns
    // included, keeps one layer's centre from placing the next.
    struct ResetCentre {
        QPoint& c;
        ~ResetCentre() { c.setX(-10000); }
    } reset{Centr};
    if (Canvas.Empty())
        return;
    const int idx = Canvas.CurrentLayer;
    TTagBitmap* record = RecordOfLayer(idx);
    if (!record)
        return;
    if (withCrop && !CropLayer(false))
        return;
    TMontageLayer& layer = Canvas.Layers[size_t(idx)];
    const int w0 = layer.Bitmap.Width();
    if (w0 <= 0)
        return;
    layer.Bitmap = RotateBitmapAA(layer.Bitmap, record->Angle);
    layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    // The turned picture's bounding box is usually wider than the cut-out; LayerResized needs this
    // ratio to take that growth out of the scale.
    record->DiffRotate = double(layer.Bitmap.Width()) / w0;
    const double w = layer.Bitmap.Width() * record->ResizeIdx, h = layer.Bitmap.Height() * record->ResizeIdx;
    // Without a turn a shown size that already matches within a pixel is
    // kept: rounding the scale again would move a placed side (400 -> 401).
    if (record->Angle != 0 || std::abs(layer.Width - w) >= 1 || std::abs(layer.Height - h) >= 1) {
        layer.Width = std::lround(w);
        layer.Height = std::lround(h);
    }
    // The first record's layer keeps its position. Others are placed so that the centre stays put
    // while the box changes: centre 500, 400 with a size of 300 x 200 gives position 350, 300.
    if (record != ImgMass.front().get() && Centr.x() != -10000) {
        layer.PosX = std::lround(Centr.x() - layer.Width / 2);
        layer.PosY = std::lround(Centr.y() - layer.Height / 2);
    }
}

// The record must belong to the current layer. The layer is left unturned at the cut-out's full
// pixel size, but ResizeIdx is not touched, so a following RotateLayer restores the scale.
// MaskInAction suppresses the mask because MaskLayer needs the bare cut-out.
void TMontageModel::TakeOverCutOut(TTagBitmap& record, TCutOutResult& result)
{
    TMontageLayer& layer = Canvas.Current();
    record.OldW = result.Picture.Width();
    record.CropW = result.Picture.Width();
    record.CropH = result.Picture.Height();
    layer.Width = result.Picture.Width();
    layer.Height = result.Picture.Height();
    layer.Bitmap = result.Picture;
    layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    record.SelectionStream = result.SelectionStream;
    if (record.MaskEnabled && !MaskInAction && Masker)
        Masker->Apply(record, layer.Bitmap);
    UpdatePreview(Canvas.CurrentLayer, GetCurrentImgIndex(Canvas.CurrentLayer));
}

bool TMontageModel::CropLayer(bool withShowModal, QString* error)
{
    if (Canvas.Empty() || !CutOut)
        return false;
    TTagBitmap* record = RecordOfLayer(Canvas.CurrentLayer);
    if (!record)
        return false;
    TBitmap32 source;
    QString reason;
    if (!LoadLayerSource(*record, source, &reason)) {
        if (error)
            *error = CannotOpenFileMessage(record->LoadingFile(false), reason);
        return false;
    }
    const TMontageLayer& layer = Canvas.Current();
    // The centre is taken before TakeOverCutOut replaces the size, since afterwards it could no
    // longer be derived. The failure paths below clear it again.
    Centr = QPoint(int(std::lround(layer.PosX + layer.Width / 2)), int(std::lround(layer.PosY + layer.Height / 2)));
    TCutOutResult result;
    result.BorderBlurBarPosition = record->BorderBlurBarPosition;
    if (!CutOut->Run(*record, source, withShowModal, result) || result.Picture.Empty()) {
        Centr.setX(-10000);
        return false;
    }
    if (withShowModal) {
        // The undo point comes after the user has confirmed but before record or layer change, so
        // Cancel adds no step to the history.
        if (!AddUndoPoint(error)) {
            Centr.setX(-10000);
            return false;
        }
        record->BorderBlurBarPosition = result.BorderBlurBarPosition;
        TakeOverCutOut(*record, result);
        RotateLayer(false);
        UpdatePreview(Canvas.CurrentLayer, GetCurrentImgIndex(Canvas.CurrentLayer));
    } else {
        // No undo point and no turn here: the caller owns both and must finish the layer, as
        // RotateLayer and MaskLayer do.
        TakeOverCutOut(*record, result);
    }
    return true;
}

bool TMontageModel::MaskLayer(TLayerMaskDialog& dialog, QString* error)
{
    if (Canvas.Empty() || !RecordOfLayer(Canvas.CurrentLayer))
        return false;
    const int idx = Canvas.CurrentLayer;
    TTagBitmap& record = *RecordOfLayer(idx);
    const TMontageLayer before = Canvas.Layers[size_t(idx)];
    // The place and size come back however the steps below end.
    struct Restore {
        TMontageModel& m;
        int idx;
        const TMontageLayer& before;
        // Runs on each return after this point, so early failures also end the mask mode and undo
        // the full-size geometry that CropLayer sets. It touches neither bitmap nor record.
        ~Restore()
        {
            m.MaskInAction = false;
            if (idx < m.Canvas.LayersCount()) {
                TMontageLayer& l = m.Canvas.Layers[size_t(idx)];
                l.PosX = before.PosX;
                l.PosY = before.PosY;
                l.Width = before.Width;
                l.Height = before.Height;
            }
        }
    } restore{*this, idx, before};
    // Must be set before CropLayer, or the old mask would be applied to the picture the dialog is
    // to work on.
    MaskInAction = true;
    // The snapshot is written before the layer is cut out again, so it holds the state the user
    // saw. It enters the history only on OK; the other paths remove its files.
    auto backup = std::make_unique<THistoryRecord>();
    if (!backup->FillFromForm(*this, error))
        return false;
    if (!CropLayer(false, error)) {
        backup->RemoveFiles();
        Canvas.Layers[size_t(idx)].Bitmap = before.Bitmap;
        return false;
    }
    const TBitmap32 cutOut = Canvas.Layers[size_t(idx)].Bitmap;
    TMaskChoice choice;
    choice.MaskEnabled = record.MaskEnabled;
    choice.MaskFileName = record.MaskFileName;
    choice.MaskCategory = record.MaskCategory;
    choice.MaskIdx = record.MaskIdx;
    TBitmap32 picture;
    const bool ok = dialog.Run(record, cutOut, choice);
    if (ok) {
        m_history->AddRecord(std::move(backup));
        record.MaskEnabled = choice.MaskEnabled;
        if (choice.MaskEnabled) {
            record.MaskFileName = choice.MaskFileName;
            record.MaskCategory = choice.MaskCategory;
            record.MaskIdx = choice.MaskIdx;
        }
        // A dialog that returns no picture leaves the layer with the unmasked cut-out, not an
        // empty bitmap.
        picture = choice.Picture.Empty() ? cutOut : choice.Picture;
    } else {
        backup->RemoveFiles();
        picture = cutOut;
        if (record.MaskEnabled && Masker && QFileInfo(record.MaskFileName).isFile())
            Masker->Apply(record, picture);
    }
    TMontageLayer& layer = Canvas.Layers[size_t(idx)];
    layer.Bitmap = picture;
    layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    if (idx > 0 && record.Angle != 0) {
        // Turned again about the centre it had, from the masked cut-out.
        Centr = QPoint(int(std::lround(before.PosX + before.Width / 2)), int(std::lround(before.PosY + before.Height / 2)));
        RotateLayer(false);
        // An index past the last layer makes the Restore destructor skip the geometry, so the size
        // and position from the turn stay. MaskInAction is still cleared.
        restore.idx = Canvas.LayersCount();  // the turn gives the size now
    }
    UpdatePreview(idx, GetCurrentImgIndex(idx));
    return ok;
}

bool TMontageModel::SetLayerAngle(int angle, QString* error)
{
    // The undo point is the last condition, so a command with no layer or record to act on leaves
    // no step in the history. The commands that follow use the same order.
    if (Canvas.Empty() || !RecordOfLayer(Canvas.CurrentLayer) || !AddUndoPoint(error))
        return false;
    RecordOfLayer(Canvas.CurrentLayer)->Angle = GetUseabilityAngle(angle);
    RotateLayer(true);
    return true;
}

bool TMontageModel::SetLayerTransparency(int percent, QString* error)
{
    if (Canvas.Empty() || !RecordOfLayer(Canvas.CurrentLayer) || !AddUndoPoint(error))
        return false;
    // Here the percentage is opacity: 100 gives 255, and 50 gives 127.5, rounded to 128.
    // SetTransparencyPosition counts the other way round.
    percent = std::clamp(percent, 0, 100);
    RecordOfLayer(Canvas.CurrentLayer)->Transparency = percent;
    Canvas.Current().Transparency = int(std::lround(percent * 255 / 100.0));
    return true;
}

bool TMontageModel::SetLayerOperation(int op, QString* error)
{
    if (Canvas.Empty() || !RecordOfLayer(Canvas.CurrentLayer) || !AddUndoPoint(error))
        return false;
    RecordOfLayer(Canvas.CurrentLayer)->RenderOperation = op;
    Canvas.Current().Operation = op;
    return true;
}

bool TMontageModel::DuplicateCurrentLayer(QString* error)
{
    if (Canvas.Empty() || !RecordOfLayer(Canvas.CurrentLayer) || !AddUndoPoint(error))
        return false;
    const int from = Canvas.CurrentLayer;
    // Record and layer are copied out before the canvas and ImgMass grow, so the additions below
    // cannot disturb the source.
    const TTagBitmap source = *RecordOfLayer(from);
    TMontageLayer copy = Canvas.Layers[size_t(from)];
    const int to = Canvas.LayersAdd();
    copy.Locked = false;
    copy.ShowFrame = true;
    copy.Cropped = MyCropped;
    const TMontageLayer& bg = Canvas.Layers.front();
    // The copy is shifted by 5 percent of the background so that it does not hide its source, and
    // towards the middle so that it does not wander off. On a width of 1000 the step is 50: PosX
    // 100 becomes 150, and 600 becomes 550.
    const double stepX = std::lround(bg.Width / 100 * 5), stepY = std::lround(bg.Height / 100 * 5);
    copy.PosX += copy.PosX > bg.Width / 2 ? -stepX : stepX;
    copy.PosY += copy.PosY > bg.Height / 2 ? -stepY : stepY;
    Canvas.Layers[size_t(to)] = std::move(copy);
    TTagBitmap& record = AddPreview(source.OriginalFile);
    record.CopyFieldsFrom(source);
    UpdatePreview(to, int(ImgMass.size()) - 1);
    return true;
}

bool TMontageModel::DeleteLayer(int idx, QString* error)
{
    if (idx < 0 || idx >= Canvas.LayersCount() || !AddUndoPoint(error))
        return false;
    DelLayerByIdx(idx);
    return true;
}

// Takes no undo point; DeleteLayer does that before calling. The deleted layer's record has to go
// first, so that the renumbering below closes the gap: deleting 1 from 0, 1, 2, 3 leaves 0, 1, 2.
void TMontageModel::DelLayerByIdx(int idx)
{
    auto it = std::find_if(ImgMass.begin(), ImgMass.end(), [idx](const auto& r) { return r->Index == idx; });
    if (it != ImgMass.end())
        ImgMass.erase(it);
    for (auto& r : ImgMass)
        if (r->Index >= idx)
            --r->Index;
    // Read before the removal changes the count. FirstLayerMiss then tells AddLayer that the
    // background has to be filled again.
    const bool only = Canvas.LayersCount() == 1;
    Canvas.LayersRemove(idx);
    if (only) {
        Canvas.LayersClear();
        FirstLayerMiss = true;
    }
    for (size_t i = 0; i < ImgMass.size(); ++i)
        UpdatePreview(ImgMass[i]->Index, int(i));
}

void TMontageModel::ChangeIndexes(int idx0, int idx1)
{
    TTagBitmap* a = RecordOfLayer(idx0);
    TTagBitmap* b = RecordOfLayer(idx1);
    // The Index comparison rejects records found through the fallback of GetCurrentImgIndex;
    // swapping those would tie records to the wrong layers.
    if (!a || !b || a == b || a->Index != idx0 || b->Index != idx1)
        return;
    std::swap(a->Index, b->Index);
    Canvas.LayersMove(idx0, idx1);
}

bool TMontageModel::MoveCurrentLayer(TLayerOrder order, QString* error)
{
    if (Canvas.Empty() || Canvas.CurrentLayer < 0 || Canvas.CurrentLayer >= Canvas.LayersCount() || !AddUndoPoint(error))
        return false;
    const int count = Canvas.LayersCount();
    int cur = Canvas.CurrentLayer;
    // Moves go one neighbour at a time, because moving a layer by one place equals the swap of two
    // Index values that ChangeIndexes makes. With five layers, bringing layer 1 to the front runs
    // 1, 2, 3, 4. The bounds stop at 1 going down and refuse to start from 0, so the background
    // stays in place.
    auto step = [&](int to) {
        ChangeIndexes(cur, to);
        cur = to;
    };
    switch (order) {
    case TLayerOrder::ToBack:
        while (cur > 1)
            step(cur - 1);
        break;
    case TLayerOrder::ToFront:
        while (cur > 0 && cur < count - 1)
            step(cur + 1);
        break;
    case TLayerOrder::OneUp:
        if (cur > 0 && cur < count - 1)
            step(cur + 1);
        break;
    case TLayerOrder::OneDown:
        if (cur > 1)
            step(cur - 1);
        break;
    }
    Canvas.CurrentLayer = cur;
    return true;
}

bool TMontageModel::SetTransparencyPosition(int position, QString* error)
{
    TTagBitmap* record = Canvas.Empty() ? nullptr : RecordOfLayer(Canvas.CurrentLayer);
    if (!record)
        return false;
    position = std::clamp(position, 0, 100);
    // The slider counts transparency while the record stores opacity. Position 25 gives 75 x 2.55
    // = 191.25, so a is 191, and the record gets 191 / 2.55 = 74.9, rounded to 75. The comparison
    // uses the rounded layer value.
    const int a = int(std::nearbyint((100 - position) * 2.55));
    if (int(std::nearbyint(record->Transparency * 2.55)) == a)
        return false;
    if (!AddUndoPoint(error))
        return false;
    Canvas.Current().Transparency = a;
    record->Transparency = int(std::nearbyint(a / 2.55));
    return true;
}

void TMontageModel::CreateBackUpHistory() { m_backup = std::make_unique<TMontageState>(*this); }

bool TMontageModel::ApplayBackUpHistory(QString* error)
{
    if (!m_backup)
        return false;
    // Moving the backup out empties m_backup, so one drag yields at most one undo point and a
    // second call returns false.
    const std::unique_ptr<TMontageState> before = std::move(m_backup);
    // The snapshot files are written from the state before the drag; the
    // state on screen comes back at once (the pictures are shared, not copied).
    const TMontageState now(*this);
    before->RestoreTo(*this);
    auto record = std::make_unique<THistoryRecord>();
    const bool written = record->FillFromForm(*this, error);
    // FillFromForm reads the model itself, which is why the old state was put in place for it. The
    // current state returns before the result is examined, so a failed write does not leave the
    // user looking at the layout from before the drag.
    now.RestoreTo(*this);
    return written && m_history->AddRecord(std::move(record));
}

void TMontageModel::DropBackUpHistory() { m_backup.reset(); }
