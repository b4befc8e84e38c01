#include "shell/startup/ProgramIcon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include "shell/Globals.h"

QString ProgramIconFile(int size)
{
    return QStringLiteral("Resources/Images/Program/quarvelink-%1.png").arg(size);
}

void ApplyProgramIcon()
{
    // The base name of the installed desktop entry: the desktop matches
    // the program's windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvelink"));
    QIcon icon;
    for (int size : kProgramIconSizes) {
        const QString file = ProgramDir + ProgramIconFile(size);
        if (QFileInfo(file).isFile())
            icon.addFile(file, QSize(size, size));
    }
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}
