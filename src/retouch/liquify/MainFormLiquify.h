#pragma once

#include <functional>

class TMainForm;
class TMainWarpos;

// Binds "Пластические" (N143 under Effects, function 4180).
void AttachLiquify(TMainForm* form);
// The command: the photo is held while the window is open; OK draws the
// window's result over it and commits "Пластические эффекты" (no macro
// operation); Cancel leaves it as it was.
void N143Click(TMainForm* form);
// Tests work the window through this hook instead of its modal loop; it
// returns the window's result.
std::function<int(TMainWarpos&)>& LiquifyDialogShowHook();
