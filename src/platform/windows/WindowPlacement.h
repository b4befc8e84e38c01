#pragma once

// Placement of the large windows that remember their size (montage and its
// cut-out and mask dialogs, join, print, save for the web): registry values
// named with the form's name in front, "<Form>FirstOpen", "<Form>Maximized",
// "<Form>W" and "<Form>H", under a key the caller opens. The size of the
// very first opening is a rule of the window's own.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TRegistry;

// The first size from the screen's available area.
using TFirstOpenRule = std::function<QSize(const QSize& screen)>;
// The common rule: the screen less round(0.15 x its longer side) both ways.
QSize ScreenLessFifteenPercent(const QSize& screen);

struct TStoredWindowPlacement {
    bool FirstOpen = false;  // "<Form>FirstOpen" read True: a placement was saved
    bool Maximized = false;
    std::optional<int> W, H;
};

struct TWindowPlacement {
    QSize Size;
    bool Maximize = false;
    bool Move = false;  // TopLeft keeps the window on the screen
    QPoint TopLeft;
};

// First opening (no FirstOpen): the rule's size, nothing else read. Else the
// stored size (a missing value from the rule); maximized when stored so or
// when it does not fit the screen, otherwise moved so it lies on the screen.
TWindowPlacement DecideWindowPlacement(const TStoredWindowPlacement& stored, const QRect& screen,
                                       QPoint designedTopLeft, const TFirstOpenRule& rule = ScreenLessFifteenPercent);

// The values under an open key (unreadable values count as missing).
TStoredWindowPlacement ReadWindowPlacement(const TRegistry& key, const QString& formName);
// Reads, decides on the window's screen and applies (never below the
// window's minimum size).
void LoadWindowPlacement(QWidget* window, const TRegistry& key, const QString& formName,
                         const TFirstOpenRule& rule = ScreenLessFifteenPercent);
// At close: FirstOpen True; W and H only from the normal state; Maximized.
void SaveWindowPlacement(const QWidget* window, TRegistry& key, const QString& formName);

// A rectangle moved (not resized) so that it lies inside the screen as far
// as it can: what a window does a moment after the user resized it.
QRect KeepRectOnScreen(const QRect& window, const QRect& screen);
// The available area of the screen the window is on.
QRect WindowScreenArea(const QWidget* window);

