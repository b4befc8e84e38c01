#pragma once

#include <QAbstractScrollArea>
#include <QCursor>

#include "platform/gr32/TBitmap32.h"

#include <functional>
#include <memory>

class QPainter;
class TCustomLayer;
class TLayerCollection;
struct TLayerMapping;

// Writes into dst the picture src shrunk by an integer factor: each pixel of
// dst is the average of a factor x factor block of src (blocks at the right
// and bottom edges are cut short). A factor below 2 copies src; one above
// 256 is taken as 256.
void ReduceBitmapBox(const TBitmap32& src, int factor, TBitmap32& dst);
// The size ReduceBitmapBox gives a picture of width x height.
inline QSize ReducedBoxSize(int width, int height, int factor)
{
    return QSize((width + factor - 1) / factor, (height + factor - 1) / factor);
}

// The scrollable, zoomable view of the edited picture. It owns the picture's
// bitmap; Changed() must be called after the pixels were changed.
// Only the visible part is drawn, at the current scale, smooth or nearest.
// Far zoomed out it draws from a reduced copy that is rebuilt only when the
// picture or the reduction factor changes.
class TImgView32 : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImgView32(QWidget* parent = nullptr);
    ~TImgView32() override;

    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    void Changed();
    // After pixels inside pictureRect alone were changed: refreshes that part
    // of the reduced copy and repaints only where it shows.
    void ChangedRect(const QRect& pictureRect);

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

    // With wheel zoom on, the wheel only reports MouseWheel and never
    // scrolls (the owner zooms); otherwise it scrolls as usual.
    bool WheelZooms() const { return m_wheelZooms; }
    // With clipping on, the layers show only over the picture, as the
    // result they stand for will: the margins around it stay clear.
    bool ClipsLayers() const { return m_clipLayers; }
    void SetClipsLayers(bool on);
    void SetWheelZooms(bool on) { m_wheelZooms = on; }

    // The view's cursor with the program's number for it (0 the arrow), so
    // that code can ask which tool cursor is showing.
    int CursorId() const { return m_cursorId; }
    void SetCursorId(int id, const QCursor& cursor);

    // The shrink factor of the copy the view draws from at the current scale
    // (1: the picture itself).
    int ReductionFactor() const;
    // The same for a picture shown at `scale`.
    static int ReductionFactorAt(double scale);
    // Hands over a copy of the present picture reduced by `factor`, made
    // elsewhere (while the picture was decoded); it must be what
    // ReduceBitmapBox(Bitmap(), factor) gives. Paints at that factor draw
    // from it until the picture changes, instead of reducing the picture.
    void OfferReducedCopy(TBitmap32&& reduced, int factor);
    // Around a quarter turn of the whole picture: the reduced copy of the
    // picture before the turn (empty when there is none) and its factor,
    // then that copy handed back once the picture is turned by `degrees`
    // clockwise (90, 180 or 270), Changed() and shown at its new scale. It
    // is turned with the picture instead of being built again where the
    // view still draws at its factor and its blocks cover the same pixels.
    TBitmap32 TakeReducedCopy(int& factor);
    void OfferTurnedReducedCopy(TBitmap32&& reduced, int factor, int degrees);
    // How often the reduced copy has been built (for checks of the cache).
    int ReducedBuilds() const { return m_reducedBuilds; }
    // Told each time the view has built its reduced copy of the picture
    // (not when one was offered): an owner that knows the picture will not
    // change may keep the copy, and offer it back when it shows that
    // picture again.
    using TReducedBuiltHook = std::function<void(const TBitmap32& reduced, int factor)>;
    void SetReducedBuiltHook(TReducedBuiltHook hook) { m_reducedBuilt = std::move(hook); }
    // As OfferReducedCopy, the copy's pixels written into the view's own
    // copy's memory, so the one offered stays with its owner.
    void OfferReducedCopyFrom(const TBitmap32& reduced, int factor);

    // The layers over the picture, painted over the visible part only. A
    // press first goes to the layers (a rubber band takes its drag); the
    // layer hit by the last press is kept for the press handlers.
    TLayerCollection& Layers() { return *m_layers; }
    TCustomLayer* PressedLayer() const;
    // Picture to viewport coordinates as the layers use them.
    TLayerMapping LayerMapping() const;

Q_SIGNALS:
    void BitmapChanged();
    void ScaleChanged(double scale);
    void SmoothDisplayChanged(bool on);
    // Mouse over the picture area, in viewport coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseMove(Qt::MouseButtons buttons, const QPoint& pos);
    void MouseUp(Qt::MouseButton button, const QPoint& pos);
    void Clicked(const QPoint& pos);
    void DoubleClicked(const QPoint& pos);
    // One report per wheel notch (120 eighths of a degree, fine-grained
    // wheels add up to it): up is away from the user.
    void MouseWheel(bool up, const QPoint& globalPos);
    void Resized();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollBars();
    void PaintFocus(QPainter& p) const;
    bool FocusFrameShown() const { return m_keyboardFocus && hasFocus(); }
    QPointF Origin() const;
    const TBitmap32& ReducedCopy(int factor);

    TBitmap32 m_bitmap;
    double m_scale = 1.0;
    bool m_smooth = false;
    // The frame shows for focus the keyboard brought, not for a click on the photo.
    bool m_keyboardFocus = false;
    bool m_wheelZooms = false;
    bool m_clipLayers = false;
    int m_cursorId = 0;
    QColor m_background{0x6e, 0x6e, 0x6e};
    QPoint m_pressPos;
    bool m_pressed = false;
    int m_wheelRest = 0;
    TBitmap32 m_reduced;
    int m_reducedFactor = 0;  // 0: no valid reduced copy
    int m_reducedBuilds = 0;
    TReducedBuiltHook m_reducedBuilt;
    std::unique_ptr<TLayerCollection> m_layers;
    TCustomLayer* m_pressedLayer = nullptr;
};
