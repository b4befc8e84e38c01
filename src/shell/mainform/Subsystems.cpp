/*
 * Collects the parts and menu items that subsystems register and runs the parts on a main window
 * in two rounds. The registry is filled on first use and is constant afterwards. AttachSubsystems
 * runs the shell's own commands and then the ordinary parts, and AttachSubsystemsAfterFirstPaint
 * runs the deferred ones.
 */
#include "shell/mainform/Subsystems.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

#include "shell/mainform/TMainForm.h"

// Defined in the generated list of the build: calls every folder's registration.
void QvRegisterAllSubsystems(TSubsystemRegistry& registry);

void AttachShellCommands(TMainForm* mainForm);
void AttachShellFrame(TMainForm* mainForm);

void TSubsystemRegistry::Attach(const QString& name, int order, TAttach attach)
{
    m_parts.push_back(TPart{name, order, std::move(attach)});
}

void TSubsystemRegistry::AttachAfterFirstPaint(const QString& name, int order, TAttach attach)
{
    m_parts.push_back(TPart{name, order, std::move(attach), true});
}

void TSubsystemRegistry::AddMenuItem(const TMenuItem& item)
{
    m_menuItems.push_back(item);
}

std::vector<TSubsystemRegistry::TPart> TSubsystemRegistry::Parts() const
{
    std::vector<TPart> parts = m_parts;
    // Stable sorting keeps registration order among equals: orders 20, 10, 10 give both tens as
    // registered, then 20.
    std::stable_sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.order < b.order; });
    return parts;
}

QStringList TSubsystemRegistry::Names() const
{
    QStringList names;
    for (const TPart& p : Parts())
        names << p.name;
    return names;
}

const TSubsystemRegistry& Subsystems()
{
    static const TSubsystemRegistry registry = [] {
        TSubsystemRegistry r;
        QvRegisterAllSubsystems(r);
        return r;
    }();
    return registry;
}

void AttachSubsystems(TMainForm* mainForm)
{
    AttachShellCommands(mainForm);
    AttachShellFrame(mainForm);
    for (const TSubsystemRegistry::TPart& part : Subsystems().Parts())
        if (!part.afterFirstPaint)
            part.attach(mainForm);
}

void AttachSubsystemsAfterFirstPaint(TMainForm* mainForm)
{
    const char* const kAttached = "qv.partsAfterFirstPaint";
    if (mainForm->property(kAttached).toBool())
        return;
    // Set before the parts run, so a nested call from one of them returns at once.
    mainForm->setProperty(kAttached, true);
    for (const TSubsystemRegistry::TPart& part : Subsystems().Parts())
        if (part.afterFirstPaint)
            part.attach(mainForm);
}
