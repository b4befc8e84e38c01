#pragma once

// The sticker catalogue "Каталог подложек": entry 0 is a colour swatch (a
// click opens the colour dialog), the other entries are the pictures of the
// program's "Sticker" folder, each with its definition "<name>.xml" beside
// it. OK loads the chosen definition into the sticker the caller passes.

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QStringList>

class QLabel;
class QPushButton;
class TStickerCreator;
class TThumbnailGrid;

class TStickerForm : public QDialog {
    Q_OBJECT
public:
    // sticker may be null: OK then keeps the dialog open.
    TStickerForm(TStickerCreator* sticker, QWidget* parent);
    ~TStickerForm() override;

    TThumbnailGrid* StickerBrowser = nullptr;
    QLabel* ImageColors = nullptr;  // hidden: the palette symbol drawn over entry 0
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // The colour of entry 0 (the colour dialog's).
    QColor Color;
    // The swatch picture of entry 0 in the per-user "Temp/Sticker" folder.
    QString FN_ColorImage;

    // The entries: 0 the swatch, then the catalogue's pictures.
    int EntryCount() const { return int(m_entries.size()); }
    QString EntryFile(int index) const;
    int SelectedIndex() const;
    void SelectIndex(int index);
    // The view shows entry max(index - 8, 0) at the top.
    void ScrollToEntry(int index);

    // A click on an entry: entry 0 opens the colour dialog and, on a colour,
    // writes the swatch again and presses OK.
    void StickerBrowserClick(int index);
    void OkButtonClick();
    // StickerFormLastColorofSticker := Color.
    void SaveToRegistry();

    // The palette symbol (drawn when its picture is missing).
    static QImage PaletteSymbol();

private:
    bool WriteSwatch();

    TStickerCreator* m_sticker;
    QStringList m_entries;
};

// The registry value of the last swatch colour and its default (red).
QString StickerColorValueName();
constexpr int kDefaultStickerColor = 255;
// The colour stored there (TColor order: red in the low byte), else red.
QColor LastStickerColor();
