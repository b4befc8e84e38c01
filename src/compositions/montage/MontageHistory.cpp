/*
 * Turns the state of a montage into snapshots and walks back and forth through them. A snapshot is
 * split in two: XML text in memory holds the layer records and file names, while pixels, layer
 * list and selections lie in work files that the snapshot must delete explicitly, as its
 * destruction alone leaves them on disk. FillFromForm and PasteToForm mirror each other and must
 * agree on element and value names. In the manager, m_index equals the list size after an add and,
 * once undo has begun, is the position of the snapshot on screen.
 */
#include "compositions/montage/MontageHistory.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageWorkFiles.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "shell/project/ProjectFile.h"
#include "shell/project/SimploXML.h"

namespace {

// The limit handed to ReadWholeFile when PasteToForm reads a selection stream back: 268435456
// bytes.
constexpr qint64 kMaxStreamBytes = 256LL * 1024 * 1024;

// The layers file: the view's layers (geometry and properties) in a
// container, each layer's picture in a PNG file of its own beside it.
bool SaveLayersFile(const TLayeredCanvas& canvas, const QString& name, QStringList& files, QString* error)
{
    TProjectFile pf;
    TElementDocXML* root = pf.AddElementXML(QStringLiteral("MontageLayers"), nullptr);
    pf.WriteInteger(root, QStringLiteral("Count"), canvas.LayersCount());
    for (int i = 0; i < canvas.LayersCount(); ++i) {
        const TMontageLayer& l = canvas.Layers[size_t(i)];
        TElementDocXML* e = pf.AddElementXML(QStringLiteral("Layer") + QString::number(i), root);
        QString png;
        // A layer without pixels gets no file and an empty Picture value, which LoadLayersFile
        // takes as no picture rather than as a failure.
        if (!l.Bitmap.Empty()) {
            png = name + QStringLiteral("_") + QString::number(i) + QStringLiteral(".png");
            if (!SaveBitmap32ToFile(l.Bitmap, png)) {
                if (error)
                    *error = QStringLiteral("Не удалось записать файл %1").arg(png);
                return false;
            }
            // Listed as soon as it is written, so that if a later layer fails, the caller can
            // still remove the pictures already on disk.
            files << png;
        }
        pf.WriteString(e, QStringLiteral("Picture"), png);
        pf.WriteDouble(e, QStringLiteral("PosX"), l.PosX);
        pf.WriteDouble(e, QStringLiteral("PosY"), l.PosY);
        pf.WriteDouble(e, QStringLiteral("Width"), l.Width);
        pf.WriteDouble(e, QStringLiteral("Height"), l.Height);
        pf.WriteInteger(e, QStringLiteral("Transparency"), l.Transparency);
        pf.WriteDouble(e, QStringLiteral("Rotate"), l.Rotate);
        pf.WriteBoolean(e, QStringLiteral("Visible"), l.Visible);
        pf.WriteBoolean(e, QStringLiteral("Locked"), l.Locked);
        pf.WriteBoolean(e, QStringLiteral("Cropped"), l.Cropped);
        pf.WriteBoolean(e, QStringLiteral("Selectable"), l.Selectable);
        pf.WriteBoolean(e, QStringLiteral("ShowFrame"), l.ShowFrame);
        pf.WriteInteger(e, QStringLiteral("Operation"), l.Operation);
        pf.WriteInteger(e, QStringLiteral("Tag"), l.Tag);
    }
    // The project file reports trouble by exceptions; they end here and become the false result
    // that FillFromForm's clean-up relies on.
    try {
        pf.SetFileName(name);
        pf.OpenFile(false);
        pf.FlushXML();
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1").arg(name);
        return false;
    }
    files << name;
    return true;
}

// False (the canvas untouched) when the file or a picture cannot be read.
bool LoadLayersFile(const QString& name, TLayeredCanvas& canvas)
{
    TProjectFile pf;
    try {
        pf.SetFileName(name);
        pf.OpenFile(true);
    } catch (const std::exception&) {
        return false;
    }
    TElementDocXML* root = pf.GetRoot();
    if (!root)
        return false;
    const qint64 count = pf.ReadInteger(root, QStringLiteral("Count"), 0);
    // Checked before the count sizes the vector, so a damaged file cannot ask for a negative or
    // huge allocation.
    if (count < 0 || count > 10000)
        return false;
    // Filled aside and moved into the canvas only after the last layer has been read; a return
    // from the loop therefore leaves the old layers in place.
    std::vector<TMontageLayer> layers(static_cast<size_t>(count));
    for (int i = 0; i < int(count); ++i) {
        TElementDocXML* e = pf.GetElementXML(QStringLiteral("Layer") + QString::number(i), root);
        if (!e)
            return false;
        TMontageLayer& l = layers[size_t(i)];
        const QString png = pf.ReadString(e, QStringLiteral("Picture"), QString());
        if (!png.isEmpty() && !LoadMontagePicture(png, l.Bitmap, nullptr))
            return false;
        // A PNG keeps pixels but not the draw mode, so it is set again on the loaded bitmap.
        l.Bitmap.SetDrawMode(TDrawMode::dmBlend);
        l.PosX = pf.ReadDouble(e, QStringLiteral("PosX"), 0);
        l.PosY = pf.ReadDouble(e, QStringLiteral("PosY"), 0);
        // The bitmap's own size is the fallback, so the picture has to be loaded before this and
        // the next line.
        l.Width = pf.ReadDouble(e, QStringLiteral("Width"), l.Bitmap.Width());
        l.Height = pf.ReadDouble(e, QStringLiteral("Height"), l.Bitmap.Height());
        // Clamped as a 64-bit value before it is narrowed to int: 300 becomes 255 and -5 becomes
        // 0. BlendLayerAt works with the same range.
        l.Transparency = int(std::clamp<qint64>(pf.ReadInteger(e, QStringLiteral("Transparency"), 255), 0, 255));
        l.Rotate = pf.ReadDouble(e, QStringLiteral("Rotate"), 0);
        l.Visible = pf.ReadBoolean(e, QStringLiteral("Visible"), true);
        l.Locked = pf.ReadBoolean(e, QStringLiteral("Locked"), false);
        l.Cropped = pf.ReadBoolean(e, QStringLiteral("Cropped"), true);
        l.Selectable = pf.ReadBoolean(e, QStringLiteral("Selectable"), true);
        l.ShowFrame = pf.ReadBoolean(e, QStringLiteral("ShowFrame"), true);
        l.Operation = int(pf.ReadInteger(e, QStringLiteral("Operation"), 0));
        l.Tag = int(pf.ReadInteger(e, QStringLiteral("Tag"), 0));
    }
    canvas.Layers = std::move(layers);
    // The old current index may lie beyond the new list: index 4 with 3 layers becomes 2, and an
    // empty list gives 0.
    canvas.CurrentLayer = std::clamp(canvas.CurrentLayer, 0, std::max(0, canvas.LayersCount() - 1));
    return true;
}

// Stores the preset as a child of the layer's element. The child's presence carries meaning:
// ReadPreset answers null when it is absent, so a layer without a preset must not get one.
void WritePreset(TProjectFile& pf, TElementDocXML* layer, const DlgOpenRAW::TPresetRecord& p)
{
    TElementDocXML* e = pf.AddElementXML(QStringLiteral("MontagePresetRAW"), layer);
    pf.WriteString(e, QStringLiteral("NamePreset"), p.NamePreset);
    pf.WriteInteger(e, QStringLiteral("Gamma"), p.Gamma);
    pf.WriteBoolean(e, QStringLiteral("WhiteBalanceAutomatic"), p.WhiteBalanceAutomatic);
    pf.WriteBoolean(e, QStringLiteral("WhiteBalanceCamera"), p.WhiteBalanceCamera);
    pf.WriteBoolean(e, QStringLiteral("WhiteBalanceManual"), p.WhiteBalanceManual);
    pf.WriteInteger(e, QStringLiteral("WhiteBalanceRed"), p.WhiteBalanceRed);
    pf.WriteInteger(e, QStringLiteral("WhiteBalanceGreen"), p.WhiteBalanceGreen);
    pf.WriteInteger(e, QStringLiteral("WhiteBalanceBlue"), p.WhiteBalanceBlue);
    pf.WriteInteger(e, QStringLiteral("ExpoShift"), p.ExpoShift);
    pf.WriteDouble(e, QStringLiteral("ExpoPreserve"), p.ExpoPreserve);
    pf.WriteBoolean(e, QStringLiteral("BlackLevelAuto"), p.BlackLevelAuto);
    pf.WriteBoolean(e, QStringLiteral("BlackLevelManual"), p.BlackLevelManual);
    pf.WriteInteger(e, QStringLiteral("BlackCommon"), p.BlackCommon);
    pf.WriteInteger(e, QStringLiteral("FBDD"), p.FBDD);
    pf.WriteInteger(e, QStringLiteral("ImpulseNoiseSuppressClean"), p.ImpulseNoiseSuppressClean);
    pf.WriteInteger(e, QStringLiteral("ImpulseNoiseSuppressColor"), p.ImpulseNoiseSuppressColor);
}

std::unique_ptr<DlgOpenRAW::TPresetRecord> ReadPreset(const TProjectFile& pf, TElementDocXML* layer)
{
    TElementDocXML* e = pf.GetElementXML(QStringLiteral("MontagePresetRAW"), layer);
    if (!e)
        return nullptr;
    auto p = std::make_unique<DlgOpenRAW::TPresetRecord>();
    // A freshly constructed record supplies the fallback for each value missing from the XML, so
    // the defaults are kept in one place, the record type.
    const DlgOpenRAW::TPresetRecord d;
    p->NamePreset = pf.ReadString(e, QStringLiteral("NamePreset"), d.NamePreset);
    p->Gamma = int(pf.ReadInteger(e, QStringLiteral("Gamma"), d.Gamma));
    p->WhiteBalanceAutomatic = pf.ReadBoolean(e, QStringLiteral("WhiteBalanceAutomatic"), d.WhiteBalanceAutomatic);
    p->WhiteBalanceCamera = pf.ReadBoolean(e, QStringLiteral("WhiteBalanceCamera"), d.WhiteBalanceCamera);
    p->WhiteBalanceManual = pf.ReadBoolean(e, QStringLiteral("WhiteBalanceManual"), d.WhiteBalanceManual);
    p->WhiteBalanceRed = int(pf.ReadInteger(e, QStringLiteral("WhiteBalanceRed"), d.WhiteBalanceRed));
    p->WhiteBalanceGreen = int(pf.ReadInteger(e, QStringLiteral("WhiteBalanceGreen"), d.WhiteBalanceGreen));
    p->WhiteBalanceBlue = int(pf.ReadInteger(e, QStringLiteral("WhiteBalanceBlue"), d.WhiteBalanceBlue));
    p->ExpoShift = int(pf.ReadInteger(e, QStringLiteral("ExpoShift"), d.ExpoShift));
    p->ExpoPreserve = float(pf.ReadDouble(e, QStringLiteral("ExpoPreserve"), d.ExpoPreserve));
    p->BlackLevelAuto = pf.ReadBoolean(e, QStringLiteral("BlackLevelAuto"), d.BlackLevelAuto);
    p->BlackLevelManual = pf.ReadBoolean(e, QStringLiteral("BlackLevelManual"), d.BlackLevelManual);
    p->BlackCommon = int(pf.ReadInteger(e, QStringLiteral("BlackCommon"), d.BlackCommon));
    p->FBDD = int(pf.ReadInteger(e, QStringLiteral("FBDD"), d.FBDD));
    p->ImpulseNoiseSuppressClean = int(pf.ReadInteger(e, QStringLiteral("ImpulseNoiseSuppressClean"), d.ImpulseNoiseSuppressClean));
    p->ImpulseNoiseSuppressColor = int(pf.ReadInteger(e, QStringLiteral("ImpulseNoiseSuppressColor"), d.ImpulseNoiseSuppressColor));
    // Has to follow the last field, because it works on the values just read from the text.
    p->Clamp();
    return p;
}

}  // namespace

