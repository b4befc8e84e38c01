#pragma once

#include <functional>

class QDialog;

// Runs one of the program's own modal windows (settings, font chooser,
// colour dialog...). Tests install a show hook: the window is then shown
// without a modal loop, the hook works its controls (a click on OK or Cancel
// ends it as usual) and a window still showing afterwards is cancelled, so
// no test ever blocks.
using TModalShowHook = std::function<void(QDialog& dialog)>;
void SetModalShowHook(TModalShowHook hook);
bool HasModalShowHook();

// QDialog::exec() or the hook; returns the dialog's result.
int ExecDialog(QDialog& dialog);
