#pragma once

// The collage window ("Создание коллажа"): a folder tree and its pictures,
// the ordered list of the collage's photos, the favourite folders, the photo
// count advice, and the sheet and background settings. Created once and kept
// for the run: the list, the folder and the settings stay between uses.

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class TFolderTree;
class QWidget;
class TDecorColorBox;
class TMainForm;
class TThumbnailGrid;
class TBitmap32;

class TAddSome : public QDialog {
    Q_OBJECT
public:
    explicit TAddSome(QWidget* parent = nullptr);

    TFolderTree* Directa = nullptr;
    TThumbnailGrid* Back = nullptr;
    TThumbnailGrid* CollagePhotos = nullptr;
    QLabel* CoLab = nullptr;
    QPushButton* Button1 = nullptr;  // "Добавить выделенные"
    QPushButton* Button2 = nullptr;  // "Добавить всё"
    QCheckBox* DoubFiles = nullptr;
    QPushButton* Button3 = nullptr;  // "Удалить выделенные"
    QPushButton* Button4 = nullptr;  // "Очистить список"
    QPushButton* CreateIt = nullptr;
    QPushButton* Button6 = nullptr;  // "Закрыть окно"
    QPushButton* Button5 = nullptr;  // "Настройки"
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QStatusBar* STB = nullptr;
    QLabel* StatusPanels[3] = {};
    QWidget* SetPan = nullptr;
    QPushButton* Button7 = nullptr;  // "Далее >>"
    QRadioButton* CompReady = nullptr;
    QPushButton* ChooseBack = nullptr;
    QRadioButton* CompSK = nullptr;
    TDecorColorBox* Comp3DColor = nullptr;
    QRadioButton* CompGK = nullptr;
    QComboBox* Grad3D = nullptr;
    TDecorColorBox* Grad3d1 = nullptr;
    TDecorColorBox* Grad3d2 = nullptr;
    QComboBox* CndForm = nullptr;
    QRadioButton* CoBook = nullptr;
    QRadioButton* CoAlbum = nullptr;

    // The folder the tree shows; DirectaChange lists its pictures.
    QString Folder() const;
    void SetFolder(const QString& folder);
    void DirectaChange();

    // The collage's photos in order, and the folder's pictures still offered.
    const QStringList& Photos() const { return m_photos; }
    const QStringList& BackFiles() const { return m_back; }

    // Inserts pictures at a position of the list (-1: the end), in the given
    // order; names without a picture extension are refused. Without DoubFiles
    // a file already listed is refused and the added ones leave the folder's
    // list. Returns how many were added.
    int InsertPhotos(const QStringList& files, int at = -1);
    void Button1Click();  // the selected pictures of the folder
    void Button2Click();  // all of them
    void N1Click();       // delete the selected photos of the list
    void Button4Click();  // clear the list, list the folder again
    void EstCollage();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void CompReadyClick();
    void ChooseBackClick();

    // The sheet's size from the format list and the orientation.
    QSize SheetSize() const;
    // A white sheet of that size with the chosen background; false with the
    // reason when the catalogue's picture cannot be read.
    bool PresetSize(TBitmap32& sheet, QString* error) const;

    // The main window the window belongs to (for the catalogue and the
    // favourites); may be null.
    TMainForm* MainForm() const { return m_mainForm; }

    // Shows SetPan over the photo area (true) or the photo area (false).
    void ShowSetPan(bool show);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshLists();
    void UpdateStatus();
    QStringList SelectedOf(TThumbnailGrid* grid) const;
    void StartDragFromBack();

    TMainForm* m_mainForm = nullptr;
    QWidget* m_photoArea = nullptr;
    QStringList m_photos;
    QStringList m_back;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_listed = false;  // the folder's pictures were listed once
};

// The window of the run (the application form, or the main window's own).
TAddSome* AddSome(TMainForm* form);