// ---- THistoryRecord ----------------------------------------------------------

bool THistoryRecord::FillFromForm(TMontageModel& form, QString* error)
{
    // A record may be filled again. Its earlier files go first, because clearing the list forgets
    // their names and nothing could remove them afterwards.
    RemoveFiles();
    Files.clear();
    SelectionID = form.Canvas.CurrentLayer;
    const QString folder = form.WorkFolder();
    // The common way out on failure: it deletes the files listed so far and empties the list and
    // the XML, so a half-written snapshot cannot be pasted. It answers false so that callers can
    // return it directly.
    auto fail = [&](const QString& text) {
        RemoveFiles();
        Files.clear();
        XMLData.clear();
        if (error)
            *error = text;
        return false;
    };
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return fail(QStringLiteral("Не удалось записать шаг отмены: нет рабочей папки."));

    TProjectFile pf;
    TElementDocXML* root = pf.AddElementXML(QStringLiteral("HistoryRoot"), nullptr);
    pf.WriteInteger(root, QStringLiteral("LayersCount"), form.Canvas.LayersCount());
    const QString layersName = FirstFreeWorkName(folder, QStringLiteral("LAYER_SAVE_NAME"), QString());
    QString reason;
    // Files is filled by reference even when the call fails, which is what lets fail() delete the
    // pictures of a partly saved canvas.
    if (!SaveLayersFile(form.Canvas, layersName, Files, &reason))
        return fail(QStringLiteral("Не удалось записать шаг отмены.\n") + reason);
    pf.WriteString(root, QStringLiteral("LayersSaveName"), layersName);

    // Canvas layers and ImgMass records are paired by position, and the loop stops at the shorter
    // list. Their order must therefore match when a snapshot is taken, or a record would come back
    // on another layer.
    for (int i = 0; i < form.Canvas.LayersCount() && i < int(form.ImgMass.size()); ++i) {
        const TTagBitmap& r = *form.ImgMass[size_t(i)];
        TElementDocXML* e = pf.AddElementXML(QStringLiteral("Layer") + QString::number(i), root);
        pf.WriteString(e, QStringLiteral("LoadingFile"), r.FLoadingFile);
        pf.WriteBoolean(e, QStringLiteral("Active"), r.Active);
        pf.WriteInteger(e, QStringLiteral("Index"), r.Index);
        pf.WriteString(e, QStringLiteral("Name"), r.Name);
        pf.WriteString(e, QStringLiteral("OriginalFile"), r.OriginalFile);
        pf.WriteBoolean(e, QStringLiteral("DasRAW"), r.DasRAW);
        // Asked for anew in each pass, after the previous stream has been written, so that the
        // name just taken is no longer free. An empty selection also gets its own file.
        const QString stream = FirstFreeWorkName(folder, QStringLiteral("Stream"), QString());
        if (!WriteFileAtomic(stream, r.SelectionStream, &reason))
            return fail(QStringLiteral("Не удалось записать шаг отмены.\n") + reason);
        // Listed right after the write, so a failure on a later layer removes this stream too.
        Files << stream;
        pf.WriteString(e, QStringLiteral("SelectionStream"), stream);
        pf.WriteInteger(e, QStringLiteral("Transparency"), r.Transparency);
        pf.WriteBoolean(e, QStringLiteral("MaskEnabled"), r.MaskEnabled);
        pf.WriteString(e, QStringLiteral("MaskFileName"), r.MaskFileName);
        pf.WriteInteger(e, QStringLiteral("MaskCategory"), r.MaskCategory);
        pf.WriteInteger(e, QStringLiteral("MaskIdx"), r.MaskIdx);
        pf.WriteBoolean(e, QStringLiteral("UseManualWB"), r.UseManualWB);
        pf.WriteInteger(e, QStringLiteral("RedPosition"), r.RedPosition);
        pf.WriteInteger(e, QStringLiteral("GreenPosition"), r.GreenPosition);
        pf.WriteInteger(e, QStringLiteral("BluePosition"), r.BluePosition);
        pf.WriteInteger(e, QStringLiteral("RAWBright"), r.RAWBright);
        pf.WriteInteger(e, QStringLiteral("RAWGamma"), r.RAWGamma);
        pf.WriteBoolean(e, QStringLiteral("RAWUseAutoWB"), r.RAWUseAutoWB);
        pf.WriteInteger(e, QStringLiteral("Angle"), r.Angle);
        pf.WriteInteger(e, QStringLiteral("CropW"), r.CropW);
        pf.WriteInteger(e, QStringLiteral("CropH"), r.CropH);
        pf.WriteInteger(e, QStringLiteral("RenderOperation"), r.RenderOperation);
        pf.WriteDouble(e, QStringLiteral("ResizeIdx"), r.ResizeIdx);
        pf.WriteDouble(e, QStringLiteral("OldW"), r.OldW);
        pf.WriteInteger(e, QStringLiteral("OriginalW"), r.OriginalW);
        pf.WriteBoolean(e, QStringLiteral("ResizeInAct"), r.ResizeInAct);
        pf.WriteDouble(e, QStringLiteral("SelKoef"), r.SelKoef);
        pf.WriteDouble(e, QStringLiteral("DiffRotate"), r.DiffRotate);
        pf.WriteInteger(e, QStringLiteral("ImgRectSizes_X"), r.ImgRectSizes.X);
        pf.WriteInteger(e, QStringLiteral("ImgRectSizes_Y"), r.ImgRectSizes.Y);
        pf.WriteInteger(e, QStringLiteral("ImgRectSizes_W"), r.ImgRectSizes.W);
        pf.WriteInteger(e, QStringLiteral("ImgRectSizes_H"), r.ImgRectSizes.H);
        pf.WriteInteger(e, QStringLiteral("BorderBlurBarPosition"), r.BorderBlurBarPosition);
        // Kept too, so a RAW layer brought back by undo develops as it did.
        if (r.MontagePresetRAW)
            WritePreset(pf, e, *r.MontagePresetRAW);
    }
    // Taken last, when the tree already contains the names of the files written above.
    XMLData = pf.SimploXML()->AsString();
    return true;
}

