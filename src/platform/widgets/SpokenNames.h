#pragma once

// What a screen reader says for a control. Most controls of the program's
// windows stand beside a caption (a label to their left or above them, a
// tool tip) rather than carrying a name of their own; this gives each control
// shown without an accessible name the name of its caption, and keeps the
// names of one window distinct (a slider and the box beside it both under
// "Яркость" become "Яркость, ползунок" and "Яркость, число"). Names set by
// the code stay as they are.

class QWidget;
class QString;

namespace qv {

// Installs the naming for every window of the application (once; later
// calls do nothing).
void InstallSpokenNames();
// Names the unnamed controls of `window` now (the installed naming does it
// shortly after any of its controls is shown).
void NameControls(QWidget* window);
// The caption a control stands by, without "&", a trailing colon or line
// breaks; empty when it has none.
QString CaptionOf(QWidget* control);

}  // namespace qv
