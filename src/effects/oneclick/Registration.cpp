// The Effects menu's one-click art, tunnel, optics and HDR items (after
// "Пластические", before the catalogue item) and macro operation 35.
#include "shell/mainform/Subsystems.h"

void AttachEffectCommands(TMainForm* form);

namespace {

struct TMenuRow {
    const char* name;
    const char* parent;
    const char* caption;
    const char* after;
    bool menu;
};

// clang-format off
constexpr TMenuRow kMenu[] = {
    {"ArtEffectsMI", "N21", "Художественные", "N143", true},
    {"N173", "ArtEffectsMI", "Барельеф", nullptr, false},
    {"N178", "ArtEffectsMI", "Цветной рельеф", "N173", false},
    {"N175", "ArtEffectsMI", "Акварель", "N178", false},
    {"N174", "ArtEffectsMI", "Мокрое стекло", "N175", false},
    {"N176", "ArtEffectsMI", "Эффект ряби", "N174", false},
    {"N180", "ArtEffectsMI", "Изморозь", "N176", false},
    {"TunnelEffectsMI", "N21", "Эффекты тоннеля", "ArtEffectsMI", true},
    {"N184", "TunnelEffectsMI", "Обычный тоннель", nullptr, false},
    {"N187", "TunnelEffectsMI", "Глубокий тоннель", "N184", false},
    {"N185", "TunnelEffectsMI", "Эффект пирамиды", "N187", false},
    {"OpticsEffectsMI", "N21", "Эффекты оптики", "TunnelEffectsMI", true},
    {"N193", "OpticsEffectsMI", "Отдаление", nullptr, false},
    {"N197", "OpticsEffectsMI", "Сильное отдаление", "N193", false},
    {"N194", "OpticsEffectsMI", "Приближение", "N197", false},
    {"N199", "OpticsEffectsMI", "Сильное приближение", "N194", false},
    {"N195", "OpticsEffectsMI", "Эффект линзы", "N199", false},
    {"HDREffectsMI", "N21", "Эффекты HDR", "OpticsEffectsMI", true},
    {"HDR2", "HDREffectsMI", "Псевдо HDR", nullptr, false},
    {"HDR3", "HDREffectsMI", "Контрастный HDR", "HDR2", false},
    {"N216", "HDREffectsMI", "Максимальная детализация", "HDR3", false},
};
// clang-format on

}  // namespace

void QvRegister_effects_oneclick(TSubsystemRegistry& r)
{
    for (const TMenuRow& row : kMenu) {
        TSubsystemRegistry::TMenuItem item{QString::fromUtf8(row.name), QString::fromUtf8(row.parent),
                                           QString::fromUtf8(row.caption),
                                           row.after ? QString::fromUtf8(row.after) : QString(), QString()};
        item.menu = row.menu;
        r.AddMenuItem(item);
    }
    r.Attach(QStringLiteral("effects: one-click commands"), 796, AttachEffectCommands);
}
