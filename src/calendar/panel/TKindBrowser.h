#pragma once

// "Выбор стиля": eight picture buttons, one per ready-made calendar look;
// a button closes the window with OK and leaves its look in Chosen.

#include <QDialog>

class QPushButton;
class QToolButton;

class TKindBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TKindBrowser(QWidget* parent = nullptr);

    QToolButton* BitBtn[8] = {};
    QPushButton* Button2 = nullptr;  // "Закрыть"
    // The look of the button pressed (0..7), -1 until one is.
    int Chosen = -1;

    // The picture of a look in the program folder.
    static QString LookPicture(int look);

protected:
    void showEvent(QShowEvent* event) override;
};
