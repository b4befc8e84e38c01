#pragma once

// Applying a text style document to the text panel, and the style state the
// gallery and the panel share (the last chosen preview, category and
// element). A child object of the text panel, reached by TTextStyles::Of.

#include <QObject>
#include <QString>

class TTextPanel;
class TFormGalleryCategory;
struct TTextStyle;

// The per-user style and texture folders.
QString UserTextStylesDir();
QString UserTexturesDir();

class TTextStyles : public QObject {
    Q_OBJECT
public:
    explicit TTextStyles(TTextPanel* panel);
    // The panel's style state; made on first use.
    static TTextStyles* Of(TTextPanel* panel);

    // The preview of the last chosen style (applied by ApplyPreset).
    QString GalleryFile;
    // The gallery's last category and element (-1 none).
    int TextStyleCategory = -1;
    int TextStyleElement = -1;
    int lastTxtStyleIdx = 0;

    // Applies GalleryFile when it exists (the loader, then the font change
    // and the shared change handler run); does nothing else otherwise.
    void ApplyPreset();
    // Loads the document beside the preview imgFileName into the panel.
    // False when the document is missing (nothing changes) or damaged (the
    // message "Невозможно открыть файл." is shown, nothing changes).
    bool LoadXMLTxtStyle(const QString& imgFileName);
    // Sets the panel's controls from a style, their handlers detached, then
    // switches the backing once and runs the font change.
    void ApplyStyle(const TTextStyle& style);

    // The gallery at the text tool's start (its check box shown): on OK the
    // style is loaded, the check box written to the registry.
    int StartGallery();
    // "Выбрать стиль": the gallery, then the chosen style on the text.
    void OpenStyleReleaseClick();
    // "Выбрать текстуру": the texture chooser over the per-user Textures,
    // shown only while a layer is selected; the letters take the texture.
    // The chosen index is kept for the run (the main window's
    // LastOpenedTextureIdx) and offered the next time.
    void BitBtnTextureClick();

private:
    TTextPanel* m_panel;
};
