#pragma once

// "Каталог стилей": the style catalogue form of the start-up. It is never
// shown; making it keeps the user's style folder filled (the program's
// styles the user lacks are copied, nothing of the user's is overwritten).

#include <QDialog>

class TTXSamples : public QDialog {
    Q_OBJECT
public:
    explicit TTXSamples(QWidget* parent = nullptr);

    // The start-up fill of the per-user TextStyles; the number of entries
    // copied.
    static int FillFromDirectory();
};
