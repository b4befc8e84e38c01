#pragma once

#include <QPixmap>
#include <QString>

// A picture of the small dialogs, laid by the data generator in the program
// folder's Data/Dialogs ("Wait", "About", "Bold", "Italic", "Underline");
// an empty picture when it is missing or unreadable.
QPixmap DialogArt(const QString& name);
