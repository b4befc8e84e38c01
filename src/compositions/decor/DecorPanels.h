#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QToolButton>

#include "compositions/decor/DecorOps.h"
#include "compositions/decor/DecorSteps.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QListWidget;
class QPushButton;
class QSpinBox;
class TMainForm;
class TSlimTrackBar;

// A colour selector of the side panels: shows its colour, a click opens the
// program's colour dialog; Changed fires when the colour changes.
class TDecorColorBox : public QToolButton {
    Q_OBJECT
public:
    TDecorColorBox(const QColor& color, QWidget* parent);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);  // fires Changed when it differs

Q_SIGNALS:
    void Changed();

private:
    void Choose();
    QColor m_color;
};

// The decoration panels of the main window's side column: the photo frame
// (`FramePanel`), the mask (`MaskPanel`), the borders (`Borders`) and the 3D
// contour (`ButPanel`), and the one-step drop shadow. Each panel previews
// from the base copy (on a screen-sized copy of a large picture), OK applies
// the same values to the whole picture and commits one step, Cancel puts
// the base copy back. A child object of the main window.
class TDecorPanels : public QObject {
    Q_OBJECT
public:
    explicit TDecorPanels(TMainForm* form);
    static TDecorPanels* Of(TMainForm* form);

    // ---- Photo frame ---------------------------------------------------------------
    QFrame* FramePanel = nullptr;
    QListWidget* BFrames = nullptr;
    TSlimTrackBar* FWid = nullptr;
    QCheckBox* SaveProp = nullptr;
    QPushButton* Button26 = nullptr;  // "Просмотр"
    QPushButton* Button27 = nullptr;  // "ОК"
    QPushButton* Button28 = nullptr;  // "Отмена"
    QStringList FrameFiles;           // the tiles BFrames shows, in its order
    void FillFrames();
    bool N35Click();
    bool Button26Click();
    void Button27Click();
    void Button28Click();

    // ---- Mask --------------------------------------------------------------------------
    QFrame* MaskPanel = nullptr;
    QComboBox* MaskForm = nullptr;
    QListWidget* SMaska = nullptr;
    QComboBox* MaskBack = nullptr;
    TDecorColorBox* MaskColor = nullptr;
    QPushButton* Button29 = nullptr;
    QPushButton* Button30 = nullptr;
    QPushButton* Button31 = nullptr;
    QStringList MaskFilesShown;
    void MaskFormChange();
    bool N72Click();
    bool Button29Click();
    void Button30Click();
    void Button31Click();

    // ---- Borders -----------------------------------------------------------------------
    QFrame* Borders = nullptr;
    QSpinBox* Bord_up = nullptr;
    QSpinBox* Bord_down = nullptr;
    QSpinBox* Bord_left = nullptr;
    QSpinBox* Bord_right = nullptr;
    QSpinBox* Cont = nullptr;
    TDecorColorBox* BordColor = nullptr;
    TDecorColorBox* BContColor = nullptr;
    QToolButton* Col = nullptr;
    QToolButton* Image1 = nullptr;
    QPushButton* Button16 = nullptr;  // "Сброс"
    QPushButton* Button14 = nullptr;  // "ОК"
    QPushButton* Button15 = nullptr;  // "Отменить"
    QTimer TimerBorders;              // one-shot, 300 ms
    bool BorderProcessing = false;
    bool N113Click();
    void RestartTimerBorders();
    void TimerBordersTimer();
    void Image1Click();
    void ColClick();
    void Button16Click();
    void Button14Click();
    void Button15Click();

    // ---- Drop shadow -------------------------------------------------------------------
    bool N166Click(QString* error = nullptr);

    // ---- 3D contour --------------------------------------------------------------------
    QFrame* ButPanel = nullptr;
    TSlimTrackBar* PDM = nullptr;
    TSlimTrackBar* Glub = nullptr;
    QCheckBox* RCNT = nullptr;
    QPushButton* Button24 = nullptr;
    QPushButton* Button25 = nullptr;
    bool N139Click();
    void PDMChange();
    void Button24Click();
    void Button25Click();

    // The values each panel's OK committed last: what its macro step stores.
    TOperationValues CommittedFrame, CommittedMask, CommittedBorders, CommittedContour;
    // The values the controls hold now.
    TOperationValues FrameControls() const;
    TOperationValues MaskControls() const;
    TOperationValues BordersControls() const;
    TOperationValues ContourControls() const;

    // The last error a panel reported (tests read it; the user sees a message).
    QString LastError;

private:
    friend struct TDecorPlayers;
    void BuildFramePanel();
    void BuildMaskPanel();
    void BuildBorders();
    void BuildButPanel();
    bool PanelOpen(const QFrame* panel, const QString& caption) const;
    bool OpenPanel(QFrame* panel, const QString& caption, const QString& event, bool needsPicture);
    void ClosePanel(QFrame* panel);
    void CancelPanel(QFrame* panel, const QString& caption);
    // The picture a preview starts from: the base copy, or a screen-sized
    // copy of it when it is larger than the screen.
    const TBitmap32& PreviewSource();
    void ShowPreview(TBitmap32&& picture, bool fit);
    void Report(const QString& error);

    TMainForm* m_form;
    TBitmap32 m_reduced;
    // The last PreviewSource() handed out the reduced copy.
    bool m_fromReduced = false;
};
