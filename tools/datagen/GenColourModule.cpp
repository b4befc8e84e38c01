// Writes preset.conf, the colour module's starting presets, into the
// program folder (each user gets a copy on first use).
#include <QDir>

#include "effects/colourmodule/ColourPresets.h"
#include "tools/datagen/Generators.h"

namespace {

bool WriteColourModulePresets(const QString& programDir)
{
    return SaveColourPresets(QDir(programDir).filePath(QStringLiteral("preset.conf")), BuiltInColourPresets(),
                             nullptr);
}

const bool registered = RegisterDataGenerator({"colour module presets", &WriteColourModulePresets});

}  // namespace
