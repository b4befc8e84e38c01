#pragma once

#include <QPoint>
#include <QRect>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TRemapTransformation.h"
#include "platform/gr32/TVectorMap.h"
#include "retouch/liquify/LiquifyOps.h"

// The liquify window's state without widgets: the picture it warps (Src),
// the displacement mesh of Src's size with its remap transformation, the
// brush maps of both buttons and the drag. The window's view bitmap is
// passed in wherever the result is drawn, so the view keeps owning it.
//
// The mesh is allocated once per window: a new set-up or a reset clears it
// in place while the picture keeps its size.
class TLiquifyEngine {
public:
    TLiquifyEngine();

    // Src from photo (opaque, transparent outer frame), a zero mesh, scale
    // 1, and view showing Src.
    void Setup(const TBitmap32& photo, TBitmap32& view);
    // A picture opened in the window takes Src's place (the caller brings
    // it to Src's size); the mesh stays and view is rendered again.
    void ReplaceSource(TBitmap32 picture, TBitmap32& view);
    // Zero mesh, scale 1, view showing Src.
    void ResetMesh(TBitmap32& view);

    // Level in percent: every mesh vector counts level / 100 times. Renders
    // the whole view.
    void SetLevel(int percent, TBitmap32& view);
    int Level() const { return m_level; }

    int BrushSize() const { return m_size; }
    void SetBrushSize(int size) { m_size = std::max(size, 1); }
    TLiquifyMode Mode() const { return m_mode; }
    void SetMode(TLiquifyMode mode) { m_mode = mode; }
    // Builds the left button's map for the present mode and size (and the
    // right one's in the size-changing mode), and sizes TempMap.
    void UpdateBrush();

    // A press of button with the brush square's top-left at pos: the map
    // of that button is made for the present mode and size when it was made
    // for others, LastPos := pos, LastDelta := 0.
    void BeginDrag(TBrushToolMode button, const QPoint& pos);
    bool Dragging() const { return m_dragging; }
    void EndDrag() { m_dragging = false; }
    // DrawMappedBrush: applies the brush at pos, renders only the changed
    // square into view and returns it (empty when nothing changed).
    QRect Apply(const QPoint& pos, TBitmap32& view);
    // The timer's repeat while a button is held: the brush again at LastPos.
    QRect Repeat(TBitmap32& view) { return m_dragging ? Apply(m_lastPos, view) : QRect(); }

    const TBitmap32& Source() const { return m_src; }
    const TVectorMap& Mesh() const { return m_mesh; }
    TVectorMap& Mesh() { return m_mesh; }
    const TVectorMap& BrushMap(TBrushToolMode button) const { return m_brush[Index(button)]; }
    QPoint LastPos() const { return m_lastPos; }
    TFixedVector LastDelta() const { return m_lastDelta; }
    TBrushToolMode BrushMode() const { return m_button; }
    const TRemapTransformation& Remapper() const { return m_remapper; }
    // Renders the whole view from Src through the mesh.
    void RenderAll(TBitmap32& view) const;

private:
    static int Index(TBrushToolMode b) { return b == TBrushToolMode::btmLeft ? 0 : 1; }
    void Precalc(TBrushToolMode button);

    TBitmap32 m_src;
    TVectorMap m_mesh;
    TRemapTransformation m_remapper;
    TGenericBrush m_profile;
    TVectorMap m_brush[2];
    // What each brush map was made for (size 0: not made).
    struct TMadeFor {
        int size = 0;
        TLiquifyMode mode = TLiquifyMode::Warp;
    } m_madeFor[2];
    TVectorMap m_temp;
    int m_size = 100;
    int m_level = 100;
    TLiquifyMode m_mode = TLiquifyMode::Warp;
    TBrushToolMode m_button = TBrushToolMode::btmLeft;
    bool m_dragging = false;
    QPoint m_lastPos;
    TFixedVector m_lastDelta;
};
