#pragma once

// Where dialogs and messages open: over the window that owns them.

#include <QRect>
#include <QSize>

// Set on a window while the program itself is still putting it at a place
// of its own (the main window put back where the last start left it) and the
// window manager has not yet put it there: the watch below leaves its size
// and place alone meanwhile, or it would act on a step of the window
// manager's that the program's own requests are about to replace.
inline constexpr char kProgramPlacingProperty[] = "qvPendingOuterPlacement";

class QObject;
class QWidget;

// The window a dialog or message opens over: its parent's window when that
// is shown, else the active window, else the program's main window.
QWidget* PlacementOwner(const QWidget* window);
// The window's outer rectangle on the screen: its frame, or the window
// itself when it has none or the window manager is still making it.
QRect WindowFrameRect(const QWidget* window);
// Where a window of `size` opens: centred over the owner's frame, moved
// (not resized) to lie on the owner's screen.
QRect CentredOverOwner(const QWidget* window, QSize size);
// Moves the window there, at its present size.
void CentreOverOwner(QWidget* window);
// The frame width a title bar needs to show the window's whole title (as
// the window manager receives it) beside its buttons.
int TitleBarFrameWidth(const QWidget* window);
// Widens a window narrower than its title bar needs (up to the screen's
// width); a window of a fixed width keeps it fixed at the new width.
void WidenForTitle(QWidget* window);
// Shrinks a window whose frame would be larger than its screen's available
// area to that area. A least size larger than the area (made for the usual
// font, seen at a larger one) is lowered to it as far as the window's layout
// lets it, and contents that need more height scroll (ScrollToFitHeight).
void FitOnScreen(QWidget* window);
// Fits a window about to show to its screen and puts it in the middle of
// the screen's available area, inside it. A window made with its top above
// the screen (its size for the usual font, seen at a larger one) may be
// mapped there by a window manager on a busy machine, whatever the program
// asked for before it showed.
void PlaceInScreenMiddle(QWidget* window);
// Gives a shown window the size its contents now need (adjustSize) about
// the centre where the window manager holds it, inside the screen. A window
// not yet framed and placed is left to the watch below, which keeps the
// centre it placed the window at.
void AdjustSizeAboutCentre(QWidget* window);
// A maximised window may be as small as its screen: a least size larger
// than that is lowered and contents that need more height scroll.
void FitMaximisedOnScreen(QWidget* window);
// An application-wide watch that opens every dialog, message and tool
// window wide enough for its title and no larger than the screen, and every
// dialog and message window over its owner and on the screen, on every opening (a window shown again keeps
// no place from before, nor one of a window not yet mapped). Windows shown
// maximised or full screen, tool windows, pop-ups and main windows are left
// alone. A window that changes its size as it settles (its layout runs after
// its show event, a list fills) keeps the centre it was placed at, until the
// user works in it; one the window manager leaves partly off the screen
// meanwhile is brought back inside. Owned by `parent`.
QObject* NewOwnerCentring(QObject* parent);
