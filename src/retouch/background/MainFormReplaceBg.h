#pragma once

#include <functional>

class TMainForm;
class TFormReplaceBg;

// Binds "Замена фона" (ChangeBackgroundMI, function 4001).
void AttachReplaceBg(TMainForm* form);
// The command itself.
void ChangeBackgroundMIClick(TMainForm* form);
// Tests work the dialog through this hook instead of its modal loop; it
// returns the dialog's result.
std::function<int(TFormReplaceBg&)>& ReplaceBgDialogShowHook();
