#pragma once

// The program's own layers over the platform's: a bitmap layer that turns
// and mirrors and remembers its display scale, and the selection frame with
// picture handles.

#include "platform/gr32/TLayers.h"

#include <QString>

// Loads a marker picture from the program folder's Data folder; an empty
// bitmap (with a warning naming the file) when it is missing or damaged.
TBitmap32 LoadMarkerPicture(const QString& name);

class TVqBitmapLayer : public TBitmapLayer {
public:
    explicit TVqBitmapLayer(TLayerCollection* owner);

    bool Selected() const { return m_selected; }
    void SetSelected(bool on);
    const TBitmap32& Marker() const { return m_marker; }

    int Angle() const { return m_angle; }
    // 450 is kept as 90, -450 as -90, +-360 as 0; -359..359 as they are.
    void SetAngle(int value);
    int OldAngle() const { return m_oldAngle; }
    bool AngleChanged = false;

    bool FlipVert() const { return m_flipVert; }
    bool FlipHoriz() const { return m_flipHoriz; }
    // A different value mirrors the bitmap at once.
    void SetFlipVert(bool on);
    void SetFlipHoriz(bool on);

    bool CompositionMode = false;
    // A one-shot request for RepaintBitmap to turn the bitmap by Angle.
    bool Kostil = false;
    int OldOriginalW = 0, OldOriginalH = 0, LoadOriginalW = 0, LoadOriginalH = 0, OldW = 0, OldH = 0;
    double Sx = 1.0, Sy = 1.0;

    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;
    // The bitmap without the selection's frame and corner marks.
    void PaintContent(TBitmap32& buffer, const TLayerMapping& mapping) override { TBitmapLayer::Paint(buffer, mapping); }
    // Turns the bitmap by Angle when Kostil is set and re-places the
    // location around its centre at the bitmap's size times (Sx, Sy).
    virtual void RepaintBitmap(bool reload);
    virtual void CopyFrom(TVqBitmapLayer* layer, bool toClipboard);

private:
    bool m_selected = false;
    TBitmap32 m_marker;
    int m_angle = 0;
    int m_oldAngle = 0;
    bool m_flipVert = false;
    bool m_flipHoriz = false;
};

class TVqRubberbandLayer : public TRubberbandLayer {
public:
    explicit TVqRubberbandLayer(TLayerCollection* owner);

    const TBitmap32& Marker() const { return m_marker; }
    // The frame marks a crop: the outside is darkened and presses inside go
    // to the layers below.
    bool CropMode = false;
    // Hit testing is the platform's alone.
    bool UntilInheritedOnly = false;
    bool Draging() const { return Dragging(); }
    void SetDraging(bool on) { SetDragging(on); }

    bool HitTest(double x, double y) const override;
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;

private:
    TBitmap32 m_marker;
};
