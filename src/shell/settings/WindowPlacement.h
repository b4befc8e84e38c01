#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The main window's placement as kept in the program's registry key. Each
// value may be missing; the window state uses the ordinals 0 normal,
// 1 minimized, 2 maximized.
struct TWindowPlacement {
    std::optional<int> state;
    std::optional<int> x, y, cx, cy;
    bool firstOpen = false;  // a placement was saved before
};

// Reads the stored placement without creating the program key; nullopt when
// the key does not exist. Unreadable values count as missing.
std::optional<TWindowPlacement> LoadMainWindowPlacement();

// Writes the placement at close: FirstOpen true, the state (a minimized
// window is stored as normal) and the last normal position and size.
void SaveMainWindowPlacement(bool minimized, bool maximized, const QRect& lastNormal);

// What the main window does with a stored placement.
struct TMainWindowPlacementDecision {
    bool keepDesigned = false;  // no program key: leave the window as designed
    bool isFirstRun = false;    // no placement saved yet
    QRect normalGeometry;       // position and size in the normal state
    bool maximized = false;
};

// First run: 70 % of the screen, centred, then maximized.
TMainWindowPlacementDecision FirstRunPlacement(const QRect& screen);

// Decides the placement from what the registry holds (nullopt: no key),
// starting from the window's designed geometry. A stored state other than
// normal (minimized included) maximizes over the stored normal placement.
// The stored rectangle is the window's outer one, frame included; it is
// moved (and, when larger, shrunk) into the available area of the screen
// it overlaps most, or of the first screen when it overlaps none of
// `available` (a monitor removed since).
TMainWindowPlacementDecision DecideMainWindowPlacement(const std::optional<TWindowPlacement>& stored,
                                                       const QRect& designed, const QRect& screen,
                                                       const QList<QRect>& available = {});

// Moves and shrinks an outer rectangle into the available area of the screen
// it overlaps most (the first one when none); unchanged without screens.
QRect ClampToScreens(const QRect& outer, const QList<QRect>& available);
// The available areas of the screens that exist now, the primary first.
QList<QRect> AvailableScreenAreas();

// The outer rectangle of a top-level window, frame included: what the
// placement stores and restores.
QRect OuterGeometry(const QWidget* window);

// Applies a decision to a top-level widget (before or after it is shown).
// The rectangle is the outer one. Before the window manager has framed the
// window its frame is unknown: the client size is then corrected once the
// frame is known (FinishOuterPlacement).
void ApplyMainWindowPlacement(QWidget* window, const TMainWindowPlacementDecision& decision);
// Called on the window's move, resize and state events: gives the window
// the client size that makes its outer size the restored one, as soon as
// the frame is known and the window is in the normal state, and asks again
// until the window manager holds it there (looked at on its own events,
// `windowManagersWord`, and a few times a second meanwhile). True while
// that is still to come (the window's size is then not yet the user's).
bool FinishOuterPlacement(QWidget* window, bool windowManagersWord);
