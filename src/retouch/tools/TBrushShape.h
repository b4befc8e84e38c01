#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QRadioButton;

// "Выбор формы кисти": the round tip or one of the shape pictures of the
// user's Data/Brushes folder.
class TBrushShape : public QDialog {
    Q_OBJECT
public:
    explicit TBrushShape(QWidget* parent = nullptr);

    // Fills the thumbnails from the folder (pictures only, no captions).
    void FormCreate(const QString& folder);
    void FormShow() {}
    // Selects the first thumbnail with this file name; false when none has it.
    bool SelectFile(const QString& fileName);
    // The selected picture's full file name, or empty.
    QString SelectedFile() const;
    void SPTextImageSelect();

    QRadioButton* RoundBrush = nullptr;
    QRadioButton* BrushSpec = nullptr;
    QListWidget* SPText = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;
};
