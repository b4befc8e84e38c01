#pragma once

// What a mouse user can operate, a keyboard user reaches and operates too.
// Every shown control a click acts on (a button, a list, a row of
// thumbnails, a tab bar, a slider) is a Tab stop, whatever focus it was made
// to take: a control kept from taking the focus on a click (a panel's
// buttons beside the picture) still takes it from Tab. Enter on a focused
// button presses it in every window, as it does in dialogs; Enter on a
// picture list does what its double click does.

class QAbstractButton;
class QWidget;

namespace qv {

// A window that starts the keys on a control its code chose, not on its
// first one (one whose first controls are links, opened for its close
// button): set this property true on it.
inline constexpr const char* kKeepsOwnFocus = "qvKeepsOwnFocus";

// A button that leads out of the work (a video lesson, a page on the
// web), or closes a hint about one: the focus never starts on it as its
// window opens, and Enter in a box never presses it. Set this property
// true on it (MarkAsLink).
inline constexpr const char* kLeadsOut = "qvLeadsOut";

// A list whose code acts on its row change itself, a click acting only on
// the row already chosen, sets this property true: the row the keys move to
// is then not clicked besides, which would act on it twice. (A list acting
// on a click alone is clicked where the keys move.)
inline constexpr const char* kActsOnRowChange = "qvActsOnRowChange";

// Marks `b` as a button that leads out of the work (kLeadsOut).
void MarkAsLink(QAbstractButton* b);

// Installs the rules for every window of the application (once; later calls
// do nothing). Enter in a box of a dialog presses the dialog's own action
// (the button its code made the default, else its OK, Применить,
// Сохранить...), never a reset or a link; a dialog without such an action
// leaves Enter to the focused control.
void InstallKeyboardReach();
// Whether a mouse user operates `w` by itself: not a part of another control
// (a number box's arrows, a scroll bar, a tab bar's scroll buttons) and not
// inside a menu or a pop-up.
bool IsMouseOperable(const QWidget* w);
// Sets Tab to go through the controls of `window` in the order its layouts
// show them: each box and grid read top to bottom and left to right, a
// column of a splitter or a page of a tab widget read through before the
// next. For a window whose controls are made in another order than they are
// shown (some are taken over from another window).
void OrderTabStopsByLayout(QWidget* window);
// A side panel that opens inside a window gives the focus to its first
// control, as a window that opens does; one whose code chose a control in
// it keeps that.
void LandFocusWhenShown(QWidget* panel);
// While `panel` (a side panel of a window) shows, Esc anywhere in its
// window presses `cancel`, as it closes a dialog.
void CancelWithEsc(QWidget* panel, QAbstractButton* cancel);
// A side panel whose code gave Esc no meaning of its own: Esc presses its
// shown "Отмена".
void CancelSidePanelWithEsc(QWidget* panel);

}  // namespace qv
