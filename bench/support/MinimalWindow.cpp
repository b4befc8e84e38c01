// The reference of the start benchmark: the least a Qt 6 Widgets program
// does to paint a main window (a menu bar, a status bar, a label).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.setCentralWidget(new QLabel(QStringLiteral("Окно")));
    window.statusBar()->showMessage(QStringLiteral("Готово"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
