#pragma once

// "Выбор стиля": the style gallery. A category list ("Все", then the
// per-user sub-folders of the gallery folder with "Misc" last) beside a
// grid of 160-pixel previews from the program folder. The caller sets the
// inputs, shows it through ExecDialog and reads the outputs after OK.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QListWidget;
class QPushButton;
class TThumbnailGrid;

// The category folders of a gallery folder in list order: natural order,
// "Misc" moved to the end.
QStringList GalleryCategoryFolders(const QString& userGalleryFolder);
// The previews of one category: the siblings "<F> (i).png" for i = 1..20,
// then the pictures inside programGalleryFolder/F in natural order.
QStringList GalleryCategoryPictures(const QString& programGalleryFolder, const QString& category);
// Columns and horizontal gap of a thumbnail grid (the shared layout rule).
struct TThumbLayout {
    int columns = 1;
    int gap = 0;
};
TThumbLayout ThumbnailLayout(int clientWidth, int scrollBarWidth, int thumbWidth);

class TFormGalleryCategory : public QDialog {
    Q_OBJECT
public:
    explicit TFormGalleryCategory(QWidget* parent = nullptr);

    // Inputs.
    QString GalleryFolderName = QStringLiteral("TextStyles");
    // Inputs and outputs.
    int TextStyleCategory = -1;
    int TextStyleElement = -1;
    // Output: the chosen preview, empty when none.
    QString GalleryFile;
    QStringList CategoryFolders;

    QListWidget* ListBoxCategory = nullptr;
    TThumbnailGrid* BrowserGallery = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QCheckBox* ShowDglCheckBoxStop = nullptr;

    // Builds the list and the thumbnails from the inputs (run on show).
    void Prepare();
    void SelectCategory(int row);
    // Spreads the thumbnails over the view's width (the layout rule above);
    // run on show and on every resize.
    void ApplyThumbnailLayout();
    // Scrolls so that the thumbnail six places before the selected one is
    // the top row; from the top when the selection is among the first seven.
    void ScrollToSelection();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonOKClick();
    bool m_prepared = false;
    int m_filledRow = -1;
};
