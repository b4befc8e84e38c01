#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TsVqSpinEdit;

// The JPEG quality window: one spin edit the caller reads after it closed,
// whatever the window answered.
class TJpegSimple : public QDialog {
    Q_OBJECT
public:
    explicit TJpegSimple(QWidget* parent = nullptr);

    // JComp's value within its range 5..100.
    int Quality();

    QLabel* Label1 = nullptr;
    TsVqSpinEdit* JComp = nullptr;
    QPushButton* sButton1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
