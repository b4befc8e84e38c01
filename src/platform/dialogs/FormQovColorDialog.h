#pragma once

#include <QColor>
#include <QDialog>
#include <QList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QFrame;
class TColorCells;
class THueSatField;
class TBrightnessStrip;

// The form of TQovColorDialog (use TQovColorDialog::Execute). Its controls
// are members so that tests can work them.
class TFormQovColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormQovColorDialog(QWidget* parent = nullptr);

    // The built-in main palette: saturated, light and dark hues, then greys
    // ending in white.
    static const std::array<QColor, 48>& DefaultMainColors();

    void SetMainColors(const QList<QColor>& colors);
    void SetCustomColors(const QList<QColor>& colors);
    QList<QColor> CustomColors() const;
    // The current colour: swatch and fields.
    QColor CurrentColor() const { return m_color; }
    void SetCurrentColor(const QColor& color);
    // Hue 0..359, saturation and brightness 0..100 as the fields show them.
    int Hue() const { return m_h; }
    int Saturation() const { return m_s; }
    int Brightness() const { return m_b; }

    TColorCells* MainPalette = nullptr;
    TColorCells* AdditionalPalette = nullptr;
    THueSatField* ColorField = nullptr;
    TBrightnessStrip* BrightnessStrip = nullptr;
    QToolButton* PickerButton = nullptr;
    QFrame* Swatch = nullptr;
    QLineEdit* EditH = nullptr;
    QLineEdit* EditS = nullptr;
    QLineEdit* EditB = nullptr;
    QLineEdit* EditRed = nullptr;
    QLineEdit* EditGreen = nullptr;
    QLineEdit* EditBlue = nullptr;
    QLineEdit* EditHex = nullptr;
    QPushButton* AddToCustomButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Takes the colour of a screen point (the picker's click); false when
    // the platform refuses to read the screen (the picker is then disabled
    // with a hint).
    bool PickScreenColor(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The fields of one group (RGB, else HSB) typed beyond their range show
    // the bound taken from them.
    void ShowBounds(bool rgb);
    void HsbEdited();
    void RgbEdited();
    void HexEdited();
    void AddToCustomClick();
    void PickerClick();
    void DisablePicker();
    // Colour from hue/saturation/brightness (fields, field clicks, strip).
    void SetFromHsb(int h, int s, int b);
    // Colour from red/green/blue; the hue is kept for greys.
    void SetFromRgb(const QColor& color);
    void ShowValues(bool hsb, bool rgb, bool hex);

    QColor m_color;
    int m_h = 0;
    int m_s = 0;
    int m_b = 0;
    int m_nextCustom = 0;
    bool m_updating = false;
    bool m_picking = false;
};
