#pragma once

#include <QIcon>
#include <QPixmap>

// The macro pictures the data generator lays in the program folder
// (Resources/Images/Macros), loaded once per run.

// Icon iconNumber of the 63 macro icons at 16 or 32 pixels; a number
// outside the list shows icon 0, a missing picture file an empty pixmap.
QPixmap MacrosIcon(int iconNumber, int size = 16);
int MacrosIconCountLoaded(int size = 16);

// The pictures of the panel's buttons: "Record", "Stop", "Play", "Edit", "Delete".
QIcon MacrosButtonIcon(const char* name);