// Replaces the canvas layers first, then the records, then the previews, and at the end the
// selection. The snapshot and its files are left alone, so undo and redo can paste the same one
// repeatedly.
void THistoryRecord::PasteToForm(TMontageModel& form) const
{
    TProjectFile pf;
    pf.SimploXML()->LoadFromString(XMLData);
    TElementDocXML* root = pf.GetRoot();
    // The limit of 10000 matches the one in LoadLayersFile and is applied before narrowing to int,
    // which bounds the loop below whatever the text says.
    const int count = int(std::clamp<qint64>(pf.ReadInteger(root, QStringLiteral("LayersCount"), 1), 0, 10000));
    const QString layersName = pf.ReadString(root, QStringLiteral("LayersSaveName"), QString());
    if (!layersName.isEmpty() && QFileInfo::exists(layersName))
        LoadLayersFile(layersName, form.Canvas);

    form.ImgMass.clear();
    for (int i = 0; i < count; ++i) {
        // Set before AddPreview, so that while the record is being created the current layer is
        // the one it belongs to. This overwrites the selection, which is why it is restored at the
        // end.
        if (i < form.Canvas.LayersCount())
            form.Canvas.CurrentLayer = i;
        TElementDocXML* e = pf.GetElementXML(QStringLiteral("Layer") + QString::number(i), root);
        TTagBitmap& r = form.AddPreview(pf.ReadString(e, QStringLiteral("OriginalFile"), QString()));
        // AddPreview only gets the original file's name; the assignments from here on replace what
        // it put into these fields with the saved values.
        r.FLoadingFile = pf.ReadString(e, QStringLiteral("LoadingFile"), QString());
        r.Active = pf.ReadBoolean(e, QStringLiteral("Active"), true);
        r.Index = int(pf.ReadInteger(e, QStringLiteral("Index"), 0));
        r.Name = pf.ReadString(e, QStringLiteral("Name"), QString());
        r.DasRAW = pf.ReadBoolean(e, QStringLiteral("DasRAW"), false);
        const QString stream = pf.ReadString(e, QStringLiteral("SelectionStream"), QString());
        // Cleared before the check, so a record saved without a stream name does not keep a
        // selection from AddPreview.
        r.SelectionStream.clear();
        if (!stream.isEmpty())
            ReadWholeFile(stream, r.SelectionStream, kMaxStreamBytes, nullptr);
        // The record's own value, separate from the layer's Transparency that LoadLayersFile
        // restored and ComboRender draws with.
        r.Transparency = int(pf.ReadInteger(e, QStringLiteral("Transparency"), 0));
        r.MaskEnabled = pf.ReadBoolean(e, QStringLiteral("MaskEnabled"), false);
        r.MaskFileName = pf.ReadString(e, QStringLiteral("MaskFileName"), QString());
        r.MaskCategory = int(pf.ReadInteger(e, QStringLiteral("MaskCategory"), 0));
        r.MaskIdx = int(pf.ReadInteger(e, QStringLiteral("MaskIdx"), 0));
        r.UseManualWB = pf.ReadBoolean(e, QStringLiteral("UseManualWB"), true);
        r.RedPosition = int(pf.ReadInteger(e, QStringLiteral("RedPosition"), 100));
        r.GreenPosition = int(pf.ReadInteger(e, QStringLiteral("GreenPosition"), 100));
        r.BluePosition = int(pf.ReadInteger(e, QStringLiteral("BluePosition"), 100));
        r.RAWBright = int(pf.ReadInteger(e, QStringLiteral("RAWBright"), 100));
        r.RAWGamma = int(pf.ReadInteger(e, QStringLiteral("RAWGamma"), 100));
        r.RAWUseAutoWB = pf.ReadBoolean(e, QStringLiteral("RAWUseAutoWB"), true);
        r.Angle = int(pf.ReadInteger(e, QStringLiteral("Angle"), 0));
        r.CropW = int(pf.ReadInteger(e, QStringLiteral("CropW"), 0));
        r.CropH = int(pf.ReadInteger(e, QStringLiteral("CropH"), 0));
        r.RenderOperation = int(pf.ReadInteger(e, QStringLiteral("RenderOperation"), 0));
        r.ResizeIdx = pf.ReadDouble(e, QStringLiteral("ResizeIdx"), 1);
        r.OldW = pf.ReadDouble(e, QStringLiteral("OldW"), 0);
        r.OriginalW = int(pf.ReadInteger(e, QStringLiteral("OriginalW"), 0));
        r.ResizeInAct = pf.ReadBoolean(e, QStringLiteral("ResizeInAct"), false);
        r.SelKoef = pf.ReadDouble(e, QStringLiteral("SelKoef"), 1);
        r.DiffRotate = pf.ReadDouble(e, QStringLiteral("DiffRotate"), 1);
        r.ImgRectSizes.X = int(pf.ReadInteger(e, QStringLiteral("ImgRectSizes_X"), 0));
        r.ImgRectSizes.Y = int(pf.ReadInteger(e, QStringLiteral("ImgRectSizes_Y"), 0));
        r.ImgRectSizes.W = int(pf.ReadInteger(e, QStringLiteral("ImgRectSizes_W"), 0));
        r.ImgRectSizes.H = int(pf.ReadInteger(e, QStringLiteral("ImgRectSizes_H"), 0));
        r.BorderBlurBarPosition = int(pf.ReadInteger(e, QStringLiteral("BorderBlurBarPosition"), 0));
        r.MontagePresetRAW = e ? ReadPreset(pf, e) : nullptr;
    }
    // A second pass, run when the list is complete: the records' Index values have been restored
    // by then, and the positions passed along are final.
    for (size_t i = 0; i < form.ImgMass.size(); ++i)
        form.UpdatePreview(form.ImgMass[i]->Index, int(i));
    // The loop above leaves the last layer current, for example 2 of 3 layers. A SelectionID
    // outside the canvas, such as the initial -1, is not applied.
    if (SelectionID >= 0 && SelectionID < form.Canvas.LayersCount())
        form.Canvas.CurrentLayer = SelectionID;
}

