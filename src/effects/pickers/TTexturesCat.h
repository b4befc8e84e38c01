#pragma once

// The texture catalogue ("Каталог текстур") of the pencil drawing: 70-pixel
// thumbnails of the program's Textures/ folder, the first one selected. OK
// and "Отмена" both only close it: the selection is the texture, and its
// index is what the effect chain stores.

#include <QDialog>

class QPushButton;
class TMainForm;
class TThumbnailGrid;

class TTexturesCat : public QDialog {
    Q_OBJECT
public:
    // programDir holds Textures/; empty: the program's.
    explicit TTexturesCat(QWidget* mainWindow, const QString& programDir = {});

    // Fills the list (done once when the form is made).
    void FormCreate();
    // The selected texture's index and file; -1 and empty for none.
    int SelectedIndex() const;
    QString SelectedFile() const;
    void Select(int index);

    TThumbnailGrid* MV1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    QString m_programDir;
};

TTexturesCat* TexturesCat(TMainForm* mainForm);
