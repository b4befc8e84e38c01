#pragma once

#include <QString>

// Program-wide values shared by every subsystem.

inline const QString ProgramVersion = QStringLiteral("17.0");
constexpr int ProgramVersionNumber = 1700;
inline const QString MakerName = QStringLiteral("Qov Software");
inline const QString ProductName = QStringLiteral("Quarvelink");
// The name shown to people (window and message-box titles, about window).
inline const QString ProgramDisplayName = QStringLiteral("Кварвелинк");

// The per-user data folder, without a trailing separator; set at start-up.
extern QString UserDataDir;
// The program's data folder, with a trailing '/'; set at start-up.
extern QString ProgramDir;
// True once start-up has finished; until then the main window refuses to close.
extern bool StartupFinished;
// The picture has unsaved changes.
extern bool ImageModified;
// Calendar year used when Fotos.lst holds no valid year.
extern int DefaultCalendarYear;

// The folder that holds the program's data: beside the executable in the
// build tree (the data generator lays it there), <prefix>/share/quarvelink
// when installed.
QString DetectProgramDir();
