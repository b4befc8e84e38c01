#pragma once

#include <QApplication>

// The program's application object: an error that escapes an event handler
// is reported and the event loop goes on, instead of ending the program.
class TQovApplication : public QApplication {
    Q_OBJECT
public:
    TQovApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};
