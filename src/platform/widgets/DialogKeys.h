#pragma once

// One rule for Enter in every dialog: in a number box it takes the number
// typed (and stays there); anywhere else it presses the dialog's default
// button, where the dialog has one.

class QWidget;

namespace qv {

// Installs the rule for every dialog of the application (once; later calls
// do nothing).
void InstallDialogKeys();
// Whether `w` is a number box or the text field inside one.
bool IsNumberBox(const QWidget* w);

}  // namespace qv
