#pragma once

#include <QPoint>

#include "platform/gr32/TLayers.h"

class TImgView32;

// The round cursor of the brushes: a circle of alternating black and white
// dashes (alpha $A0) drawn over the view around Center (viewport
// coordinates) with Radius screen pixels. Moving it repaints only the
// squares around the old and the new place. The liquify window uses it too.
class TBrushLayer : public TPositionedLayer {
public:
    explicit TBrushLayer(TImgView32* view);

    QPoint Center() const { return FCenter; }
    void SetCenter(const QPoint& value);
    int Radius() const { return FRadius; }
    void SetRadius(int value);

    // The dash count of a ring: Radius + (Radius and 1) + 4.
    static int SegmentCount(int radius) { return radius + (radius & 1) + 4; }

    bool HitTest(double, double) const override { return false; }
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override;

private:
    void Invalidate(const QPoint& centre, int radius);
    TImgView32* FView;
    QPoint FCenter;
    int FRadius = 0;
};
