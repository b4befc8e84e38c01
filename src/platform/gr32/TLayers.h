#pragma once

// The layers a view shows over its picture: a collection that owns them and
// paints them in order, positioned layers with a floating-point location in
// picture coordinates, bitmap layers, and the rubber band that frames and
// drags another layer.

#include <QCursor>
#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gr32/TBitmap32.h"

// A floating-point rectangle by its edges.
struct TLayerRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool operator==(const TLayerRect&) const = default;
};

// Where picture coordinates land in a paint buffer: buffer = picture * Scale + (Dx, Dy).
struct TLayerMapping {
    double Scale = 1.0;
    double Dx = 0.0;
    double Dy = 0.0;
    QPointF ToBuffer(double x, double y) const { return QPointF(x * Scale + Dx, y * Scale + Dy); }
    QPointF ToPicture(const QPointF& p) const { return QPointF((p.x() - Dx) / Scale, (p.y() - Dy) / Scale); }
};

// Layer options.
enum TLayerOption : unsigned {
    LOB_VISIBLE = 0x1,       // painted
    LOB_MOUSE_EVENTS = 0x2,  // takes part in hit testing
    LOB_NO_UPDATE = 0x4,     // changes do not repaint the view by themselves
};

class TLayerCollection;

class TCustomLayer {
public:
    explicit TCustomLayer(TLayerCollection* owner);
    virtual ~TCustomLayer();
    TCustomLayer(const TCustomLayer&) = delete;
    TCustomLayer& operator=(const TCustomLayer&) = delete;

    TLayerCollection* Collection() const { return m_owner; }
    int Index() const;
    void SetIndex(int index);
    void BringToFront();
    void SendToBack();

    unsigned LayerOptions() const { return m_options; }
    void SetLayerOptions(unsigned options);
    bool Visible() const { return (m_options & LOB_VISIBLE) != 0; }
    void SetVisible(bool on);
    bool MouseEvents() const { return (m_options & LOB_MOUSE_EVENTS) != 0; }

    int Tag = 0;
    QCursor Cursor;
    // A tool's helper (the brush ring, a frame and its handles, a crop
    // frame): painted on the screen only, never into a flattened picture.
    bool ScreenOnly = false;

    // Tells the view to repaint.
    void Changed();

    // Is the picture point (x, y) on this layer?
    virtual bool HitTest(double x, double y) const;
    // Paints the layer into a buffer that shows the picture through mapping.
    virtual void Paint(TBitmap32& buffer, const TLayerMapping& mapping);
    // Paints what the layer adds to the picture, without the marks it shows
    // on the screen only (a selection's frame); Paint by default.
    virtual void PaintContent(TBitmap32& buffer, const TLayerMapping& mapping) { Paint(buffer, mapping); }

    // Pointer events in picture coordinates, sent to the layer that took the
    // press until the release. A layer that returns true from MouseDown keeps
    // the pointer (a drag).
    virtual bool MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&) { return false; }
    virtual void MouseMove(Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&) {}
    virtual void MouseUp(Qt::MouseButton, const QPointF&) {}
    // Called after a press on this layer, with the press in picture coordinates.
    std::function<void(TCustomLayer*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF)> OnMouseDown;

    // A layer leaves the collection: forget any reference to it.
    virtual void LayerRemoved(TCustomLayer*) {}
    // A positioned layer paints itself through this handler when set.
    std::function<void(TCustomLayer*, TBitmap32& buffer, const TLayerMapping&)> OnPaint;

private:
    friend class TLayerCollection;
    TLayerCollection* m_owner;
    unsigned m_options = LOB_VISIBLE;
};

// A layer with a location; with Scaled on the location is in picture
// coordinates and follows the view's zoom, otherwise in buffer pixels.
class TPositionedLayer : public TCustomLayer {
public:
    explicit TPositionedLayer(TLayerCollection* owner) : TCustomLayer(owner) {}

    const TLayerRect& Location() const { return m_location; }
    virtual void SetLocation(const TLayerRect& r);
    bool Scaled = true;

    // The location in buffer coordinates.
    TLayerRect GetAdjustedLocation(const TLayerMapping& mapping) const;
    bool HitTest(double x, double y) const override;
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;

protected:
    TLayerRect m_location;
};

// A bitmap stretched over the location.
class TBitmapLayer : public TPositionedLayer {
public:
    explicit TBitmapLayer(TLayerCollection* owner);

    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    // A press on a fully transparent pixel does not hit the layer.
    bool AlphaHit = false;
    bool Cropped = false;
    // Bilinear sampling when set, the nearest pixel otherwise.
    bool Smooth = false;

    bool HitTest(double x, double y) const override;
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;

private:
    TBitmap32 m_bitmap;
};

// Draws src stretched over the buffer rectangle dst (floating point), clipped
// to the buffer: copied when src draws opaque, else blended by its alpha and
// master alpha. A buffer pixel is covered when its centre lies in dst; it
// samples src at the matching point (nearest pixel, or bilinear when
// smooth). Rows run in parallel; the result does not depend on the threads.
void StretchDrawLayer(TBitmap32& buffer, const TLayerRect& dst, const TBitmap32& src, bool smooth);

// Frames a buffer rectangle with a one-pixel stipple (the pattern repeats
// along the frame, starting at the top-left corner).
void DrawStippleFrame(TBitmap32& buffer, int left, int top, int right, int bottom, const std::vector<TColor32>& pattern);
// Draws a marker picture blended with its centre on (cx, cy).
void DrawMarkerCentred(TBitmap32& buffer, const TBitmap32& marker, int cx, int cy);

