#pragma once

// The collage's settings window ("Настройки коллажа") and its progress
// window ("Идёт построение коллажа...."), both created once and kept for the
// run; the settings live only in the controls.

#include <QDialog>
#include <QSpinBox>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class TMainForm;
struct TCollageSettings;

// An up-down with its numeric edit. Any text may be typed; when the mouse
// leaves it (or it loses the focus) the text is clamped: no number, or one at
// or above the maximum, gives the maximum, one at or below the minimum the
// minimum.
class TUpDownEdit : public QSpinBox {
    Q_OBJECT
public:
    TUpDownEdit(int min, int max, int value, QWidget* parent);
    // The clamp of the leaving mouse.
    void ClampText();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class TSetupCollage : public QDialog {
    Q_OBJECT
public:
    explicit TSetupCollage(QWidget* parent = nullptr);

    QComboBox* CollagePreset = nullptr;
    TUpDownEdit* CanvasPole = nullptr;
    TUpDownEdit* PhotoPole = nullptr;
    QComboBox* LayForm = nullptr;
    QCheckBox* RandPos = nullptr;
    TUpDownEdit* PosAmp = nullptr;
    QCheckBox* RandAngle = nullptr;
    TUpDownEdit* AngleAmp = nullptr;
    QPushButton* Button3 = nullptr;

    // The settings the controls hold (edits clamped first).
    TCollageSettings Settings();
    void CollagePresetChange();
    void RandPosClick();

protected:
    void showEvent(QShowEvent* event) override;
};

class TGenWait : public QDialog {
    Q_OBJECT
public:
    explicit TGenWait(QWidget* parent = nullptr);
    QProgressBar* PRB = nullptr;
};

// The windows of the run (the application forms, or the main window's own
// where none exist).
TSetupCollage* SetupCollage(TMainForm* form);
TGenWait* GenWait(TMainForm* form);