// Files is deliberately not copied: the work files still belong to the source, and two owners
// would delete them from under each other. The copied XML names those same files, so the copy can
// be pasted in full only while the source's files exist.
void THistoryRecord::CopyFromRecord(const THistoryRecord& item)
{
    SelectionID = item.SelectionID;
    XMLData = item.XMLData;
}

// A file that is already gone does no harm, as QFile::remove then just answers false. The names
// stay in Files, so whoever keeps the record must clear the list, as FillFromForm does; otherwise
// a later call would delete whatever has since taken those names.
void THistoryRecord::RemoveFiles() const
{
    for (const QString& f : Files)
        QFile::remove(f);
}

// ---- THistoryManager ---------------------------------------------------------

THistoryManager::~THistoryManager() { Clear(); }

// Answers null outside the list. The manager keeps ownership, so the pointer is valid only until
// that record is dropped.
const THistoryRecord* THistoryManager::Item(int idx) const
{
    return idx >= 0 && idx < int(m_list.size()) ? m_list[size_t(idx)].get() : nullptr;
}

// Drops record idx and those after it, newest first: with 5 records, DropFrom(3) leaves 0 to 2. A
// negative idx empties the list. m_index is not adjusted; the caller has to set it.
void THistoryManager::DropFrom(int idx)
{
    idx = std::max(0, idx);
    // The files of dropped snapshots go at once.
    while (int(m_list.size()) > idx) {
        m_list.back()->RemoveFiles();
        m_list.pop_back();
    }
}

