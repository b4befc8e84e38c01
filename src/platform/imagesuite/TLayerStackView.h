#pragma once

// A zoomable view of a stack of bitmap layers over a chessboard, with a
// polygon selection tool (a click adds a point, a double click closes the
// outline) and vector guide objects drawn over the picture. The background
// dialogs show their work in it.

#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QWidget>

#include <vector>

class QScrollBar;

#include "platform/gr32/TBitmap32.h"

class TLayerStackView : public QWidget {
    Q_OBJECT
public:
    struct TLayer {
        TBitmap32 Bitmap;
        QPoint Pos;
        bool Visible = true;
    };
    struct TGuide {
        QPainterPath Path;  // bitmap coordinates
        QPen Pen;
    };

    explicit TLayerStackView(QWidget* parent = nullptr);

    // Layer 0 is at the bottom; its size is the picture's size.
    std::vector<TLayer>& Layers() { return m_layers; }
    const std::vector<TLayer>& Layers() const { return m_layers; }
    void SetPicture(const TBitmap32& bitmap);
    void Clear();
    QSize PictureSize() const;

    // Zoom in percent (1..1200); Fit makes the picture fill the view, never
    // above 100 %.
    double Zoom() const { return m_zoom; }
    void SetZoom(double percent);
    void Fit();
    double FitZoom() const;

    // Polygon tool.
    void SetPolygonSelectionEnabled(bool on) { m_polygonEnabled = on; }
    bool PolygonSelectionEnabled() const { return m_polygonEnabled; }
    const std::vector<QPoint>& PolygonPoints() const { return m_points; }
    bool SelectionClosed() const { return m_closed; }
    // Builds a closed outline from code (bitmap coordinates); no event fires.
    void SetPolygon(const std::vector<QPoint>& points);
    void DeSelect();

    std::vector<TGuide>& Guides() { return m_guides; }

    // Scroll position in view pixels, used when the zoomed picture is larger
    // than the view; it is clamped so the picture never leaves a gap.
    QPointF ScrollPos() const { return m_scroll; }
    void ScrollTo(QPointF viewPixels);

    QPoint ViewToBitmap(QPointF p) const;
    QPointF BitmapToView(QPointF p) const;

    // Simulated input for tests and scripted demos: a click and the closing
    // double click at bitmap coordinates.
    void ClickAt(QPoint bitmapPoint);
    void DoubleClickAt(QPoint bitmapPoint);

signals:
    void SelectionChanging();              // a new outline starts
    void SelectionChange();                // an outline was closed
    void ZoomProposed(double percent);     // the wheel asks for this zoom
    void ZoomChanged(double percent);
    void KeyReleased(int key, bool keypad);
    void Clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void AddPoint(QPoint bitmapPoint);
    void ClosePolygon();
    QRectF PictureRect() const;
    QSizeF ScaledSize() const;
    void ClampScroll();
    void UpdateScrollBars();

    std::vector<TLayer> m_layers;
    std::vector<TGuide> m_guides;
    std::vector<QPoint> m_points;
    bool m_closed = false;
    int m_deselects = 0;
    bool m_polygonEnabled = true;
    double m_zoom = 100.0;
    QPointF m_hover;
    QPointF m_scroll;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    bool m_panning = false;
    QPointF m_panStart;
    QPointF m_panScroll;
};
