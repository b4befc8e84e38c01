#pragma once

#include <QObject>

#include <initializer_list>

#include "corrections/EditPanelState.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TMainForm;
class TSlimTrackBar;

// The edit panel of the main window's side column: brightness and contrast,
// colour balance, hue and saturation and free rotation, each previewed from
// the base copy and committed by OK; and the one-click fixed turns, mirrors
// and straightening. The window owns it (as a child object); the shell only
// lays out the frame it fills (EditPanel, EditMTab, EditPnlBtns).
class TEditPanel : public QObject {
    Q_OBJECT
public:
    explicit TEditPanel(TMainForm* form);
    // The window's edit panel; nullptr before the corrections attached it.
    static TEditPanel* Of(const TMainForm* form);

    // Opening a page.
    void N73Click();
    void N85Click();
    void N86Click();
    void N96Click();
    // Shows a page's preview from the base copy (screen-sized for a large picture).
    void PreviewEditPage(int page);
    // Ends a preview made on a screen-sized copy: the view's scale returns.
    void EndReducedPreview();
    void EBridMouseUp2();
    void ERedMouseUp2();
    void EHueMouseUp2();
    void ALVMouseUp2();
    // OK, Cancel, Reset.
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void ResetBaros();

    // Fixed turns, mirrors, straightening.
    void N903Click();
    void N904Click();
    void N1802Click();
    void RotateOnFixAngel2(int ang);
    void N98Click();
    void N99Click();
    void Flipping2(bool vertical);
    void N220Click();
    void Horizontabling2();
    int FixAngle = 90;
    bool VerticalFlipping = true;

    TSlimTrackBar* EBrid = nullptr;
    TSlimTrackBar* EContrast = nullptr;
    TSlimTrackBar* ERed = nullptr;
    TSlimTrackBar* EGreen = nullptr;
    TSlimTrackBar* EBlue = nullptr;
    TSlimTrackBar* EHue = nullptr;
    TSlimTrackBar* ESat = nullptr;
    TSlimTrackBar* ELum = nullptr;
    TSlimTrackBar* ALV = nullptr;
    QLineEdit* Angle = nullptr;
    QSpinBox* AngleUpDown = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QCheckBox* CheckBoxAuroCropRotate = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button13 = nullptr;
    QTimer* TimerBrightness = nullptr;
    QTimer* TimerBalance = nullptr;
    QTimer* TimerHue = nullptr;
    QTimer* TimerAngle = nullptr;
    // The open page and the values of the preview on show.
    TEditPanelState State;

    TMainForm* Form() const { return m_form; }

private:
    TMainForm* m_form;
};

// Binds menu items to panel commands, each run with the main menu's origin.
struct TPanelCommand {
    const char* name;
    void (TEditPanel::*command)();
};
void BindPanelCommands(TEditPanel* panel, std::initializer_list<TPanelCommand> commands);
