#pragma once

#include <QDialog>

#include <functional>

#include "corrections/resize/RasmModel.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QPushButton;
class QToolButton;

// The image-size dialog: pixels, print size and resolution kept in step by
// its model, size presets, keep-proportions switch and the filter. Created
// once and prepared from the picture for every use.
class TRasm : public QDialog {
    Q_OBJECT
public:
    explicit TRasm(QWidget* parent = nullptr);

    // Prepares the fields from a W x H picture whose file gave fileDpi.
    void SetStartParametrs(int pictureWidth, int pictureHeight, double fileDpi);
    // Reads the stored unit, filter and switch and shows the fields.
    void FormShow();
    // On OK stores the unit, filter and switch where they differ from those
    // FormShow read; FDPI is the chosen resolution after OK, 0 after Cancel.
    void FormClose(bool accepted);

    TRasmModel& Model() { return m_model; }
    // The picture is larger than the pixel fields can hold and they still
    // show the size they were opened with: applying must leave the picture
    // as it is (the fields never held its real size).
    bool KeepsPictureSize() const;
    int ResampleIndex() const;
    // Shows the model's values in the fields (their change handlers held back).
    void ShowModel();
    int FDPI = 0;

    QComboBox* SizePresets = nullptr;
    QCheckBox* SaveProp = nullptr;
    QSpinBox* PxW = nullptr;
    QSpinBox* PxH = nullptr;
    QDoubleSpinBox* SmW = nullptr;
    QDoubleSpinBox* SmH = nullptr;
    QComboBox* EdKind = nullptr;
    QComboBox* EdKind2 = nullptr;
    QSpinBox* SmDP = nullptr;
    QComboBox* Resample = nullptr;
    QToolButton* ImgLockPropPx = nullptr;
    QToolButton* ImgLockPropSm = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    // Says that the picture is larger than the fields can hold; hidden
    // otherwise.
    QLabel* TooLargeNote = nullptr;

private:
    // As ShowModel, leaving alone the field being typed in.
    void ShowModel(const QWidget* typing);
    void SetPropControls(bool value);
    void FieldsChanged(const std::function<void()>& apply);

    TRasmModel m_model;
    // The unit, filter and switch as FormShow read them (-1: not read).
    int m_shownUnit = -1;
    int m_shownResample = -1;
    int m_shownSaveProp = -1;
    // The picture's own size, and the pixel fields as they were first shown.
    int m_pictureW = 0;
    int m_pictureH = 0;
    int m_startPxW = 0;
    int m_startPxH = 0;
};

// The dialog of the run (created at start-up, or on first use without the forms).
TRasm* RasmForm(QWidget* mainWindow);

// Shows the dialog modally; tests answer it through a hook.
using TRasmModalHook = std::function<int(TRasm&)>;
void SetRasmModalHook(TRasmModalHook hook);
int ShowRasmModal(TRasm& dialog);
