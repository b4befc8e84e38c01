#pragma once

// The toning preset library: named sets of the six toning settings, kept in
// one container file in the per-user data folder and shown as a strip of
// thumbnails (thumbnail i is preset i).

#include <QString>

#include <functional>
#include <vector>

#include "corrections/toning/ToningOps.h"

class TProjectFile;
class TElementDocXML;

namespace DlgToning {

// One preset. ID -1 marks the untoned entry.
class TPresetRecord {
public:
    TPresetRecord() = default;
    TPresetRecord(int ValID_Preset, const QString& ValNamePreset, int ValColorize, int ValOpaque, int ValRenderOperaton,
                  int ValContrast, bool ValContrastAuto, int ValSaturation, bool ValDefualtPreset);

    int ID_Preset = 0;
    QString NamePreset;
    int Colorize = 33023;
    int Opaque = 7;
    int RenderOperaton = 14;
    int Contrast = 0;
    bool ContrastAuto = false;
    int Saturation = 0;
    bool DefualtPreset = false;  // a stock preset: cannot be deleted

    TToningSettings Settings() const;
    bool operator==(const TPresetRecord&) const = default;
};

// The library in memory, in the order of the file and of the strip.
class TPresetManager {
public:
    std::vector<TPresetRecord> List;
    // The number handed out for the next new preset; -1 for a new manager.
    int Max_Number_Preset = -1;

    void Clear() { List.clear(); }
    // Appends and returns the new index.
    int AddPreset(const TPresetRecord& record);
    // Removes the record at idx; nothing for an index outside the list.
    void DelPreset(int idx);
    // The record at idx, or nullptr.
    TPresetRecord* GetItem(int idx);
    const TPresetRecord* GetItem(int idx) const;
    int length() const { return int(List.size()); }
    // Raises Max_Number_Preset to the highest ID + 1 when that is larger and
    // returns it; the call itself does not advance it.
    int GetNewMaxIDNumber();
    // The index of the preset with that ID, or -1.
    int IndexOfId(int id) const;
    // True when a preset has this name, compared in Unicode lower case.
    bool HasName(const QString& name) const;
};

// The library's file name under the per-user data folder.
QString PresetLibrarySubPath();  // "\Presets\PresetToningProject_.xml"

// Reads the presets of an opened container: the root's child
// "PresetToningProject" (exact case) or else the root itself; element names
// are compared without regard to case, the first match counts, and missing
// or unreadable values take their defaults.
void ReadPresetLibrary(const TProjectFile& file, TPresetManager& manager);
// Writes the whole library into the container's document (the first
// preset's strength always as 0).
void WritePresetLibrary(TProjectFile& file, const TPresetManager& manager);

enum class TPresetLoadResult {
    Loaded,    // read from the file
    Created,   // no file: an empty one was created
    Replaced,  // the file was damaged: set aside and the stock library read
    Failed,    // nothing could be read; the file must not be overwritten
};
// Loads the library file at path into manager (cleared first). A damaged
// file is renamed to "<path>.damaged" and the stock copy (stockPath) read
// in its place. error receives the reader's words on failure.
TPresetLoadResult LoadPresetLibraryFile(const QString& path, const QString& stockPath, TPresetManager& manager,
                                        QString* error);
// Writes the library whole through a temporary file renamed over the old
// one; the old file is untouched on failure.
bool SavePresetLibraryFile(const QString& path, const TPresetManager& manager, QString* error);

// "Новый пресет", then "Новый пресет_2", "Новый пресет_3"... the first that
// isUnique accepts.
QString ProposePresetName(const QString& base, const std::function<bool(const QString&)>& isUnique);

}  // namespace DlgToning
