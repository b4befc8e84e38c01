#pragma once

#include <QDialog>

#include "platform/gr32/TBitmap32.h"

class QLabel;
class QPushButton;
class TSlimTrackBar;

// "Колоризация": the hue of the tint chosen on a preview 350 pixels wide.
class TColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorForm(QWidget* parent = nullptr);

    // The accepted slider position (179 at creation); set by OK and by a
    // macro replay. The hue is 359 minus the position.
    int eHuePosition = 179;

    // Takes the picture to preview (scaled to a width of 350).
    void SetPicture(const TBitmap32& picture);
    // Back to the middle of the scale and the preview tinted once. Run when
    // the dialog is opened, not on every activation: coming back from
    // another window keeps the chosen hue.
    void btnCurvesResetAllChannelsClick();
    // Recolours the preview from the untinted copy with the slider's hue.
    void eHueMouseUp2();
    void btbtnOKClick();

    QLabel* PreView = nullptr;
    TSlimTrackBar* eHue = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;
    QPushButton* btnCurvesResetAllChannels = nullptr;

    // The preview as shown (tests look at it).
    const TBitmap32& Preview() const { return m_tinted; }

private:
    TBitmap32 m_copy;
    TBitmap32 m_tinted;
};
