#pragma once

// Camera RAW development presets: named sets of the RAW dialog's main
// settings, kept in one container file in the per-user data folder.

#include <QString>

#include <vector>

class TProjectFile;

namespace DlgOpenRAW {

class TPresetRecord {
public:
    TPresetRecord() = default;
    explicit TPresetRecord(const QString& ValNamePreset) : NamePreset(ValNamePreset) {}

    QString NamePreset;
    int Gamma = 222;
    bool WhiteBalanceAutomatic = false, WhiteBalanceCamera = false, WhiteBalanceManual = false;
    int WhiteBalanceRed = 0, WhiteBalanceGreen = 0, WhiteBalanceBlue = 0;
    int ExpoShift = 0;
    float ExpoPreserve = 0;
    bool BlackLevelAuto = false, BlackLevelManual = false;  // in memory only, never in the library
    int BlackCommon = 0;  // the black-level slider's offset, not the level
    int FBDD = 0;
    int ImpulseNoiseSuppressClean = 0, ImpulseNoiseSuppressColor = 0;

    // Brings every value into the dialog's ranges.
    void Clamp();
    bool operator==(const TPresetRecord&) const = default;
};

// Copies every setting but the name and the black-level mode.
void CopyPreset2(const TPresetRecord* src, TPresetRecord* dst);

class TPresetManager {
public:
    std::vector<TPresetRecord> List;

    void Clear() { List.clear(); }
    int AddPreset(const TPresetRecord& record);
    // Nothing for an index outside the list.
    void DelPreset(int idx);
    // nullptr outside 0 .. length() - 1.
    TPresetRecord* GetItem(int idx);
    const TPresetRecord* GetItem(int idx) const;
    int length() const { return int(List.size()); }
    // Whether a preset has this name, compared without regard to case.
    bool HasName(const QString& name) const;
};

// "\Presets\PresetRAWProject.xml" under the per-user data folder.
QString ProjectFileNameXML();

// Reads the presets of an opened container. A missing count reads as 17;
// missing presets are skipped; missing values take their defaults and
// values outside the dialog's ranges are clamped.
void ReadRawPresetLibrary(const TProjectFile& file, TPresetManager& manager);
void WriteRawPresetLibrary(TProjectFile& file, const TPresetManager& manager);

enum class TRawPresetLoad {
    Loaded,   // read from the file
    Created,  // there was none: an empty library was written
    Failed,   // the file could not be read: it must not be overwritten
};
TRawPresetLoad LoadRawPresetLibrary(const QString& path, TPresetManager& manager, QString* error);
// Writes the whole library through a temporary file renamed over the old one.
bool SaveRawPresetLibrary(const QString& path, const TPresetManager& manager, QString* error);

}  // namespace DlgOpenRAW
