/*
 * Opens the program's registry key for the current user and keeps form placements and a category
 * index under it. The form functions open the key themselves on each call, while the category
 * functions use a registry the caller has already opened.
 */
#include "shell/settings/ProgramRegistry.h"

#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"

#include <QWidget>

#include <exception>

#include <algorithm>

bool OpenProgramRegistryKey(TRegistry* registry)
{
    if (!registry)
        return false;
    try {
        registry->SetRootKey(TRootKey::HKEY_CURRENT_USER);
        return registry->OpenKey(ProgramRegistryKey, true);
    } catch (...) {
        return false;
    }
}

bool LoadFormPlacement(QWidget* window, const QString& formName)
{
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg)) {
        LoadWindowPlacement(window, reg, formName);
        return true;
    }
    // The minimum size wins over the reduced one: on a screen 1000 wide, a minimum width of 900
    // gives 900, not 850.
    window->resize(ScreenLessFifteenPercent(WindowScreenArea(window).size()).expandedTo(window->minimumSize()));
    return false;
}

void SaveFormPlacement(const QWidget* window, const QString& formName)
{
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            SaveWindowPlacement(window, reg, formName);
    } catch (const std::exception&) {
    }
}

int MainFormWindowStateValue(bool minimized, bool maximized)
{
    // Minimized gives 2 here, whereas SaveMainWindowPlacement stores a minimized window as 0.
    return (minimized || maximized) ? 2 : 0;
}

int ReadMacCategoryIndex(const TRegistry& registry)
{
    try {
        if (!registry.ValueExists(RegValue::MacCategoryMain))
            return 0;
        return std::max(0, registry.ReadInteger(RegValue::MacCategoryMain));
    } catch (const ERegistryException&) {
        return 0;
    }
}

void WriteMacCategoryIndex(TRegistry& registry, int index)
{
    // Nothing is caught here, unlike in ReadMacCategoryIndex, so an exception from the write
    // reaches the caller.
    registry.WriteInteger(RegValue::MacCategoryMain, std::max(0, index));
}
