// Shows the print wizard for review: print_wizard [photo folder]
// [screenshot.png] [width]. The printers are two fake ones, the settings
// are the user's. With a screenshot name the window (width pixels wide,
// 1200 by default) is grabbed once its lists are filled and the folder's
// first photo is on the page, and the program ends.
#include <QApplication>
#include <QDir>
#include <QTimer>

#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/PrinterBackend.h"
#include "output/print/wizard/TPrintDlg.h"
#include "shell/Globals.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program folder, found from this tool's folder in the build.
    ProgramDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QV_PROGRAM_DIR_FROM_TESTS))
               + QLatin1Char('/');
    auto printers = std::make_shared<TFakePrinterBackend>();
    printers->Printers = {{QStringLiteral("Office"), 300, {}, false}, {QStringLiteral("Photo"), 600, {4, 3, 3, 5}, false}};
    printers->Default = QStringLiteral("Office");
    TPrintDlg window(ProgramDir, nullptr, printers);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 3) {
        window.setWindowState(Qt::WindowNoState);
        window.resize(args.at(3).toInt(), 800);
    }
    window.show();
    if (args.size() > 1)
        window.SetTreeFolder(args.at(1));
    if (args.size() > 2) {
        const QString shot = args.at(2);
        QTimer::singleShot(1500, &window, [&window, shot] {
            window.AllEnMView->SelectRow(0);
            window.Page()->AddImgToPrintImg(false, -1, -1);
            QTimer::singleShot(500, &window, [&window, shot] {
                window.grab().save(shot);
                QApplication::quit();
            });
        });
    }
    return app.exec();
}
