/*
 * Keeps an ordered list of RAW development presets and moves it between memory and an XML project
 * file. Loading empties the manager, reads numbered elements into records, clamps each one and
 * appends it; saving walks the list and writes one numbered element per record. A path with
 * nothing at it gets a new library holding no presets. The reader and the writer share tag names
 * and numbering, so a change to one needs the same change in the other.
 */
#include "document/raw/RawPresets.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cmath>

#include "shell/project/ProjectFile.h"

namespace DlgOpenRAW {

namespace {

// Names the root element and also prefixes the numbered preset elements, as in PresetRAWProject0,
// so changing it loses the presets of libraries already written.
const QString kRoot = QStringLiteral("PresetRAWProject");
const QString kCount = QStringLiteral("CountPresets");

int ReadInt(const TProjectFile& f, TElementDocXML* e, const QString& tag, int def)
{
    // A value outside int falls back to the default instead of being cut to 32 bits: a Gamma of
    // 3000000000 gives 222, while 500 fits, passes through and is lowered to 400 by Clamp.
    const qint64 v = f.ReadInteger(e, tag, def);
    return v < INT_MIN || v > INT_MAX ? def : int(v);
}

}  // namespace

void TPresetRecord::Clamp()
{
    Gamma = std::clamp(Gamma, 1, 400);
    WhiteBalanceRed = std::clamp(WhiteBalanceRed, 0, 30000);
    WhiteBalanceGreen = std::clamp(WhiteBalanceGreen, 0, 30000);
    WhiteBalanceBlue = std::clamp(WhiteBalanceBlue, 0, 30000);
    ExpoShift = std::clamp(ExpoShift, -8, 12);
    // std::clamp hands a NaN back unchanged, so finiteness is tested first; infinities become 0
    // too, not the nearer limit.
    ExpoPreserve = std::isfinite(ExpoPreserve) ? std::clamp(ExpoPreserve, 0.0f, 100.0f) : 0.0f;
    BlackCommon = std::clamp(BlackCommon, -100, 100);
    FBDD = std::clamp(FBDD, 0, 2);
    ImpulseNoiseSuppressClean = std::clamp(ImpulseNoiseSuppressClean, 0, 10);
    ImpulseNoiseSuppressColor = std::clamp(ImpulseNoiseSuppressColor, 0, 10);
}

void CopyPreset2(const TPresetRecord* src, TPresetRecord* dst)
{
    // With either pointer null the target stays as it was.
    if (!src || !dst)
        return;
    // These three fields belong to the target, so they are saved before the whole-record
    // assignment overwrites them and put back afterwards.
    const QString name = dst->NamePreset;
    const bool autoBlack = dst->BlackLevelAuto, manualBlack = dst->BlackLevelManual;
    *dst = *src;
    dst->NamePreset = name;
    dst->BlackLevelAuto = autoBlack;
    dst->BlackLevelManual = manualBlack;
}

int TPresetManager::AddPreset(const TPresetRecord& record)
{
    // Neither duplicate names nor ranges are checked here; the returned index is that of the new
    // last record.
    List.push_back(record);
    return length() - 1;
}

void TPresetManager::DelPreset(int idx)
{
    // An index out of range is ignored. Later records move down by one: deleting 2 of five turns 3
    // and 4 into 2 and 3.
    if (idx >= 0 && idx < length())
        List.erase(List.begin() + idx);
}

// The pointer leads into List itself, so don't keep it across AddPreset or DelPreset, which may
// move the records.
TPresetRecord* TPresetManager::GetItem(int idx) { return idx >= 0 && idx < length() ? &List[size_t(idx)] : nullptr; }

const TPresetRecord* TPresetManager::GetItem(int idx) const
{
    return idx >= 0 && idx < length() ? &List[size_t(idx)] : nullptr;
}

bool TPresetManager::HasName(const QString& name) const
{
    // Both sides are lowered, so names differing only in case count as the same.
    const QString lower = name.toLower();
    return std::any_of(List.begin(), List.end(), [&](const TPresetRecord& r) { return r.NamePreset.toLower() == lower; });
}

QString ProjectFileNameXML() { return QStringLiteral("\\Presets\\PresetRAWProject") + QStringLiteral(".xml"); }

void ReadRawPresetLibrary(const TProjectFile& file, TPresetManager& manager)
{
    // Records are appended to whatever the manager holds; LoadRawPresetLibrary clears it
    // beforehand.
    TElementDocXML* root = file.GetRoot();
    if (!root)
        return;
    TElementDocXML* countHolder = file.GetElementXML(kRoot, root);
    // The count is taken from a nested element when there is one, else from the root, where the
    // writer puts it. With no count, 17 is assumed and the limit below trims it: five elements
    // leave indexes 0 to 4. A negative count reads nothing.
    const int count = ReadInt(file, countHolder ? countHolder : root, kCount, 17);
    // A count beyond the elements there are only finds missing presets.
    const int limit = std::min(count, int(root->Elements().size()));
    for (int i = 0; i < limit; ++i) {
        TElementDocXML* e = file.GetElementXML(kRoot + QString::number(i), root);
        // A missing number is skipped, so the presets after it take lower positions in the list
        // than in the file.
        if (!e)
            continue;
        TPresetRecord r(file.ReadString(e, QStringLiteral("NamePreset"), QString()));
        r.Gamma = ReadInt(file, e, QStringLiteral("Gamma"), 222);
        r.WhiteBalanceAutomatic = file.ReadBoolean(e, QStringLiteral("WhiteBalanceAutomatic"), false);
        r.WhiteBalanceCamera = file.ReadBoolean(e, QStringLiteral("WhiteBalanceCamera"), false);
        r.WhiteBalanceManual = file.ReadBoolean(e, QStringLiteral("WhiteBalanceManual"), false);
        r.WhiteBalanceRed = ReadInt(file, e, QStringLiteral("WhiteBalanceRed"), 0);
        r.WhiteBalanceGreen = ReadInt(file, e, QStringLiteral("WhiteBalanceGreen"), 0);
        r.WhiteBalanceBlue = ReadInt(file, e, QStringLiteral("WhiteBalanceBlue"), 0);
        r.ExpoShift = ReadInt(file, e, QStringLiteral("ExpoShift"), 0);
        r.ExpoPreserve = float(ReadInt(file, e, QStringLiteral("ExpoPreserve"), 0));
        r.BlackCommon = ReadInt(file, e, QStringLiteral("BlackCommon"), 0);
        r.FBDD = ReadInt(file, e, QStringLiteral("FBDD"), 0);
        r.ImpulseNoiseSuppressClean = ReadInt(file, e, QStringLiteral("ImpulseNoiseSuppressClean"), 0);
        r.ImpulseNoiseSuppressColor = ReadInt(file, e, QStringLiteral("ImpulseNoiseSuppressColor"), 0);
        // The black-level mode is not part of a stored preset: a preset read
        // back has neither flag and applies BlackCommon as an offset from the
        // file's own level. Libraries that carry the two flags (written by
        // earlier versions) read the same way; the flags are dropped on the
        // next write.
        r.Clamp();
        manager.AddPreset(r);
    }
}

void WriteRawPresetLibrary(TProjectFile& file, const TPresetManager& manager)
{
    TElementDocXML* root = file.AddElementXML(kRoot, nullptr);
    file.WriteInteger(root, kCount, manager.length());
    for (int i = 0; i < manager.length(); ++i) {
        // The element number is the list position, which is how the order survives a reload.
        // Values go out as held, without clamping; the limits are applied when they are read back.
        const TPresetRecord& r = manager.List[size_t(i)];
        TElementDocXML* e = file.AddElementXML(kRoot + QString::number(i), root);
        file.WriteString(e, QStringLiteral("NamePreset"), r.NamePreset);
        file.WriteInteger(e, QStringLiteral("Gamma"), r.Gamma);
        file.WriteBoolean(e, QStringLiteral("WhiteBalanceAutomatic"), r.WhiteBalanceAutomatic);
        file.WriteBoolean(e, QStringLiteral("WhiteBalanceCamera"), r.WhiteBalanceCamera);
        file.WriteBoolean(e, QStringLiteral("WhiteBalanceManual"), r.WhiteBalanceManual);
        file.WriteInteger(e, QStringLiteral("WhiteBalanceRed"), r.WhiteBalanceRed);
        file.WriteInteger(e, QStringLiteral("WhiteBalanceGreen"), r.WhiteBalanceGreen);
        file.WriteInteger(e, QStringLiteral("WhiteBalanceBlue"), r.WhiteBalanceBlue);
        file.WriteInteger(e, QStringLiteral("ExpoShift"), r.ExpoShift);
        file.WriteDouble(e, QStringLiteral("ExpoPreserve"), double(r.ExpoPreserve));
        file.WriteInteger(e, QStringLiteral("BlackCommon"), r.BlackCommon);
        file.WriteInteger(e, QStringLiteral("FBDD"), r.FBDD);
        file.WriteInteger(e, QStringLiteral("ImpulseNoiseSuppressClean"), r.ImpulseNoiseSuppressClean);
        file.WriteInteger(e, QStringLiteral("ImpulseNoiseSuppressColor"), r.ImpulseNoiseSuppressColor);
    }
    file.WriteInteger(root, kCount, manager.length());
}

TRawPresetLoad LoadRawPresetLibrary(const QString& path, TPresetManager& manager, QString* error)
{
    manager.Clear();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one. The isSymLink test sends that case
    // on to the regular-file check, which fails, instead of creating a library through the link.
    if (!info.exists() && !info.isSymLink()) {
        // The result of mkpath is not looked at; the save that follows decides between Created and
        // Failed.
        QDir().mkpath(info.absolutePath());
        return SaveRawPresetLibrary(path, manager, error) ? TRawPresetLoad::Created : TRawPresetLoad::Failed;
    }
    try {
        if (!info.isFile())
            throw EProjectFileError(info.isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                 : QStringLiteral("\"%1\" is not a regular file.").arg(info.fileName()));
        TProjectFile file;
        file.SetFileName(path);
        file.OpenFile(true);
        if (!file.GetRoot())
            throw EProjectFileError(QStringLiteral("No XML block"));
        ReadRawPresetLibrary(file, manager);
        file.CloseFile();
        return TRawPresetLoad::Loaded;
    } catch (const EProjectFileError& e) {
        // The caller may pass null when it does not want the reason.
        if (error)
            *error = e.Message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    // An exception can come after some presets were already added, so the list is emptied again
    // and Failed never leaves a partial library.
    manager.Clear();
    return TRawPresetLoad::Failed;
}

bool SaveRawPresetLibrary(const QString& path, const TPresetManager& manager, QString* error)
{
    return WriteProjectFile(path, [&manager](TProjectFile& file) { WriteRawPresetLibrary(file, manager); }, error);
}

}  // namespace DlgOpenRAW
