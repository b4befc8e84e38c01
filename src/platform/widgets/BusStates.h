#pragma once

// What the accessibility bus says of a control's kind and states, in the
// bus's own terms (AT-SPI). The toolkit's bridge leaves out states the bus
// defines and that a screen reader relies on: a check box never says it can
// be checked, a button that stays down is a push button that is "checked",
// and a row of a list that is not on the screen (a closed drop-down, a
// panel hidden under another) says it is showing. The program answers the
// bus's questions for states and kinds itself, from what the screen shows;
// every other question still goes to the bridge.

#include <QtGlobal>

class QAccessibleInterface;

namespace qv {

// The bus's numbers for the states and kinds the program answers.
namespace atspi {
constexpr int kStateChecked = 4;
constexpr int kStateEnabled = 8;
constexpr int kStateShowing = 25;
constexpr int kStateVisible = 30;
constexpr int kStateCheckable = 41;
constexpr uint kRoleToggleButton = 62;
}  // namespace atspi

// The states of `a` as the bus sends them: bit n for the bus's state n.
quint64 BusStates(QAccessibleInterface* a);
inline bool HasBusState(quint64 states, int state) { return (states >> state) & 1; }

// A button that stays down while on and comes up with the next press (a
// tool button of a row of modes, a "lock proportions" button): a toggle
// button to the bus, not a push button.
bool IsToggleButton(QAccessibleInterface* a);

// Whether any of `a` is on the screen now: its widget and the widgets it
// lies in shown, and some of it within what they leave in sight; a row or
// a tab of a list only where the list shows it.
bool ShownOnScreen(QAccessibleInterface* a);

// Takes the bus's questions for states and kinds once the bridge is on the
// bus (now, or when a screen reader turns it on later), and keeps from the
// bridge the hides of a window's controls that go with the window (the
// window's own hide says them). Once per process.
void InstallBusStates();

}  // namespace qv
