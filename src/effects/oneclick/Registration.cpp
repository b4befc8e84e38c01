// The Effects menu's one-click art, tunnel, optics and HDR items (after
// "Пластические", before the catalogue item) and macro operation 35.
#include "effects/oneclick/OneClickEffects.h"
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

// The four submenus; their items are the rows of the one-click table.
// clang-format off
constexpr TMenuRow kMenu[] = {
    {"ArtEffectsMI", "N21", "Художественные", "N143", true},
    {"TunnelEffectsMI", "N21", "Эффекты тоннеля", "ArtEffectsMI", true},
    {"OpticsEffectsMI", "N21", "Эффекты оптики", "TunnelEffectsMI", true},
    {"HDREffectsMI", "N21", "Эффекты HDR", "OpticsEffectsMI", true},
};
// clang-format on

}  // namespace

void QvRegister_effects_oneclick(TSubsystemRegistry& r)
{
    const auto add = [&r](const TMenuRow& row) {
        TSubsystemRegistry::TMenuItem item{QString::fromUtf8(row.name), QString::fromUtf8(row.parent),
                                           QString::fromUtf8(row.caption),
                                           row.after ? QString::fromUtf8(row.after) : QString(), QString()};
        item.menu = row.menu;
        r.AddMenuItem(item);
    };
    for (const TMenuRow& row : kMenu)
        add(row);
    int count = 0;
    const TOneClickEffect* effects = OneClickEffectTable(&count);
    for (int i = 0; i < count; ++i)
        if (effects[i].menuItem)
            add({effects[i].menuItem, effects[i].menuParent, effects[i].caption, effects[i].menuAfter, false});
    r.Attach(QStringLiteral("effects: one-click commands"), 796, AttachEffectCommands);
}
