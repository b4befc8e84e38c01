// Writes the stock toning preset library, Presets/PresetToningProject_.xml:
// the untoned entry first (ID -1), then a dozen looks covering every blend
// mode. Each user's copy is made from it the first time the toning dialog
// opens.
#include <QDir>

#include "corrections/toning/ToningPresets.h"
#include "platform/imagesuite/LayerBlend.h"
#include "tools/datagen/Generators.h"

namespace {

bool WriteToningPresets(const QString& programDir)
{
    using DlgToning::TPresetRecord;
    const QString dir = programDir + QStringLiteral("/Presets");
    if (!QDir().mkpath(dir))
        return false;
    // Colours as Windows colour values: red in the low byte.
    auto rgb = [](int r, int g, int b) { return r | (g << 8) | (b << 16); };
    const TPresetRecord stock[] = {
        {-1, QStringLiteral("Без тонирования"), rgb(255, 128, 0), 0, ielNormal, 0, false, 0, true},
        {1, QStringLiteral("Сепия"), rgb(172, 122, 51), 24, ielColor, 10, false, -40, true},
        {2, QStringLiteral("Тёплый"), rgb(236, 138, 0), 12, ielOverlay, 0, true, 0, true},
        {3, QStringLiteral("Холодный"), rgb(0, 109, 255), 12, ielOverlay, 0, true, -10, true},
        {4, QStringLiteral("Цианотипия"), rgb(0, 70, 160), 30, ielColor, 20, false, -100, true},
        {5, QStringLiteral("Винтаж"), rgb(235, 177, 19), 14, ielSoftLight, -15, false, -35, true},
        {6, QStringLiteral("Закат"), rgb(243, 132, 23), 16, ielHardLight, 10, false, 10, true},
        {7, QStringLiteral("Под водой"), rgb(0, 194, 177), 14, ielScreen, 15, false, -20, true},
        {8, QStringLiteral("Лунный свет"), rgb(29, 53, 234), 10, ielAverage, 20, false, -60, true},
        {9, QStringLiteral("Золото"), rgb(255, 213, 0), 10, ielAdd, -10, false, 0, true},
        {10, QStringLiteral("Негатив"), rgb(255, 255, 255), 30, ielSub, 0, false, 0, true},
        {11, QStringLiteral("Изумруд"), rgb(0, 141, 0), 12, ielSoftLight, 0, true, -20, true},
        {12, QStringLiteral("Пурпур"), rgb(227, 24, 227), 8, ielNormal, 0, false, 0, true},
    };
    DlgToning::TPresetManager library;
    for (const TPresetRecord& r : stock)
        library.AddPreset(r);
    library.GetNewMaxIDNumber();
    return DlgToning::SavePresetLibraryFile(dir + QStringLiteral("/PresetToningProject_.xml"), library, nullptr);
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"toning presets", &WriteToningPresets});

}  // namespace
