/*
 * Draws, turns and hit-tests the picture layers and the frame that selects them. A bitmap layer
 * records its angle and mirrors in setters; mirroring changes the pixels at once, while turning
 * waits for RepaintBitmap with Kostil set. The rubber band's Paint keeps the mapping it was drawn
 * with, and HitTest uses that mapping to tell a handle from the inside of the frame. Both layer
 * types load a marker picture when they are constructed.
 */
#include "document/layers/VqLayers.h"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "shell/Globals.h"

TBitmap32 LoadMarkerPicture(const QString& name)
{
    TBitmap32 marker;
    const QString path = ProgramDir + QStringLiteral("/Data/") + name;
    if (!QFileInfo(path).isFile()) {
        qWarning("Marker picture missing: %s", qPrintable(path));
        return marker;
    }
    QString error;
    LoadPictureToBitmap32(&marker, path, -1, -1, false, false, error);
    // A bitmap that was filled before an error was reported is dropped, so callers need only test
    // for an empty one.
    if (!error.isEmpty() || marker.Empty()) {
        qWarning("Marker picture cannot be read: %s (%s)", qPrintable(path), qPrintable(error));
        return TBitmap32();
    }
    marker.SetDrawMode(TDrawMode::dmBlend);
    return marker;
}

// ---- TVqBitmapLayer ------------------------------------------------------------------

TVqBitmapLayer::TVqBitmapLayer(TLayerCollection* owner) : TBitmapLayer(owner)
{
    m_marker = LoadMarkerPicture(QStringLiteral("Marker2.png"));
    AlphaHit = true;
    SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
}

void TVqBitmapLayer::SetSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    Cursor = on ? QCursor(Qt::SizeAllCursor) : QCursor();
    Changed();
}

// Records the angle without touching the bitmap. The old angle is taken before the equality test,
// so setting the same value twice makes OldAngle equal to Angle. The remainder keeps the sign of
// the value: -450 % 360 is -90.
void TVqBitmapLayer::SetAngle(int value)
{
    m_oldAngle = m_angle;
    if (value == m_angle)
        return;
    AngleChanged = true;
    m_angle = (value >= -359 && value <= 359) ? value : value % 360;
}

void TVqBitmapLayer::SetFlipVert(bool on)
{
    if (on == m_flipVert)
        return;
    // Mirroring is its own inverse, so flipping the pixels on each change of the flag keeps the
    // two in step; switching it off restores the earlier pixels.
    m_flipVert = on;
    FlipVertical(Bitmap());
    Changed();
}

void TVqBitmapLayer::SetFlipHoriz(bool on)
{
    if (on == m_flipHoriz)
        return;
    m_flipHoriz = on;
    FlipHorizontal(Bitmap());
    Changed();
}

void TVqBitmapLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    // The content goes first so that the selection frame and its corner marks lie on top.
    TBitmapLayer::Paint(buffer, mapping);
    if (!m_selected)
        return;
    const TLayerRect r = GetAdjustedLocation(mapping);
    const int l = int(std::lround(r.Left)), t = int(std::lround(r.Top));
    const int rr = int(std::lround(r.Right)), b = int(std::lround(r.Bottom));
    // Alternating white and black keeps the frame visible on light and dark pictures.
    DrawStippleFrame(buffer, l, t, rr, b, {clWhite32, clWhite32, clBlack32, clBlack32});
    for (const auto& [x, y] : {std::pair{l, t}, {rr, t}, {l, b}, {rr, b}})
        DrawMarkerCentred(buffer, m_marker, x, y);
}

void TVqBitmapLayer::RepaintBitmap(bool)
{
    // Clears the request on every way out, so one request gives one turn. The flag must stay set
    // until then because it is read twice below.
    struct ClearKostil {
        bool& flag;
        ~ClearKostil() { flag = false; }
    } clear{Kostil};

    TBitmap32& bmp = Bitmap();
    TAffineTransformation t;
    if (Kostil)
        t.Rotate(m_location.Width() / 2, m_location.Height() / 2, m_angle);
    // The first bounds give the offset of the turned picture, and the translation moves its corner
    // to (0, 0); otherwise part of it would land at negative coordinates and be lost. This shift
    // also cancels the choice of rotation centre. A 200 x 100 bitmap turned by 90 needs 100 x 200.
    QRectF b = t.GetTransformedBounds(QRectF(0, 0, bmp.Width(), bmp.Height()));
    t.Translate(-b.left(), -b.top());
    b = t.GetTransformedBounds(QRectF(0, 0, bmp.Width(), bmp.Height()));
    if (m_angle != 0 && Kostil && !bmp.Empty()) {
        // The bitmap is both source and target, so its pixels are copied before it is resized. The
        // turn replaces them: a later request turns the already turned picture by Angle again.
        TBitmap32 copy = bmp;
        copy.SetDrawMode(TDrawMode::dmOpaque);
        bmp.SetSize(int(std::lround(b.width())), int(std::lround(b.height())));
        Transform(bmp, copy, t, TDraftResampler());
    }
    bmp.SetDrawMode(TDrawMode::dmBlend);
    // Runs without a turn as well. A 100 x 200 bitmap at Sx = Sy = 0.5 centred on (300, 300) is
    // placed at 275..325 by 250..350.
    const double cx = (m_location.Left + m_location.Right) / 2, cy = (m_location.Top + m_location.Bottom) / 2;
    const double bw = bmp.Width() * Sx / 2, bh = bmp.Height() * Sy / 2;
    SetLocation({cx - bw, cy - bh, cx + bw, cy + bh});
    Changed();
}

