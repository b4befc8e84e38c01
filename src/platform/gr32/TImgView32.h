#pragma once

#include <QAbstractScrollArea>

#include "platform/gr32/TBitmap32.h"

// The scrollable, zoomable view of the edited picture. It owns the picture's
// bitmap; Changed() must be called after the pixels were changed.
// Only the visible part is drawn, at the current scale, smooth or nearest.
class TImgView32 : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImgView32(QWidget* parent = nullptr);

    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    void Changed();

    // 1.0 is 100 %.
    double Scale() const { return m_scale; }
    void SetScale(double scale);
    bool SmoothDisplay() const { return m_smooth; }
    void SetSmoothDisplay(bool on);
    QColor Background() const { return m_background; }
    void SetBackground(const QColor& c);

    // Picture coordinates of a point of the viewport, and back.
    QPointF ViewportToBitmap(const QPointF& p) const;
    QPointF BitmapToViewport(const QPointF& p) const;
    void ScrollBy(int dx, int dy);
    // The size the picture takes on screen at the current scale.
    QSize ScaledSize() const;

Q_SIGNALS:
    void BitmapChanged();
    void ScaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    QPointF Origin() const;

    TBitmap32 m_bitmap;
    double m_scale = 1.0;
    bool m_smooth = false;
    QColor m_background{0x6e, 0x6e, 0x6e};
};
