// Shows the print page in its window for review: print_page [photo folder]
// [screenshot.png] [template]. With a screenshot name the window is grabbed
// after the folder's photos were added (and the program's portrait template
// of that name, such as 004_grid_2x2, applied), and the program ends.
#include <QApplication>
#include <QDir>
#include <QTimer>

#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/TemplateLayout.h"
#include "shell/Globals.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program folder, found from this tool's folder in the build.
    ProgramDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QV_PROGRAM_DIR_FROM_TESTS))
               + QLatin1Char('/');
    TPrintPageWindow window(ProgramDir);
    window.show();
    if (argc > 1)
        window.SetSourceFolder(QString::fromLocal8Bit(argv[1]));
    if (argc > 2) {
        const QString shot = QString::fromLocal8Bit(argv[2]);
        QTimer::singleShot(1500, &window, [&window, shot] {
            window.AllEnMView->selectAll();
            window.Page()->AddImgToPrintImg(false, -1, -1);
            if (QCoreApplication::arguments().size() > 3)
                window.Templates()->AddCompositionToPrintImg(ProgramDir +
                                                              QStringLiteral("Composition/Vertical/") +
                                                              QCoreApplication::arguments().at(3) + QStringLiteral(".jpg"));
            QTimer::singleShot(300, &window, [&window, shot] {
                window.grab().save(shot);
                QApplication::quit();
            });
        });
    }
    return app.exec();
}
