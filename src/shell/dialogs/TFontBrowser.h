#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Выбор шрифта": the installed scalable fonts (RealFont, sorted), the
// styles bold, italic and underline, and a colour (ColorIt). The sample
// TestSt shows the chosen name and style. At creation "Arial" (or the face
// that stands in for it) is selected.
//
//   TFontChoice font{name, bold, italic, underline, color};
//   if (FontBrowser()->Choose(font)) ... font holds the user's choice
class TFontBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TFontBrowser(QWidget* parent = nullptr);

    struct TFontChoice {
        QString name;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        QColor color = Qt::black;
    };
    // The callers' whole use: sets the colour, selects the name (FindMyFont),
    // sets the sample's style, shows the window modally and on OK copies
    // back the colour, the sample's name and its style. True on OK.
    bool Choose(TFontChoice& choice);

    // Selects the line equal to the name; nothing changes when no line is.
    void FindMyFont(const QString& name);
    // On each showing: the style boxes from the sample, the sample's name
    // from the selected line.
    void FormActivate();
    QColor SelectedColor() const;
    void SetSelectedColor(const QColor& color);

    QListWidget* RealFont = nullptr;
    QLineEdit* TestSt = nullptr;
    QCheckBox* BoldIt = nullptr;
    QCheckBox* ItaIt = nullptr;
    QCheckBox* UnderIt = nullptr;
    QComboBox* ColorIt = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void SetSampleName();
    void StyleBoxClick();
};

// The font chooser of the run (nullptr without a main window).
TFontBrowser* FontBrowser();
