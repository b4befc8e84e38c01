// The shell's own commands of the main menu.
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

void AttachShellCommands(TMainForm* mainForm)
{
    // "Выход" closes the window once start-up has finished; before that it
    // does nothing.
    mainForm->BindCommand(QStringLiteral("N16"), [mainForm] {
        if (StartupFinished)
            mainForm->close();
    });
    // The language submenu stays hidden; its items switch the language file
    // for the rest of the run.
    const struct {
        const char* item;
        int code;
    } languages[] = {{"LangEnglishMI", 0}, {"LangFrenchMI", 1}, {"LangSpanishMI", 6}, {"LangItalianMI", 3}};
    for (const auto& l : languages) {
        const int code = l.code;
        mainForm->BindCommand(QString::fromLatin1(l.item), [code] { SetLanguage(code); });
    }
}
