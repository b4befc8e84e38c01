#pragma once

// "Обрезка слоя": cuts a part out of one montage layer. The user draws a
// rectangle, an ellipse or a free polygon, or picks an area with the magic
// wand, and may soften the border; the result is the selected part of the
// layer's source cropped to the selection, the rest transparent. The montage
// shows it from its crop button; rebuilding a layer from its stored
// selection (also at full size) runs the same cut-out without a window.

#include <QDialog>
#include <QPointF>
#include <QRectF>

#include <memory>

#include "compositions/montage/MontageModel.h"
#include "compositions/montage/cutout/MontageSelection.h"

class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class TCropView;
class TImgView32;
class TZoomBar;

enum class TCutOutShape { Rect, Circle, Polygon, Magic };

class TFormCropLayer : public QDialog {
    Q_OBJECT
public:
    explicit TFormCropLayer(QWidget* parent = nullptr);
    ~TFormCropLayer() override;

    TImgView32* Imaga = nullptr;
    QToolButton* BtnMagic = nullptr;
    QToolButton* BtnRect = nullptr;
    QToolButton* BtnCircle = nullptr;
    QToolButton* BtnPolygon = nullptr;
    QSlider* BorderBlurBar = nullptr;  // 1..11, start 2
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;
    TZoomBar* ZoomBar = nullptr;
    QTimer* BorderBlurTimer = nullptr;

    // Given before the dialog starts: the layer's source picture (the work
    // copy while editing, the full-size source in the full-size render), the
    // stored selection and the factor it grows by for that picture.
    TBitmap32 Source;
    QByteArray SelectionStream;
    double SelKoef = 1.0;
    // After OK: the cut-out picture; SelectionStream holds the selection.
    TBitmap32 Result;
    int OldWidth = 0, OldHeight = 0;
    bool CropInAction = false;

    TCutOutShape Tool() const { return m_tool; }
    const TMontageSelection& Selection() const { return m_selection; }
    // A selection made by code, as if drawn (tests, the stored one).
    void SetSelection(const TMontageSelection& selection);

    // Handlers.
    void BtnRectClick(TCutOutShape tool);
    void FormShow();
    void ButtonApplyClick();
    void DeselectBtnClick();
    void LoadOriginalImage();
    void CropSelection();
    void ImagaSelectionChanging();
    void ImagaSelectionChange();
    void BorderBlurBarChange();
    void BorderBlurTimerTimer();
    void SetCursor();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    void BuildControls();
    void LoadFromRegistry();
    void SaveToRegistry();
    void ImagaMouseDown(Qt::MouseButton button, const QPoint& pos);
    void ImagaMouseMove(const QPoint& pos);
    void ImagaMouseUp(Qt::MouseButton button, const QPoint& pos);
    void ImagaDoubleClick(const QPoint& pos);
    void FinishPolygon();
    // A press on the selection: starts moving or sizing it.
    bool GrabSelection(const QPoint& viewportPos);
    void ShowOutlines();
    QPoint PicturePoint(const QPoint& viewportPos) const;

    TCropView* m_view = nullptr;  // Imaga with its outlines
    TCutOutShape m_tool = TCutOutShape::Rect;
    TMontageSelection m_selection;
    // A drag draws a new outline, moves the selection (pressed inside it) or
    // sizes it (pressed on a corner of its box, the opposite corner fixed).
    enum class TDrag { None, Draw, Move, Size };
    TDrag m_drag = TDrag::None;
    QPoint m_dragStart;
    QPoint m_anchor;
    TMontageSelection m_dragOrigin;
    std::vector<QPoint> m_polygon;  // the free polygon being drawn
    bool m_shownOnce = false;
};

// The montage's cut-out: shown, the dialog on the layer's source with its
// stored selection; not shown, the stored selection grown by the record's
// SelKoef cut out of the source at once (what the dialog's apply does).
class TCropLayerCutOut : public TLayerCutOut {
public:
    explicit TCropLayerCutOut(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Run(const TTagBitmap& record, const TBitmap32& source, bool showModal, TCutOutResult& result) override;

private:
    QWidget* m_parent;
};
