#pragma once

#include <QDateTime>
#include <QString>

// Start-up steps that run before the main window exists and can change or
// end the run. Each says what went wrong through the dialog layer.

// Why the per-user data folder cannot be used (no per-user location known,
// a folder that cannot be made, or one that belongs to another user); empty
// when it is there. Makes the folder when missing.
QString UserDataFolderProblem();
// Makes the per-user data folder; when it cannot be had, says so and returns
// false, and the program stops. No shared folder ever takes its place. The
// user's own folder that cannot be written is used as it is, after a message
// that settings will not be saved.
bool EnsureUserDataFolder();
// Whether the start has told the user that the data folder is read-only and
// nothing the program keeps there will be kept: the files it would write
// there (the recent list) then fail without a word of their own.
bool& UserDataFolderReadOnlyTold();

// Loads the interface texts of the start-up language. A language file that
// exists but cannot be read leaves the built-in texts in place and is named
// in a message; the program goes on. Returns the unreadable file, or empty.
QString LoadStartupLanguage();

// Keeps the folder of run logs small: removes every "Log<n>.log" beyond the
// `keep` newest (by modification time) and every one older than maxAgeDays.
// Other files are left alone.
void PruneRunLogs(const QString& folder, int keep, int maxAgeDays,
                  const QDateTime& now = QDateTime::currentDateTime());
// The number of earlier logs kept at start-up (this run's own log makes one more).
constexpr int KeptRunLogs = 19;
constexpr int RunLogMaxAgeDays = 30;
