#pragma once

// One rule for Enter in every dialog: in a number box it takes the number
// typed (and stays there); anywhere else it presses the dialog's default
// button, where the dialog has one.

class QWidget;

namespace qv {

// A number box that is the only thing its dialog asks for (a quality to
// save with) takes its number and presses the default button with Enter:
// set this property true on it.
inline constexpr const char* kEnterPressesDefault = "qvEnterPressesDefault";

// Installs the rule for every dialog of the application (once; later calls
// do nothing).
void InstallDialogKeys();
// Whether `w` is a number box or the text field inside one.
bool IsNumberBox(const QWidget* w);

}  // namespace qv
