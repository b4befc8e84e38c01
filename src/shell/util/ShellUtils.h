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

// Hands the target to the desktop's launcher ("xdg-open", run without a shell,
// the address as its one argument); nothing else is run by the program
// itself. False when the target is refused (nothing is run then, and `done`
// is not called). Otherwise the launcher's answer comes later through the
// event loop, the window staying responsive: `done` gets false when no
// launcher could be run or it reported that nothing opened the target. A
// launcher that has not answered after a few seconds waits on the viewer it
// started: the target counts as opened.
bool ShellOpen(const QString& target, std::function<void(bool opened)> done = {});

// ShellOpen that tells the user over `parent` when the target did not open
// (refused, or the desktop could not open it): `failText` followed by the
// target, by default "Не удалось открыть страницу: ". False when refused.
bool ShellOpenOrSay(QWidget* parent, const QString& target, const QString& failText = QString());

// Replaces the desktop's launcher for ShellOpen (tests: a desktop with no
// program to open the target); its answer is handed on at once. An empty
// function restores the desktop.
void SetDesktopOpener(std::function<bool(const QUrl&)> opener);

// Opens a local help page with the desktop's viewer; when it cannot be
// opened (no program for it, the file missing) a message over `parent` says
// so and names the help file's place (at once when the file is missing, once
// the launcher answers otherwise). False when the page was refused.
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
