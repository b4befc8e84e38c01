#pragma once

// The option panels of the catalogue's stylize tab: pencil drawing
// (`PenPan`), wood burning (`FirePan`), book illustration (`ComixPanel`) and
// glowing contours (`GlowSPanel`). The catalogue window places them on the
// tab's page stack and reads them into its controls struct; they hold no
// picture and run no effect themselves.

#include <QColor>
#include <QObject>
#include <QToolButton>

#include <functional>

#include "effects/catalogue/EffectTable.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QWidget;
class TThumbnailGrid;

// A colour picker of the panels: shows its colour; a click opens the
// program's colour dialog.
class TStylizeColorBox : public QToolButton {
    Q_OBJECT
public:
    TStylizeColorBox(const QColor& color, QWidget* parent);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // The colour as a picker value (red in the low byte).
    int Value() const;
    void SetValue(int value);

private:
    void Choose();
    QColor m_color;
};

class TStylizePanels : public QObject {
    Q_OBJECT
public:
    // Builds the four panels as pages 1..4 of the tab's stack (page 0 is the
    // thumbnail list). programDir holds Data/Small/Wood; empty: the program's.
    TStylizePanels(QStackedWidget* stack, const QString& programDir = {});

    // The stack page of stylize mode 3..6 (1..4), 0 for the preset modes.
    static int PageOfMode(int mode) { return mode >= 3 && mode <= 6 ? mode - 2 : 0; }

    // The values the effects read, and back (a replay or a recorded chain).
    void Read(TStylizePanelValues& v) const;
    void Write(const TStylizePanelValues& v);

    // Radio buttons of the canvas: "Загрузить" with the texture, the colour
    // picker with the colour.
    void PenDColorClick();
    // Sets the comic values of the chosen preset; applies nothing.
    void ComixPresetChange();
    // Fills WoodBase from Data/Small/Wood/ (natural order, captions cleared).
    void FillWoodBase();
    // Before a preview of stylize mode `mode`: the pencil on a texture with
    // none chosen says so (the drawing is made on the photo all the same).
    void BeforePreview(int mode);

    // The texture catalogue's selection (its index in the program's
    // Textures/), -1 for none; kept by the texture picker.
    int TextureIndex = -1;
    // Opens the texture catalogue ("Загрузить"); set by the window.
    std::function<void()> OnLoadTexture;
    // A double click on a wood picture runs the preview; set by the window.
    std::function<void()> OnPreview;

    QGroupBox* PenPan = nullptr;
    QComboBox* Pencils = nullptr;
    QSlider* PenDBrid = nullptr;
    TStylizeColorBox* PenCola = nullptr;
    QRadioButton* PenDColor = nullptr;
    TStylizeColorBox* ZalCola = nullptr;
    QRadioButton* PenDText = nullptr;
    QPushButton* LoadPText = nullptr;
    QRadioButton* PenDSt = nullptr;

    QGroupBox* FirePan = nullptr;
    QSlider* WoodBrid = nullptr;
    QCheckBox* NaDav = nullptr;
    TThumbnailGrid* WoodBase = nullptr;

    QGroupBox* ComixPanel = nullptr;
    QComboBox* ComixPreset = nullptr;
    QSlider* ComxBrid = nullptr;
    QSlider* ComxHue = nullptr;
    QCheckBox* ComxMono = nullptr;
    QSlider* ComxCont = nullptr;
    QCheckBox* ComxObvod = nullptr;

    QGroupBox* GlowSPanel = nullptr;
    QSlider* SGlowCont = nullptr;
    QCheckBox* SGlowSoft = nullptr;

private:
    void BuildPencil(QStackedWidget* stack);
    void BuildWood(QStackedWidget* stack);
    void BuildComic(QStackedWidget* stack);
    void BuildGlow(QStackedWidget* stack);

    QString m_programDir;
};
