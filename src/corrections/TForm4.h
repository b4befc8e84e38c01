#pragma once

#include <QDialog>

class QPushButton;

// How to straighten the horizon: four steps and an illustration.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QPushButton* OK = nullptr;
};
