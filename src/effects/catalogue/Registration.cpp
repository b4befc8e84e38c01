// The effects catalogue window: the Эффекты menu's category items, its
// function ids, and macro operation 36.
#include "shell/mainform/Subsystems.h"

// Declared by hand here, so the signature must stay equal to the definition in
// MainFormEffectCatalogue.cpp, or the link fails.
void AttachEffectCatalogue(TMainForm* form);

void QvRegister_effects_catalogue(TSubsystemRegistry& r)
{
    // The item names must match those in kCodes, since AttachEffectCatalogue binds its commands by
    // them. From the second entry to N168, the fourth string names the item added just before, so
    // inserting or removing one means adjusting its follower.
    r.AddMenuItem({QStringLiteral("N105"), QStringLiteral("N21"), QStringLiteral("Цветовые"), QString(), QString()});
    r.AddMenuItem({QStringLiteral("N100"), QStringLiteral("N21"), QStringLiteral("Световые"), QStringLiteral("N105"), QString()});
    r.AddMenuItem({QStringLiteral("N104"), QStringLiteral("N21"), QStringLiteral("Базовые"), QStringLiteral("N100"), QString()});
    r.AddMenuItem({QStringLiteral("N101"), QStringLiteral("N21"), QStringLiteral("Геометрические"), QStringLiteral("N104"), QString()});
    r.AddMenuItem({QStringLiteral("N102"), QStringLiteral("N21"), QStringLiteral("Стилизация"), QStringLiteral("N101"), QString()});
    r.AddMenuItem({QStringLiteral("N103"), QStringLiteral("N21"), QStringLiteral("Природные"), QStringLiteral("N102"), QString()});
    r.AddMenuItem({QStringLiteral("N168"), QStringLiteral("N21"), QStringLiteral("Составные"), QStringLiteral("N103"), QString()});
    r.AddMenuItem({QStringLiteral("N107"), QStringLiteral("N21"), QStringLiteral("Каталог эффектов "), QStringLiteral("HDREffectsMI"), QString()});
    // Hands over the function without calling it; the commands are bound once the registry runs it
    // with a main form.
    r.Attach(QStringLiteral("effects: catalogue"), 795, AttachEffectCatalogue);
}
