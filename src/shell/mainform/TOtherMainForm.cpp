/*
 * Resets the companion's shared state and keeps a close counter in the registry. The counter's
 * writer and reader build the same value name from ProgramVersionNumber, so each version counts
 * separately and both names must change together.
 */
#include "shell/mainform/TOtherMainForm.h"

#include "shell/Globals.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

void TOtherMainForm::InitialSelf()
{
    Clear();
    ResizeManual = false;
    RBResizingFor = TRBResizingFor::rbrfMain;
    // The colour module is our own code, so there is no library to load; the
    // name stays for the code that shows it.
    DLLFileNameMagic = ProgramDir + QStringLiteral("Saturation.dll");
    OpenRAWNavigatorWithoutDlg = false;
    ShowRAWCheckBoxForAll = false;
    SetCropLocationProcess = false;
    // InitToolPnl returns at once while this is true.
    IsInitToolPnl = false;
}

void TOtherMainForm::Clear()
{
    LastOpenedTextureIdx = -1;
    ResizeManual = false;
}

void TOtherMainForm::SetNumberCloseFormInCurrentVersion()
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        const QString name = QStringLiteral("CountClosers%1").arg(ProgramVersionNumber);
        // A missing value starts the count at 1; a stored 4 becomes 5.
        const int count = reg.ValueExists(name) ? reg.ReadInteger(name) + 1 : 1;
        reg.WriteInteger(name, count);
    } catch (...) {
    }
}

int TOtherMainForm::GetNumberCloseFormInCurrentVersion() const
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return 0;
        const QString name = QStringLiteral("CountClosers%1").arg(ProgramVersionNumber);
        return reg.ValueExists(name) ? reg.ReadInteger(name) : 0;
    } catch (...) {
        // A registry exception gives 0, just like a counter not yet written.
        return 0;
    }
}
