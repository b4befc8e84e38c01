/*
 * Keeps the toning presets in a list and moves them between memory and an XML file. Each preset is
 * spread over flat elements whose names end in its list position, so reading and writing must
 * agree on the names and the order. LoadPresetLibraryFile tries the user's file first and falls
 * back to the stock copy after setting a damaged file aside. ReadPresetLibrary only appends, so
 * the list has to be cleared before it runs. Values stay in the records as read and are clamped
 * when Settings is called.
 */
#include "corrections/toning/ToningPresets.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "platform/fs/SafeFile.h"
#include "shell/project/ProjectFile.h"

namespace DlgToning {

namespace {

const QString kRootName = QStringLiteral("PresetToningProject");

// Accepts the presets either in a child element or directly under the root; null means that the
// document has no root.
TElementDocXML* PresetElement(const TProjectFile& file)
{
    TElementDocXML* root = file.GetRoot();
    if (!root)
        return nullptr;
    if (TElementDocXML* inner = file.GetElementXML(kRootName, root))
        return inner;
    return root;
}

// Builds the element name of preset i, such as "Opaque0" for the first one.
QString Indexed(const char* name, int i) { return QLatin1String(name) + QString::number(i); }

// A number outside int gives def instead of being cut down: 4294967303 would otherwise turn into
// 7.
int ReadInt(const TProjectFile& f, TElementDocXML* e, const QString& tag, int def)
{
    const qint64 v = f.ReadInteger(e, tag, def);
    return v < INT_MIN || v > INT_MAX ? def : int(v);
}

}  // namespace

TPresetRecord::TPresetRecord(int ValID_Preset, const QString& ValNamePreset, int ValColorize, int ValOpaque,
                             int ValRenderOperaton, int ValContrast, bool ValContrastAuto, int ValSaturation,
                             bool ValDefualtPreset)
    : ID_Preset(ValID_Preset), NamePreset(ValNamePreset), Colorize(ValColorize), Opaque(ValOpaque),
      RenderOperaton(ValRenderOperaton), Contrast(ValContrast), ContrastAuto(ValContrastAuto),
      Saturation(ValSaturation), DefualtPreset(ValDefualtPreset)
{
}

// Clamps a copy, so an out-of-range value in the record survives and is written back on saving.
TToningSettings TPresetRecord::Settings() const
{
    return ClampToningSettings(TToningSettings{Colorize, Opaque, RenderOperaton, Contrast, ContrastAuto, Saturation});
}

// Growing the list can move the records, so pointers taken from GetItem must not be used after
// this call.
int TPresetManager::AddPreset(const TPresetRecord& record)
{
    List.push_back(record);
    return int(List.size()) - 1;
}

// Later records move down by one, which changes their index but not their ID; hold on to the ID
// and look it up with IndexOfId.
void TPresetManager::DelPreset(int idx)
{
    if (idx >= 0 && idx < length())
        List.erase(List.begin() + idx);
}

TPresetRecord* TPresetManager::GetItem(int idx) { return idx >= 0 && idx < length() ? &List[size_t(idx)] : nullptr; }

const TPresetRecord* TPresetManager::GetItem(int idx) const
{
    return idx >= 0 && idx < length() ? &List[size_t(idx)] : nullptr;
}

// With IDs 3 and 7 and a stored number of -1, the number rises to 4 and then to 8. It never falls,
// so deleting preset 7 afterwards still gives 8 and its ID is not handed out again.
int TPresetManager::GetNewMaxIDNumber()
{
    for (const TPresetRecord& r : List)
        if (r.ID_Preset >= Max_Number_Preset)
            Max_Number_Preset = r.ID_Preset + 1;
    return Max_Number_Preset;
}

// If two presets share an ID, the first in the list wins.
int TPresetManager::IndexOfId(int id) const
{
    for (int i = 0; i < length(); ++i)
        if (List[size_t(i)].ID_Preset == id)
            return i;
    return -1;
}

bool TPresetManager::HasName(const QString& name) const
{
    const QString lower = name.toLower();
    for (const TPresetRecord& r : List)
        if (r.NamePreset.toLower() == lower)
            return true;
    return false;
}

QString PresetLibrarySubPath() { return QStringLiteral("\\Presets\\PresetToningProject_.xml"); }

// Overwrites Max_Number_Preset but adds to whatever the list already holds. Without a count
// element the count is 0 and no preset is read.
void ReadPresetLibrary(const TProjectFile& file, TPresetManager& manager)
{
    TElementDocXML* e = PresetElement(file);
    const int count = e ? ReadInt(file, e, QStringLiteral("CountPresets"), 0) : 0;
    manager.Max_Number_Preset = e ? ReadInt(file, e, QStringLiteral("MaxNumberPreset"), -1) : -1;
    // A count far beyond what the file can hold marks a damaged file; the
    // elements that exist are read all the same.
    const int limit = e ? std::min(count, int(e->Elements().size())) : 0;
    for (int i = 0; i < limit; ++i) {
        TPresetRecord r;
        // A preset without a readable ID takes its position as its ID.
        r.ID_Preset = ReadInt(file, e, Indexed("ID_Preset", i), i);
        r.NamePreset = file.ReadString(e, Indexed("NamePreset", i), QString());
        r.Colorize = ReadInt(file, e, Indexed("Colorize", i), 33023);
        r.Opaque = ReadInt(file, e, Indexed("Opaque", i), 7);
        r.RenderOperaton = ReadInt(file, e, Indexed("RenderOperaton", i), 14);
        r.Contrast = ReadInt(file, e, Indexed("Contrast", i), 0);
        r.ContrastAuto = file.ReadBoolean(e, Indexed("ContrastAuto", i), false);
        r.Saturation = ReadInt(file, e, Indexed("Saturation", i), 0);
        r.DefualtPreset = file.ReadBoolean(e, Indexed("DefualtPreset", i), false);
        manager.AddPreset(r);
    }
}

void WritePresetLibrary(TProjectFile& file, const TPresetManager& manager)
{
    TElementDocXML* root = file.AddElementXML(kRootName, nullptr);
    file.WriteInteger(root, QStringLiteral("CountPresets"), manager.length());
    file.WriteInteger(root, QStringLiteral("MaxNumberPreset"), manager.Max_Number_Preset);
    for (int i = 0; i < manager.length(); ++i) {
        const TPresetRecord& r = manager.List[size_t(i)];
        file.WriteInteger(root, Indexed("ID_Preset", i), r.ID_Preset);
        file.WriteString(root, Indexed("NamePreset", i), r.NamePreset);
        file.WriteInteger(root, Indexed("Colorize", i), r.Colorize);
        // Changes the file only: the record in memory keeps its strength, and the two agree again
        // after the next load.
        file.WriteInteger(root, Indexed("Opaque", i), i == 0 ? 0 : r.Opaque);
        file.WriteInteger(root, Indexed("RenderOperaton", i), r.RenderOperaton);
        file.WriteInteger(root, Indexed("Contrast", i), r.Contrast);
        file.WriteBoolean(root, Indexed("ContrastAuto", i), r.ContrastAuto);
        file.WriteInteger(root, Indexed("Saturation", i), r.Saturation);
        file.WriteBoolean(root, Indexed("DefualtPreset", i), r.DefualtPreset);
    }
}

namespace {

// Gives either a complete list or an empty one; error may be null.
bool ReadFile(const QString& path, TPresetManager& manager, QString* error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = info.isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                  : QStringLiteral("\"%1\" is not a regular file.").arg(info.fileName());
        return false;
    }
    try {
        TProjectFile file;
        file.SetFileName(path);
        file.OpenFile(true);
        // Caught just below, so a document without a root is reported like any other unreadable
        // file.
        if (!file.GetRoot())
            throw EProjectFileError(QStringLiteral("No XML block"));
        // Cleared only once the document is open, and needed because ReadPresetLibrary appends.
        manager.Clear();
        manager.Max_Number_Preset = -1;
        ReadPresetLibrary(file, manager);
        file.CloseFile();
        return true;
    } catch (const EProjectFileError& e) {
        if (error)
            *error = e.Message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    // Drops the presets that were read before the exception.
    manager.Clear();
    return false;
}

}  // namespace

TPresetLoadResult LoadPresetLibraryFile(const QString& path, const QString& stockPath, TPresetManager& manager,
                                        QString* error)
{
    manager.Clear();
    manager.Max_Number_Preset = -1;
    const QFileInfo info(path);
    // A link whose target is gone does not count as existing, yet it is not treated as a missing
    // library. It goes on to ReadFile, fails there and ends as Failed without being renamed.
    if (!info.exists() && !info.isSymLink())
        return TPresetLoadResult::Created;
    if (ReadFile(path, manager, error))
        return TPresetLoadResult::Loaded;
    // Damaged: keep the user's file aside and start again from the stock copy.
    if (!info.isFile() || stockPath.isEmpty() || !SetFileAside(path))
        return TPresetLoadResult::Failed;
    // Kept apart from error, which goes on describing what was wrong with the user's file.
    QString stockError;
    if (QFileInfo(stockPath).isFile() && ReadFile(stockPath, manager, &stockError))
        return TPresetLoadResult::Replaced;
    // The user's file has already been moved, so the result is still Replaced, now with an empty
    // library. The number needs its own reset because Clear empties only the list.
    manager.Clear();
    manager.Max_Number_Preset = -1;
    return TPresetLoadResult::Replaced;
}

bool SavePresetLibraryFile(const QString& path, const TPresetManager& manager, QString* error)
{
    return WriteProjectFile(path, [&manager](TProjectFile& file) { WritePresetLibrary(file, manager); }, error);
}

// Without a check function the base name is returned as it is. If base and base_2 are taken, the
// result is base_3.
QString ProposePresetName(const QString& base, const std::function<bool(const QString&)>& isUnique)
{
    if (!isUnique || isUnique(base))
        return base;
    for (int n = 2;; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n);
        // The limit ends the loop even if isUnique rejects everything; the name returned then,
        // with number 1000001, may already be in use.
        if (isUnique(name) || n > 1000000)
            return name;
    }
}

}  // namespace DlgToning
