#include <QApplication>
#include <QLabel>

#include "shell/Globals.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(ProductName);
    app.setOrganizationName(MakerName);
    ProgramDir = DetectProgramDir();
    QLabel placeholder(ProgramDisplayName);
    placeholder.setWindowTitle(ProgramDisplayName);
    placeholder.resize(640, 480);
    placeholder.show();
    return app.exec();
}
