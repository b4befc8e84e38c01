#pragma once

// Drives the program's windows as a user does, on the real X server the
// tests run on: menu items are clicked in their menus, values are typed key
// by key, the mouse drags, and checks look at what the screen shows.
//
//   qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, "N140"); },
//                          [&](QWidget& levels) { ...check and click OK... });

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QSlider;
class QWidget;
class TMainForm;

namespace qvtest {

// The names a file dialog's list shows in its current folder.
QStringList FileDialogListed(QFileDialog& dialog);

// How long a window or panel may take to open, map and lay out. Generous:
// CI and a developer's machine under a full test run are slow, and a wait
// that ends early fails a test for nothing; a window that really never
// comes costs this once.
inline constexpr int kWindowWaitMs = 30000;

// Waits until the window is mapped by the window manager, exposed and laid
// out (no layout request pending): what a user could look at.
bool WaitShown(QWidget* window, int timeoutMs = kWindowWaitMs);

// Makes the window the active one, as a click on it would, and waits until
// the window manager agrees; false when it never does.
bool Activate(QWidget* window, int timeoutMs = kWindowWaitMs);

// Lets queued work and a few paints happen (timers of up to `ms` run).
void Settle(int ms = 50);

// The main window's menu item or tool-bar action of that name, or nullptr.
QAction* FindCommand(TMainForm& form, const QString& name);

// Opens the item's menus in the menu bar and clicks it with the mouse, as a
// user would. Fails the test when the item is missing, hidden or disabled.
// A command that opens a modal window returns when that window closes (use
// WithNextWindow).
void ClickMenuItem(TMainForm& form, const QString& name);

// The same for an item of any window's menu bar (a dialog's own menus) or
// of a context menu on screen (ContextClick); an item in neither is
// reached as its shortcut or button would.
void ClickMenuAction(QAction* action);

// A right click at `pos` as the X server gives it: the press and release,
// and the context menu request (the menu that opens is left open).
void ContextClick(QWidget* widget, QPoint pos);

// A mouse click at `pos`, widget coordinates; by default where a user
// presses the control: the middle, or a check box's or radio button's mark
// and caption.
void Click(QWidget* widget, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Scrolls the row of a list (first column) into sight and clicks it.
void ClickRow(QAbstractItemView* list, int row);

// Clicks the link in a label's text: the mouse goes over the label until
// it stands on the link (the pointer turns to a hand) and clicks there.
// Fails the test when the label shows no link.
void ClickLink(QLabel* label);

// Opens the combo box's list with a click and clicks the item there.
void ChooseItem(QComboBox* box, int index);

// Gives the control the keyboard focus as a click would, selects what it
// holds when `replace` is true (Ctrl+A) and types `text` one key at a time.
void TypeKeys(QWidget* control, const QString& text, bool replace = true);
// One key press and release on the control with the focus in `widget`.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Presses at `from`, moves in `steps` steps to `to` and releases there.
void Drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 8);

// What the X server shows of the widget now (other windows over it
// included), not a fresh rendering of the widget.
QImage GrabScreen(QWidget* widget);
// True when every pixel of the picture is black (a window never painted).
bool AllBlack(const QImage& picture);
// Grabs what the X server shows of the widget until `shows` accepts it (the
// paint of a change reaches the screen a moment after it) and returns that
// picture, or the last one grabbed when the time runs out.
QImage WaitScreen(QWidget* widget, const std::function<bool(const QImage&)>& shows, int timeoutMs = kWindowWaitMs);
// The same, until the widget shows anything but black.
QImage WaitPainted(QWidget* widget, int timeoutMs = kWindowWaitMs);
// The same, until two grabs one after the other agree: the paints of what
// happened before have reached the screen.
QImage WaitScreenStill(QWidget* widget, int timeoutMs = kWindowWaitMs);

// Visible top-level windows other than menus and tool tips.
QList<QWidget*> VisibleWindows();

// The program left alone: waits until nothing has painted for a second
// (the windows shown, their lists filled; at most `settleMs`), then watches
// `watchMs` more and returns what painted in that time, "Class#name ×n"
// each: empty when the program was at rest.
QStringList PaintsWhileIdle(int watchMs, int settleMs = kWindowWaitMs);

// How a click that should open a window ended.
enum class TWindowOpening {
    Shown,       // a new window was mapped, laid out and inspected
    NeverMapped, // a new window was shown but the window manager never mapped
                 // or exposed it; it was closed so nothing waits on it
    NoWindow,    // no new window appeared
};

// Runs `action` (a click that opens a window, possibly modal) and calls
// `inspect` with the first new top-level window once it is shown and laid
// out, from inside whatever event loop shows it; a window still open after
// `inspect` is cancelled. A window that stays unmapped for `timeoutMs` is
// closed (its own modal loop then returns) and reported, never waited for
// without end. Fails no test by itself, but for a modal window the action
// opens after the one inspected (or after the time ran out) that is still
// open `timeoutMs` later: it would hold the action for ever, and is closed.
// With `which`, only a window it accepts counts (windows passed on the way,
// such as a chooser that closes before the window sought opens, are left to
// the action).
TWindowOpening OpenNextWindow(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect,
                              int timeoutMs = kWindowWaitMs, const std::function<bool(QWidget&)>& which = {});

// Runs `action` (a click that opens a window, possibly modal) and calls
// `inspect` with the first top-level window that appears, once it is shown
// and laid out, from inside whatever event loop shows it. A window still
// open after `inspect` is cancelled (rejected or closed). Returns false,
// failing the test, when no window appears within the time.
bool WithNextWindow(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect,
                    int timeoutMs = kWindowWaitMs);

// Runs `action` (a click that shows a panel inside `container`) and returns
// the direct child of `container` that was hidden before and is shown and
// laid out now, or nullptr when none appears within the time.
QWidget* NextShownChild(QWidget* container, const std::function<void()>& action, int timeoutMs = kWindowWaitMs);

// Closes a window as its Cancel would: reject() for a dialog, close() else.
void CloseWindow(QWidget* window);

// Waits until the control is on screen and enabled (a panel that has just
// opened lays out first) and clicks its middle. Fails the test when it never
// is.
void ClickWhenShown(QWidget* control, int timeoutMs = kWindowWaitMs);

// Drags the slider's handle with the mouse to where `value` lies and lets
// go there: the release a user's drag ends with.
void SlideTo(QSlider* slider, int value);

}  // namespace qvtest
