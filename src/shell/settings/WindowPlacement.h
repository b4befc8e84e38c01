#pragma once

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
TMainWindowPlacementDecision DecideMainWindowPlacement(const std::optional<TWindowPlacement>& stored,
                                                       const QRect& designed, const QRect& screen);

// Applies a decision to a top-level widget (before or after it is shown).
void ApplyMainWindowPlacement(QWidget* window, const TMainWindowPlacementDecision& decision);
