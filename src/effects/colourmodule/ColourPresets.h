#pragma once

// Named presets of the colour module, kept in the per-user "preset.conf":
// a small INI text of our own, UTF-8, one section per preset:
//
//     ; comment
//     [Тёплый свет]
//     temperature=30
//     tint=0
//     hue=0
//     saturation=10
//     vibrance=15
//     shadows=0,0,-10        (red, green, blue shift)
//     midtones=0,0,0
//     highlights=10,0,0
//     curve=0:0 64:60 192:200 255:255
//
// Keys left out keep their neutral value; unknown keys are skipped (a newer
// file still reads). Anything else (a line that is neither, a value that
// is not a number in range, a key before the first section, a name given
// twice, a file over 256 KB or not UTF-8) makes the file damaged.

#include <QByteArray>
#include <QString>

#include <vector>

#include "effects/colourmodule/ColourOps.h"

struct TColourPreset {
    QString name;
    TColorMagicParams params;
    bool operator==(const TColourPreset&) const = default;
};

constexpr qint64 kPresetFileCap = 256 * 1024;

// The starting presets (also what the data generator writes).
std::vector<TColourPreset> BuiltInColourPresets();

// Parses the text; false with the reason (and the line) when damaged.
bool ParseColourPresets(const QByteArray& text, std::vector<TColourPreset>& out, QString* error);
QByteArray FormatColourPresets(const std::vector<TColourPreset>& presets);

// The presets of a file. A missing file gives the built-in presets. A
// damaged one is set aside (renamed to "<name>.damaged", replacing an older
// one) and the built-in presets come back; `notice` then says so.
std::vector<TColourPreset> LoadColourPresets(const QString& path, QString* notice);
// Writes the file atomically; false with the reason.
bool SaveColourPresets(const QString& path, const std::vector<TColourPreset>& presets, QString* error);
