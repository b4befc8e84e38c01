#pragma once

// The montage window's canvas: the layers of a TLayeredCanvas drawn from
// their work copies at a zoom over a silver field, the current layer's frame
// with its eight grips (the picture keeps its proportions) and its rotation
// handle. Moving, resizing and turning change the canvas' layers directly;
// the window hears about them through the signals and does the rest.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <vector>

#include "platform/gr32/TBitmap32.h"

class TLayeredCanvas;
struct TMontageLayer;

class TMontageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMontageView(QWidget* parent = nullptr);

    void SetCanvas(TLayeredCanvas* canvas);
    TLayeredCanvas* Canvas() const { return m_canvas; }
    // The layer drawn with its frame; -1 for none.
    int CurrentLayer() const;
    void SetCurrentLayer(int layer);

    double Zoom() const { return m_zoom; }  // percent
    void SetZoom(double percent);
    void Fit();
    double FitZoom() const;

    // The layers changed: the picture is composed again at the next paint.
    void Changed();
    // The picture as shown (the composed work copies), for tests.
    const TBitmap32& Composed();

    // Background pixels <-> viewport pixels.
    QPointF ViewToBitmap(QPointF p) const;
    QPointF BitmapToView(QPointF p) const;
    // The topmost selectable layer under a viewport point; -1 for none.
    int LayerAt(QPointF viewPoint) const;

    enum class TDragKind { None, Move, Resize, Rotate };
    TDragKind Dragging() const { return m_drag; }

signals:
    void LayerPressed(int layer, QPointF bitmapPoint);  // left press; -1 where no layer lies
    void LayerReleased(int layer, QPointF bitmapPoint, bool moved);  // left release
    void RightReleased(int layer, QPoint globalPos);
    void LayerResizing(int layer);
    void LayerResized(int layer);
    void LayerRotated(int layer, double angle);  // the turn the handle gave, counter-clockwise
    void LayerMoved(int layer);
    void ZoomChanged(double percent);  // the canvas is drawn at this zoom now
    void ZoomProposed(double percent);  // the wheel asks for this zoom

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TShownCache {
        // Holds the layer's picture it was made from (shared memory), so a
        // picture replaced since can never be mistaken for it.
        TBitmap32 Source;
        int W = 0, H = 0;
        double Rotate = 0;
        TBitmap32 Shown;
    };
    void Compose();
    void UpdateScrollBars();
    QPointF Origin() const;
    QSizeF PictureSize() const;
    // Grips of the current layer in viewport pixels: 0..7 clockwise from the
    // top left, 8 the rotation handle. -1 for none.
    int GripAt(QPointF viewPoint) const;
    std::vector<QPointF> GripPoints() const;
    QRectF LayerViewRect(int layer) const;

    TLayeredCanvas* m_canvas = nullptr;
    int m_current = -1;
    double m_zoom = 100.0;
    bool m_dirty = true;
    TBitmap32 m_composed;
    QImage m_image;
    std::vector<TShownCache> m_cache;

    TDragKind m_drag = TDragKind::None;
    int m_dragLayer = -1;
    int m_grip = -1;
    bool m_moved = false;
    QPointF m_pressBitmap;
    QRectF m_startRect;
    double m_startAngle = 0;
};
