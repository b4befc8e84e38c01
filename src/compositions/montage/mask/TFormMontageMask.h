#pragma once

// "Наложение маски": gives one montage layer a shaped edge. The user picks a
// mask picture from the thumbnails of the four mask groups; the layer's
// transparency then follows the brightness of the mask stretched over it.
// Every choice starts again from the layer's unmasked picture (Tempos).

#include <QDialog>
#include <QStringList>

#include "compositions/montage/MontageModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QToolButton;
class TImgView32;

class TFormMontageMask : public QDialog {
    Q_OBJECT
public:
    explicit TFormMontageMask(QWidget* parent = nullptr);
    ~TFormMontageMask() override;

    // The layer's picture without mask, given by the montage.
    TBitmap32 Tempos;
    QString MaskFileName;
    int MaskCategory = -1;
    int MaskIdx = -1;
    bool MaskEnabled = true;

    QListWidget* SMaska = nullptr;  // the mask thumbnails, 63 x 65
    QComboBox* MaskForm = nullptr;  // hidden: the mask groups
    QLabel* MaskFormLabel = nullptr;
    QPushButton* ButtonClear = nullptr;
    TImgView32* ImgView = nullptr;
    QWidget* ZoomPanel = nullptr;  // hidden
    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    QToolButton* ScaleUpButton = nullptr;
    QSlider* ScaleTrackBar = nullptr;  // 1..800 percent
    QLineEdit* ScaleEdit = nullptr;
    QLabel* StatusBar = nullptr;       // masks that could not be read
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // The mask file of every thumbnail, in grid order.
    QStringList MaskFilesShown;

    // Handlers.
    void MaskFormChange();
    void SMaskaImageSelect(int idx);
    void ApplyMask();
    void AdvMask2();
    void ButtonApplyClick();
    void ButtonClearClick();
    void SMaskaDblClick();
    void ScaleFitImg();
    void SetImageScale();
    void SetImageScaleStr(const QString& text);
    void ImgViewMouseWheel(bool up);
    void ScaleUpButtonClick();
    void ScaleDownButtonClick();
    // Shows the unmasked picture (no mask applied).
    void ShowTempos();
    // The selected thumbnail (-1 none).
    int SelectedIndex() const;

protected:
    void done(int r) override;

private:
    void BuildControls();
    void LoadFromRegistry();
    void SaveToRegistry();
    void ShowScale(double scale);
    bool m_quiet = false;
    // The picture is shown fitted: a new size of the view (the window laid
    // out when shown, maximised or resized) fits it again. A zoom by hand
    // ends it until the next fit.
    bool m_fitted = false;
};

// The montage's mask dialog: shown for one layer with its record's mask
// settings; the choice and the picture it shows come back on OK.
class TMontageMaskDialog : public TLayerMaskDialog {
public:
    explicit TMontageMaskDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Run(const TTagBitmap& record, const TBitmap32& cutOut, TMaskChoice& choice) override;

private:
    QWidget* m_parent;
};
