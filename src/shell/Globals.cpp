/*
 * Defines the program-wide values and finds the data folder from the executable's own place,
 * trying a Lang folder beside it first.
 */
#include "shell/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString UserDataDir;
QString ProgramDir;
bool StartupFinished = false;
bool ImageModified = false;
int DefaultCalendarYear = 2019;

QString DetectProgramDir()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(exeDir + QStringLiteral("/Lang")))
        return exeDir + QLatin1Char('/');
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/quarvelink"));
    if (QFileInfo::exists(installed))
        return installed + QLatin1Char('/');
    // With neither folder present the executable's folder still serves, so each path ends in '/'.
    return exeDir + QLatin1Char('/');
}
