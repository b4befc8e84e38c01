#pragma once

#include <QString>

class QWidget;

// Asks where to write a JPEG: the save dialog on proposed (a name in dir),
// the chosen name's extension made ".jpg" before the question about an
// existing file, so a different file is never replaced unasked. Empty when
// the user gives up.
QString AskJpegSavePath(QWidget* parent, const QString& caption, QString dir, QString proposed,
                        const QString& filter);
