#pragma once
// The distortion-correction dialog: lens distortion, vertical and
// horizontal perspective, proportions, a small rotation, mirroring and an
// automatic crop. Each correction starts from the full-size photo, 300 ms
// after the last change; "Применить" takes the last good result.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "effects/geometry/Geometry.h"
#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TFitImage;
class TSlimTrackBar;
class TsVqSpinEdit;

inline const QString kLensFormName = QStringLiteral("FormCorrectionDllVardek");

class TFormCorrectionDllVardek : public QDialog {
public:
    // photo: the main view's picture (its memory is shared, never written).
    TFormCorrectionDllVardek(const TBitmap32& photo, QWidget* owner);
    ~TFormCorrectionDllVardek() override;

    void SetStartParametrs();
    // One correction with the current settings, shown in Imaga. A failure
    // keeps the previous result; without any good result "Применить" stays
    // disabled and the user is told why.
    void CorrectNow();
    void UpdateEdits();
    void LabelClearClick();
    // Keeps a spin edit's caret and selection off its unit suffix.
    static void KeepOffSuffix(TsVqSpinEdit* edit);

    // The last good result and whether there is one.
    const TBitmap32& Result() const;
    bool HasResult() const { return m_valid; }
    int Corrections() const { return m_corrections; }  // calls of the routine

    // The routine called (tests put a failing one in its place).
    using TGeometryFunction = std::function<TGeometryPixels(int, int, const uint32_t*, int*, int*, int, int, int, int,
                                                            float, bool, bool, bool)>;
    static TGeometryFunction& GeometryFunction();

    enum { kDistortion, kVertical, kHorizontal, kAspect, kAngle };
    std::array<TSlimTrackBar*, 5> TrackBars{};
    std::array<TsVqSpinEdit*, 5> SpinEdits{};
    QCheckBox* CheckBoxflipH = nullptr;
    QCheckBox* CheckBoxflipV = nullptr;
    QCheckBox* CheckBoxConstrainCrop = nullptr;
    QLabel* LabelClear = nullptr;
    TFitImage* Imaga = nullptr;
    QLabel* ProgressPanel = nullptr;
    QLabel* ErrorLabel = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer* TimerCorrect = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestartTimer();
    TBitmap32 m_photo;
    bool m_valid = false;
    bool m_toldFailure = false;
    int m_corrections = 0;
};

// Lets tests work the dialog without a modal loop; returns the dialog's result.
std::function<int(TFormCorrectionDllVardek&)>& LensDialogShowHook();
