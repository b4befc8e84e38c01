// The shell's own commands of the main menu.
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

void AttachShellCommands(TMainForm* mainForm)
{
    // "Выход" closes the window once start-up has finished; before that it
    // does nothing.
    mainForm->BindCommand(QStringLiteral("N16"), [mainForm] {
        if (StartupFinished)
            mainForm->close();
    });
}
