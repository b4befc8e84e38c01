#pragma once

// Two forms that only hold values for the calendar templates: the frame
// chooser `TFrama` ("Добавить рамки": the frame tile's file name and the
// frame width in percent of the picture) and the mask chooser `TMaska`
// ("Выбрать маску": the mask picture's file name). Each shows 65 x 65
// thumbnails of its per-user folder ("SFrames/", "Masks/"); a missing or
// empty folder gives an empty list and a disabled OK.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class TMainForm;
class TThumbnailGrid;

class TFrama : public QDialog {
    Q_OBJECT
public:
    // folder: the frame tiles; empty: the user's SFrames/.
    explicit TFrama(QWidget* mainWindow, const QString& folder = {});
    void FormCreate();

    QLineEdit* PhotoFrame = nullptr;  // hidden: the chosen tile's file name
    QSpinBox* Dal = nullptr;          // 2..35, 5
    TThumbnailGrid* Thumbs = nullptr;
    QPushButton* OkButton = nullptr;

private:
    QString m_folder;
};

class TMaska : public QDialog {
    Q_OBJECT
public:
    explicit TMaska(QWidget* mainWindow, const QString& folder = {});
    void FormCreate();

    QLineEdit* MaskFile = nullptr;  // hidden: the chosen mask's file name
    TThumbnailGrid* Thumbs = nullptr;
    QPushButton* OkButton = nullptr;

private:
    QString m_folder;
};

TFrama* Frama(TMainForm* mainForm);
TMaska* Maska(TMainForm* mainForm);
