#pragma once

// The font the desktop's window manager draws an active window's title in,
// where the window manager says which it is.

#include <QByteArray>
#include <QFont>

#include <optional>

// The active window's title font named in a window manager's settings
// (its "ActiveWindow" font: name, size in points, weight, slant); nothing
// for settings without one or damaged ones.
std::optional<QFont> TitleFontFromWindowManagerSettings(const QByteArray& settings);

// The title font of the running window manager, read from the settings file
// it names on the root window; nothing when it names none or the file cannot
// be read.
std::optional<QFont> WindowManagerTitleFont();
