#pragma once

// A menu bar that has the keyboard (after Alt, or F10 where the program
// leaves it to the bar) shows which of its menus is marked, as the mouse
// over it would: the style otherwise marks a menu only while it is open.

class QMenuBar;

namespace qv {

void ShowKeyboardMenuMark(QMenuBar* bar);

}  // namespace qv
