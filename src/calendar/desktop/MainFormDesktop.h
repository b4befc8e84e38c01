#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QWidget;
class TMainForm;
class TWallpaperSetter;

// The setter the command uses; null (the default) means the system's own.
// Tests put a fake here.
extern std::shared_ptr<TWallpaperSetter> DesktopWallpaperSetterOverride;

// The screen the window is on, in physical pixels.
QSize DesktopScreenSize(const QWidget* window);

// "Разместить на рабочий стол": the picture (without an open panel's
// changes) becomes the desktop background.
void MISaveToScreenClick(TMainForm* form);

// What the command says when the picture file was made but the desktop did
// not take it: where the file is, and why.
QString DesktopNotSetMessage(const QString& file, const QString& reason);
