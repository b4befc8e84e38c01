#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the desktop may be asked to open for a target text: an http or https
// address, or an existing local file or folder (absolute path) that is not a
// program. Anything else (other schemes, relative paths, missing files,
// executables) gives an empty QUrl.
QUrl ShellOpenUrl(const QString& target);

// Hands the target to the desktop's default handler (browser, viewer, file
// manager) through QDesktopServices; nothing is run by the program itself.
// False when the target is refused or the desktop reports failure; shows
// nothing either way.
bool ShellOpen(const QString& target);

// Replaces the desktop's handler for ShellOpen (tests: a desktop with no
// program to open the target); an empty function restores the desktop.
void SetDesktopOpener(std::function<bool(const QUrl&)> opener);

// Opens a local help page with the desktop's viewer; when it cannot be
// opened (no program for it, the file missing) a message over `parent` says
// so and names the help file's place. False in that case.
bool OpenHelpPage(QWidget* parent, const QString& path);

// The file-name part of a path (after the last "/") without its
// extension, the text from the path's last "." when no separator follows it.
QString ExtractFileNameWithoutExt(const QString& fileName);

// Copies a file to another name; an existing target is replaced only once
// the copy is complete. False on failure (the target is then untouched).
bool CopyFileReplacing(const QString& from, const QString& to);
// Copies a file, or a folder with all its content, into the folder toDir
// (created when missing), replacing files of the same names. True when
// everything was copied.
bool CopyIntoFolder(const QString& from, const QString& toDir);
// Moves a file or folder to the desktop's trash; true when it is gone from
// its place afterwards.
bool MoveToTrash(const QString& path);
