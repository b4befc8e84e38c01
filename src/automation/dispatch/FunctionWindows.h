#pragma once

#include "shell/mainform/CommandOrigin.h"

class TMainForm;

// The function catalogue launcher (all its entry points end here): the
// origin names the entry for the "Каталог функций" event.
void OpenButton2Click(TMainForm* form, TCommandOrigin origin);
// The start wizard launcher; page is the page the wizard opens on.
void VQButton1Click(TMainForm* form, TCommandOrigin origin, int page = 0);
