#pragma once

// The ready-picture chooser of the montage overlay ("Выбор изображения"):
// 90 x 80 thumbnails of the user's Data/Mix/ folder without captions,
// thumbnail 7 selected; "ОК" closes with OK, and the effects window then
// applies the overlay with the chosen picture.

#include <QDialog>

class QPushButton;
class TMainForm;
class TThumbnailGrid;

class TSelectMix : public QDialog {
    Q_OBJECT
public:
    // folder: the pictures' folder; empty: the user's Data/Mix/.
    explicit TSelectMix(QWidget* mainWindow, const QString& folder = {});

    void FormCreate();
    QString SelectedFile() const;
    int SelectedIndex() const;
    // The thumbnail selected when the list is filled.
    static constexpr int kFirstChoice = 7;

    TThumbnailGrid* MV1 = nullptr;
    QPushButton* OkButton = nullptr;

private:
    void UpdateOk();
    QString m_folder;
};

TSelectMix* SelectMix(TMainForm* mainForm);