bool THistoryManager::AddRecord(QString* error)
{
    // Having nothing to record counts as success, so a change made under a lock or without an
    // owner may go ahead.
    if (m_lock > 0 || !m_owner)
        return true;
    // The new files are written before the list is touched. A failure thus keeps the redo steps,
    // and since the old files still exist when names are chosen, dropping old records later cannot
    // delete the new files.
    auto record = std::make_unique<THistoryRecord>();
    if (!record->FillFromForm(*m_owner, error))
        return false;  // the history stays as it was
    return AddRecord(std::move(record));
}

bool THistoryManager::AddRecord(std::unique_ptr<THistoryRecord> record)
{
    if (!record)
        return false;
    // After a plain add m_index equals the size and nothing is dropped. After an undo it points at
    // the snapshot on screen: with 3 records and m_index 1, records 1 and 2 go, the new one takes
    // place 1 and m_index becomes 2. The initial -1 means there is nothing to drop.
    if (m_index >= 0)
        DropFrom(m_index);
    m_lastRedoFound = false;
    m_list.push_back(std::move(record));
    m_index = int(m_list.size());
    return true;
}

// Steps back one snapshot. With S0 and S1 stored and m_index 2, the first call appends the screen
// state as S2, pastes S1 and leaves m_index 1; the next pastes S0 and leaves 0. Redo can then go
// forward through S1 to S2.
bool THistoryManager::Undo(QString* error)
{
    if (!m_owner)
        return false;
    // True once the state on screen has a snapshot in the list. Repeated undos then do not append
    // it again; the next AddRecord resets the flag.
    if (!m_lastRedoFound) {
        // The state on screen becomes the newest snapshot, so redo can come back to it.
        // A state that cannot be kept refuses the undo (it could not be
        // redone), and the next undo tries again.
        if (m_lock == 0) {
            if (!AddRecord(error))
                return false;
            // AddRecord has moved m_index past the new snapshot; this sets it on that snapshot,
            // which is the state on screen. The lock is tested outside because a locked AddRecord
            // also answers true without adding, and the index would then slip back one too far.
            --m_index;
        }
        // Must come after AddRecord, which sets the flag to false.
        m_lastRedoFound = true;
    }
    // At m_index 0 there is nothing older; the montage stays as it is and the answer is still
    // true.
    if (m_index - 1 >= 0 && m_index - 1 < int(m_list.size())) {
        m_list[size_t(m_index - 1)]->PasteToForm(*m_owner);
        --m_index;
    }
    return true;
}

