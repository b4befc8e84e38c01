#pragma once

// The montage at the full resolution of its sources: every layer rebuilt
// from its original (cut out with its selection grown to the new size,
// masked, turned), every upper layer's place and shown size grown with the
// background, then flattened for the main picture or for a file. No
// widgets; the window calls these and shows what they say.

#include <QString>
#include <QStringList>

#include <vector>

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/TagBitmap.h"

class TMontageModel;

// The montage as it stands (layers and records), kept in memory so a render
// that fails half-way, or a save, can put the window back exactly.
class TMontageState {
public:
    explicit TMontageState(const TMontageModel& model);
    void RestoreTo(TMontageModel& model) const;

private:
    TLayeredCanvas m_canvas;
    std::vector<TTagBitmap> m_records;
    bool m_firstLayerMiss = false;
};

// The layers whose full-size source is no longer a readable file (moved or
// deleted since it was added), by view layer, with their list names.
struct TMissingSource {
    int Layer = 0;
    QString Name;
    QString File;
};
std::vector<TMissingSource> MissingSources(const TMontageModel& model);

// The full-size picture of a record's source: the main picture for
// "MainImg", a new development with the stored settings for camera RAW, the
// file itself otherwise.
bool LoadFullSizeSource(TMontageModel& model, const TTagBitmap& record, TBitmap32& out, QString* error);

// Rebuilds every layer at full size in place; the layers stay separate.
// A source that is missing is rebuilt from its work copy. On any failure
// (a source that cannot be read, no memory) the montage is put back as it
// was and false comes with the reason. selKoef gets the background's factor
// (full-size width / work-copy width).
bool ReCaclToTrueSize(TMontageModel& model, QString* error, double* selKoef = nullptr);

// Whether a file of this extension keeps the montage's transparency (png,
// gif, tif, tiff, psd; with or without the dot, any case).
bool KeepsTransparency(const QString& ext);

// The montage flattened over white (transparent parts come out white),
// opaque: what "Применить" hands to the main picture.
TBitmap32 MergeMontageOverWhite(const TLayeredCanvas& canvas);
// The montage flattened for a file of extension ext: pixels of alpha below 2
// count as fully transparent; transparency is kept where the format keeps
// it, else the montage lies on white.
TBitmap32 MergeMontageForFile(const TLayeredCanvas& canvas, const QString& ext);

// "Применить": the full-size render flattened over white. On failure the
// montage is as it was.
bool RenderMontageForApply(TMontageModel& model, TBitmap32& out, QString* error);
// "Сохранить в файл...": the full-size render written by the file's
// extension (".png" added when it has none; the written name in *written);
// the working montage is put back afterwards in every case. The file is
// replaced only when it was written completely.
bool SaveMontageToFile(TMontageModel& model, const QString& path, QString* error, QString* written = nullptr);
