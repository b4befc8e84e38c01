#include "shell/settings/WindowPlacement.h"

#include <QWidget>

#include <cmath>

#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

std::optional<int> ReadOptionalInteger(const TRegistry& registry, const QString& name)
{
    try {
        if (registry.ValueExists(name))
            return registry.ReadInteger(name);
    } catch (const ERegistryException&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<TWindowPlacement> LoadMainWindowPlacement()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!registry.KeyExists(ProgramRegistryKey) || !registry.OpenKeyReadOnly(ProgramRegistryKey))
        return std::nullopt;
    TWindowPlacement placement;
    try {
        placement.firstOpen = registry.ValueExists(RegValue::MainFormFirstOpen)
            && registry.ReadBool(RegValue::MainFormFirstOpen);
    } catch (const ERegistryException&) {
        placement.firstOpen = false;
    }
    placement.state = ReadOptionalInteger(registry, RegValue::MainWindowState);
    placement.x = ReadOptionalInteger(registry, RegValue::MainWindowX);
    placement.y = ReadOptionalInteger(registry, RegValue::MainWindowY);
    placement.cx = ReadOptionalInteger(registry, RegValue::MainWindowCX);
    placement.cy = ReadOptionalInteger(registry, RegValue::MainWindowCY);
    return placement;
}

void SaveMainWindowPlacement(bool minimized, bool maximized, const QRect& lastNormal)
{
    TRegistry registry;
    if (!OpenProgramRegistryKey(&registry))
        throw ERegistryException("Cannot open the program's settings key");
    registry.WriteBool(RegValue::MainFormFirstOpen, true);
    registry.WriteInteger(RegValue::MainWindowState, (maximized && !minimized) ? 2 : 0);
    registry.WriteInteger(RegValue::MainWindowX, lastNormal.x());
    registry.WriteInteger(RegValue::MainWindowY, lastNormal.y());
    registry.WriteInteger(RegValue::MainWindowCX, lastNormal.width());
    registry.WriteInteger(RegValue::MainWindowCY, lastNormal.height());
}

TMainWindowPlacementDecision FirstRunPlacement(const QRect& screen)
{
    TMainWindowPlacementDecision decision;
    decision.isFirstRun = true;
    // Nearest integer with halves to the even neighbour; the offsets use
    // integer division.
    const int width = static_cast<int>(std::nearbyint(0.7 * screen.width()));
    const int height = static_cast<int>(std::nearbyint(0.7 * screen.height()));
    decision.normalGeometry = QRect(screen.x() + (screen.width() - width) / 2,
                                    screen.y() + (screen.height() - height) / 2, width, height);
    decision.maximized = true;
    return decision;
}

TMainWindowPlacementDecision DecideMainWindowPlacement(const std::optional<TWindowPlacement>& stored,
                                                       const QRect& designed, const QRect& screen)
{
    TMainWindowPlacementDecision decision;
    decision.normalGeometry = designed;
    if (!stored) {
        decision.keepDesigned = true;
        return decision;
    }
    if (!stored->firstOpen)
        return FirstRunPlacement(screen);

    QRect& g = decision.normalGeometry;
    if (stored->x)
        g.moveLeft(*stored->x);
    if (stored->y)
        g.moveTop(*stored->y);
    if (stored->cx)
        g.setWidth(*stored->cx);
    if (stored->cy)
        g.setHeight(*stored->cy);
    decision.maximized = stored->state.has_value() && *stored->state != 0;
    return decision;
}

void ApplyMainWindowPlacement(QWidget* window, const TMainWindowPlacementDecision& decision)
{
    if (!window || decision.keepDesigned)
        return;
    window->setWindowState(Qt::WindowNoState);
    window->move(decision.normalGeometry.topLeft());
    window->resize(decision.normalGeometry.size());
    if (decision.maximized)
        window->setWindowState(Qt::WindowMaximized);
}
