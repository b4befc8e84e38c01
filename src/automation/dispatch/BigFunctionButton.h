#pragma once

#include <QString>

class QFontMetrics;
class QToolButton;
class QWidget;

// The big buttons of the function catalogue and the start wizard: a
// 140 x 112 button with the function's 64-pixel picture
// (Resources/Images/<pictureFolder>/<name>.png) and its caption under it,
// or the caption alone when the picture is missing. The Tag property holds
// the operation index.
QToolButton* NewBigFunctionButton(QWidget* parent, const char* name, const QString& caption, int tag,
                                  const QString& pictureFolder);

