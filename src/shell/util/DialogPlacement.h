#pragma once

// Placement of the large dialogs that remember their size (toning, lens,
// vignette): values under the program's registry key named with the form's
// name in front ("FormToningFirstOpen", "...Maximized", "...W", "...H").

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

// The size a dialog opens with the first time: the screen less 15 % of its
// larger side in both directions, rounded.
QSize DefaultDialogSize(QSize screen);

struct TStoredDialogPlacement {
    bool firstOpen = false;  // a placement was saved before
    bool maximized = false;
    std::optional<int> w, h;
};

struct TDialogPlacementDecision {
    QSize size;
    bool maximize = false;
    bool move = false;  // topLeft was moved to keep the dialog on the screen
    QPoint topLeft;
};

// First opening: the default size at the designed position. Maximized: the
// stored size (missing values by default), then maximized. Otherwise the
// stored size; a dialog larger than the screen is maximized, else it is
// moved onto the screen (available area).
TDialogPlacementDecision DecideDialogPlacement(const TStoredDialogPlacement& stored, const QRect& screen,
                                               QPoint designedTopLeft);

// Reads the stored values (nullopt when the program key cannot be opened)
// and applies the decision to the dialog on the screen it is on.
void LoadDialogPlacement(QWidget* dialog, const QString& formName);
// At close: FirstOpen true, W and H only from the normal state, Maximized.
void SaveDialogPlacement(const QWidget* dialog, const QString& formName);