void TVqBitmapLayer::CopyFrom(TVqBitmapLayer*, bool) {}

// ---- TVqRubberbandLayer ----------------------------------------------------------------

TVqRubberbandLayer::TVqRubberbandLayer(TLayerCollection* owner) : TRubberbandLayer(owner)
{
    m_marker = LoadMarkerPicture(QStringLiteral("Marker1.png"));
    // The handles take presses over the whole marker picture.
    if (!m_marker.Empty())
        HandleSize = std::max(HandleSize, std::max(m_marker.Width(), m_marker.Height()) / 2);
}

bool TVqRubberbandLayer::HitTest(double x, double y) const
{
    const bool r = TRubberbandLayer::HitTest(x, y);
    if (UntilInheritedOnly)
        return r;
    const TLayerCollection* c = Collection();
    // Only the inside of the frame is treated specially; a handle keeps the platform's answer. The
    // mapping comes from the last Paint, so the test matches what is on screen.
    const bool move = GetDragState(QPointF(x, y), m_lastMapping) == TDragState::Move;
    if (!move || !c)
        return r;
    const int self = Index();
    // Walks from the upper index down and stops at the first visible layer that is hit. An empty
    // range, such as a child directly under the frame, counts as no hit.
    auto hitBetween = [&](int from, int downTo) {
        for (int i = from; i >= downTo; --i) {
            const TCustomLayer* l = c->Items(i);
            if (l->Visible() && l->HitTest(x, y))
                return true;
        }
        return false;
    };
    if (!CropMode && ChildLayer()) {
        // Presses on transparent parts of the child or on layers stacked
        // between the child and the frame reach those layers.
        if (!r || !ChildLayer()->HitTest(x, y))
            return false;
        const int child = c->IndexOf(ChildLayer());
        return !hitBetween(self - 1, child + 1);
    }
    // The frame keeps a press inside the crop when no visible layer anywhere below it is hit.
    if (CropMode)
        return !hitBetween(self - 1, 0);
    return r;
}

void TVqRubberbandLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    m_lastMapping = mapping;
    const TLayerRect fr = GetAdjustedLocation(mapping);
    const int l = int(std::lround(fr.Left)), t = int(std::lround(fr.Top));
    const int r = int(std::lround(fr.Right)), b = int(std::lround(fr.Bottom));
    if (m_marker.Empty() || CropMode) {
        if (CropMode) {
            const TColor32 shade = 0x77000000u;
            auto darken = [&](int x1, int y1, int x2, int y2) {
                // The frame may reach beyond the view, and ScanLine is written directly, so the
                // strip is cut to the buffer first.
                x1 = std::max(x1, 0), y1 = std::max(y1, 0);
                x2 = std::min(x2, buffer.Width()), y2 = std::min(y2, buffer.Height());
                for (int y = y1; y < y2; ++y) {
                    TColor32* d = buffer.ScanLine(y);
                    for (int x = x1; x < x2; ++x)
                        d[x] = BlendOver(shade, d[x]);
                }
            };
            // The strips above and below take the full width and the side strips fill the rows
            // between them. They do not overlap, so no pixel is darkened twice.
            darken(0, 0, buffer.Width(), t);
            darken(0, b, buffer.Width(), buffer.Height());
            darken(0, t, l, b);
            darken(r, t, buffer.Width(), b);
        }
        PaintFrameAndHandles(buffer, fr);
        return;
    }
    if (Handles & rhFrame)
        DrawStippleFrame(buffer, l, t, r, b, FrameStipple);
    // rhCorners and rhSides switch on a group of markers, and each rhNot bit takes a single marker
    // out of it.
    if (Handles & rhCorners) {
        if (!(Handles & rhNotTLCorner)) DrawMarkerCentred(buffer, m_marker, l, t);
        if (!(Handles & rhNotTRCorner)) DrawMarkerCentred(buffer, m_marker, r, t);
        if (!(Handles & rhNotBLCorner)) DrawMarkerCentred(buffer, m_marker, l, b);
        if (!(Handles & rhNotBRCorner)) DrawMarkerCentred(buffer, m_marker, r, b);
    }
    if (Handles & rhSides) {
        const int cx = (l + r) / 2, cy = (t + b) / 2;
        if (!(Handles & rhNotTopSide)) DrawMarkerCentred(buffer, m_marker, cx, t);
        if (!(Handles & rhNotLeftSide)) DrawMarkerCentred(buffer, m_marker, l, cy);
        if (!(Handles & rhNotRightSide)) DrawMarkerCentred(buffer, m_marker, r, cy);
        if (!(Handles & rhNotBottomSide)) DrawMarkerCentred(buffer, m_marker, cx, b);
    }
}