void THistoryManager::Redo()
{
    if (!m_owner)
        return;
    // Right after an add m_index equals the size, so nothing lies ahead. With 3 records and
    // m_index 1, record 2 is pasted and m_index becomes 2.
    if (m_index + 1 >= 0 && m_index + 1 < int(m_list.size())) {
        m_list[size_t(m_index + 1)]->PasteToForm(*m_owner);
        ++m_index;
    }
}

// Takes back the latest add, for example when the change it was made for does not happen: with 3
// records and m_index 3, record 2 and its files go and m_index becomes 2, again equal to the size.
void THistoryManager::DelLastRecord()
{
    if (m_list.empty())
        return;
    --m_index;
    if (m_index >= 0 && m_index < int(m_list.size())) {
        m_list[size_t(m_index)]->RemoveFiles();
        m_list.erase(m_list.begin() + m_index);
    }
}

// Deletes the files before the records, as only the records know their names. The destructor comes
// through here too, so snapshot files do not outlive the manager.
void THistoryManager::Clear()
{
    for (const auto& r : m_list)
        r->RemoveFiles();
    m_list.clear();
    // Ends a lock still being held; the Unlock that follows later is harmless, because it stops at
    // 0.
    m_lock = 0;
    m_index = -1;
    m_lastRedoFound = false;
}
