#pragma once

#include <QString>

#include <memory>

// Sets a picture file as the desktop background. The program reaches the
// desktop only through this interface, so tests give a fake and the roads
// the desktop offers stay in this folder.
class TWallpaperSetter {
public:
    virtual ~TWallpaperSetter() = default;
    // True when the desktop took the picture; false with a readable reason.
    virtual bool SetWallpaper(const QString& path, QString* error) = 0;
};

// Which roads the system setter tries, in order: the desktop portal over the
// session bus, then GNOME's settings tool for a GNOME session. Tests point
// the tool at a script of their own and leave the portal out.
struct TSystemWallpaperOptions {
    bool usePortal = true;
    // The bus the portal is looked for on; empty is the session bus.
    QString busAddress;
    // The settings tool; empty looks "gsettings" up on the PATH.
    QString gsettingsProgram;
    // The session's desktop names (XDG_CURRENT_DESKTOP); empty reads the variable.
    QString currentDesktop;
    // How long the portal may take, the person's answer included.
    int portalTimeoutMs = 120000;
    int toolTimeoutMs = 10000;
};

std::unique_ptr<TWallpaperSetter> NewSystemWallpaperSetter(const TSystemWallpaperOptions& options = {});

// The message when no road of this desktop can set the background.
QString WallpaperNotSupportedMessage();
