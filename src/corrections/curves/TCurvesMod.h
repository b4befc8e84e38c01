#pragma once

#include <QDialog>

#include <functional>

#include "corrections/curves/CurvesOps.h"
#include "corrections/levels/GimpColorBar.h"
#include "corrections/levels/GimpHistogram.h"

class QComboBox;
class QKeyEvent;
class QPainter;
class QPushButton;
class QToolButton;
class TBitmapCanvas;

// The Curves dialog: a tone curve per channel on a 256 x 256 graph, smooth
// through up to 17 points or drawn freehand. It holds the curves only; the
// command shows and commits the picture.
class TCurvesMod : public QDialog {
public:
    explicit TCurvesMod(QWidget* parent = nullptr);

    // A fresh tool for the picture: default curves, its histogram, channel 0, smooth.
    void ForFormShow(const TBitmap32& picture);
    // Ends the tool and lets go of the picture.
    void FormClose();

    const TCurves& Curves() const { return m_editor.curves; }
    TCurvesEditor& Editor() { return m_editor; }
    // Called with the curves whenever the picture should follow them.
    std::function<void(const TCurves&)> OnRemap;

    // Redraw bits: 1 input ramp, 2 output ramp, 4 graph.
    void curves_update(int a_update);
    void ChangeCurvesChannel();
    void ChangneCurvesType();
    void btnCurveChannelRestClick();
    void btnCurvesResetAllChannelsClick();
    // Mouse on the graph in graph pixels.
    void GraphMouse(int kind, int X, int Y, bool button);  // 0 down, 1 move, 2 up

    QComboBox* cmbbxCurvesChannel = nullptr;
    TBitmapCanvas* img32Graph = nullptr;
    TBitmapCanvas* img32XRange = nullptr;
    TBitmapCanvas* img32YRange = nullptr;
    QToolButton* spdbtnSmoothCurve = nullptr;
    QToolButton* spdbtnFreeCurve = nullptr;
    QPushButton* btnCurveChannelRest = nullptr;
    QPushButton* btnCurvesResetAllChannels = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;

private:
    void Remap();
    // The curve with the keys: what it says, a key, the picked point drawn.
    QString SpokenPoint() const;
    bool GraphKey(QKeyEvent* e);
    void PaintPicked(QPainter& p);

    bool m_toolReady = false;
    bool f_CurvesDrawing = false;
    TCurvesEditor m_editor;
    TGimpHistogram32 m_histogram;
    TGimpColorBar32 m_colorBar;
};
