// The function catalogue window and the start wizard in the main window.
#include "shell/mainform/TMainForm.h"

void AttachFunctionWindows(TMainForm* form) { (void)form; }