// The drag kinds of a rubber band, in the order the resizing rules number them.
enum class TDragState { None = 0, Move, SizeL, SizeT, SizeR, SizeB, SizeTL, SizeTR, SizeBL, SizeBR };

enum TRBOption : unsigned { roProportional = 0x1, roConstrained = 0x2 };

enum TRBHandle : unsigned {
    rhCenter = 0x1, rhSides = 0x2, rhCorners = 0x4, rhFrame = 0x8,
    rhNotLeftSide = 0x10, rhNotRightSide = 0x20, rhNotTopSide = 0x40, rhNotBottomSide = 0x80,
    rhNotTLCorner = 0x100, rhNotTRCorner = 0x200, rhNotBLCorner = 0x400, rhNotBRCorner = 0x800,
};

// The selection frame: follows its child layer, paints a stippled frame with
// square handles, and drags: inside the frame moves, a handle resizes.
class TRubberbandLayer : public TPositionedLayer {
public:
    explicit TRubberbandLayer(TLayerCollection* owner);

    TPositionedLayer* ChildLayer() const { return m_child; }
    void SetChildLayer(TPositionedLayer* child);
    void SetLocation(const TLayerRect& r) override;

    unsigned Options = 0;
    unsigned Handles = rhCorners | rhSides | rhFrame;
    // Half the side of a square handle, in screen pixels.
    int HandleSize = 3;
    double MinWidth = 10;
    double MinHeight = 10;
    std::vector<TColor32> FrameStipple{clWhite32, clWhite32, clBlack32, clBlack32};
    TColor32 HandleFill = clWhite32;
    TColor32 HandleFrame = clBlack32;

    // Called on every move of a drag with the location before the drag and
    // the proposed one; the handler may rewrite it.
    std::function<void(TRubberbandLayer* sender, const TLayerRect& oldLocation, TLayerRect& newLocation,
                       TDragState dragState, Qt::KeyboardModifiers shift)>
        OnResizing;

    // The drag a press at the picture point would start.
    TDragState GetDragState(const QPointF& p, const TLayerMapping& mapping) const;
    bool Dragging() const { return m_dragState != TDragState::None; }
    void SetDragging(bool on) { if (!on) m_dragState = TDragState::None; }

    bool HitTest(double x, double y) const override;
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;
    bool MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&) override;
    void MouseMove(Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&) override;
    void MouseUp(Qt::MouseButton, const QPointF&) override;
    void LayerRemoved(TCustomLayer* layer) override;

    // The location a drag of the given kind by (dx, dy) picture units
    // proposes, with the proportional, constrained and minimum-size options.
    TLayerRect ProposeDrag(const TLayerRect& old, TDragState state, double dx, double dy) const;

protected:
    // The platform's own frame and square handles.
    void PaintFrameAndHandles(TBitmap32& buffer, const TLayerRect& r);
    // The mapping of the last paint or press: hit tests come in picture
    // coordinates, handles have a size on screen.
    mutable TLayerMapping m_lastMapping;

private:
    TPositionedLayer* m_child = nullptr;
    TDragState m_dragState = TDragState::None;
    QPointF m_dragStart;
    TLayerRect m_dragOld;
};

// Owns its layers; index 0 is painted first (bottom).
class TLayerCollection {
public:
    TLayerCollection() = default;
    ~TLayerCollection();
    TLayerCollection(const TLayerCollection&) = delete;
    TLayerCollection& operator=(const TLayerCollection&) = delete;

    int Count() const { return int(m_layers.size()); }
    TCustomLayer* Items(int index) const { return m_layers.at(size_t(index)); }
    int IndexOf(const TCustomLayer* layer) const;
    bool Contains(const TCustomLayer* layer) const { return IndexOf(layer) >= 0; }
    // Frees the layer (it leaves the collection).
    void Delete(int index);
    void Delete(TCustomLayer* layer);
    void Clear();
    void Move(int from, int to);

    // Paints every visible layer, bottom first (what the screen shows).
    void PaintTo(TBitmap32& buffer, const TLayerMapping& mapping);
    bool HasVisibleLayers() const;
    // Paints the content of every visible layer that is not ScreenOnly,
    // bottom first: what the picture holds.
    void PaintContentTo(TBitmap32& buffer, const TLayerMapping& mapping);
    bool HasVisibleContent() const;
    // The topmost visible layer with mouse events that the point hits.
    TCustomLayer* FindLayerAt(double x, double y) const;

    // Pointer routing for the view, in picture coordinates. MouseDown
    // answers the layer hit (nullptr for none).
    TCustomLayer* MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&);
    // True while a layer holds the pointer.
    bool MouseMove(Qt::KeyboardModifiers, const QPointF&, const TLayerMapping&);
    bool MouseUp(Qt::MouseButton, const QPointF&);
    TCustomLayer* MouseCaptureLayer() const { return m_capture; }

    // Repaint request; the view connects it.
    std::function<void()> OnChange;
    // A layer is leaving the collection (holders of references drop them).
    std::function<void(TCustomLayer*)> OnLayerRemoved;
    void Changed() { if (OnChange) OnChange(); }

private:
    friend class TCustomLayer;
    void Insert(TCustomLayer* layer);
    void Remove(TCustomLayer* layer);

    std::vector<TCustomLayer*> m_layers;
    TCustomLayer* m_capture = nullptr;
    bool m_clearing = false;
};
