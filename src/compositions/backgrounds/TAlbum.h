#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class TMainForm;
class TThumbnailGrid;
struct TCatalogueBackground;

// The background catalogue: ready-made backgrounds in five themed tabs over
// the user's "Data/Cards" folders. "Выбрать" paints the chosen background
// over the main picture (stretched or cut to its proportions, optionally
// pale or on paper) or, for a caller that asked only for a file, records it
// in BackName. Created once and reused; the two flags return to true
// whenever it closes.
class TAlbum : public QDialog {
    Q_OBJECT
public:
    explicit TAlbum(QWidget* parent = nullptr);

    // Paint into the main picture on "Выбрать"; show the four options.
    bool CanPainToMainForm = true;
    bool CanShowParams = true;

    QTabBar* BCC = nullptr;
    TThumbnailGrid* Back = nullptr;
    QRadioButton* SetProp = nullptr;
    QRadioButton* SetCrop = nullptr;
    QCheckBox* Blenda = nullptr;
    QCheckBox* Textura = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* BackName = nullptr;  // hidden: the chosen file's full name

    // The per-user folder of a tab (0..4), with a trailing '/'.
    static QString TabFolder(int tab);
    // The paper tiled under the textured look.
    static QString TextureFile();

    // Paints the background named in BackName with the current options over
    // the main picture (when CanPainToMainForm), shows its size in the
    // status bar and fits the view. Callers use it to paint a remembered
    // background; it never looks at the thumbnail selection. False, with the
    // message shown and the picture untouched, when a file cannot be read.
    bool Button1Click();
    // The user's "Выбрать": the selected thumbnail (the first when none) goes
    // to BackName, is painted, and the catalogue closes with OK. An empty tab
    // does nothing.
    void ChooseClick();
    // "Закрыть": clears the thumbnail selection; BackName stays.
    void Button2Click();
    void BCCChange();
    // The background and options the controls hold.
    TCatalogueBackground Choice() const;

    int Execute();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    TMainForm* m_mainForm = nullptr;
    QWidget* m_tabPanel = nullptr;
};

// The catalogue of the run (the application form, or one of the main
// window's own where no application forms exist).
TAlbum* Album(TMainForm* form);
