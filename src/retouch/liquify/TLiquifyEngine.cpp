/*
 * Warps a source picture through a displacement mesh and draws the result into a view bitmap the
 * caller passes in. BeginDrag picks the button's brush map and the starting point, then Apply or
 * Repeat writes the brush into the mesh and renders the square that changed. Level changes and a
 * replaced source render the whole view instead, since they can move any pixel.
 */
#include "retouch/liquify/TLiquifyEngine.h"

// The remapper gets the address of m_mesh only here, so later code resizes and clears that same
// object instead of putting another in its place.
TLiquifyEngine::TLiquifyEngine() : m_remapper(&m_mesh), m_profile(LiquifyBrushProfile()) {}

void TLiquifyEngine::Setup(const TBitmap32& photo, TBitmap32& view)
{
    MakeLiquifySource(photo, m_src);
    m_mesh.SetSize(m_src.Width(), m_src.Height());
    m_dragging = false;
    ResetMesh(view);
}

void TLiquifyEngine::ReplaceSource(TBitmap32 picture, TBitmap32& view)
{
    m_src = std::move(picture);
    // This path does not go through MakeLiquifySource, so the transparent border and blend mode
    // are set here.
    MakeBorderTransparent(m_src);
    m_src.SetDrawMode(TDrawMode::dmBlend);
    m_mesh.SetSize(m_src.Width(), m_src.Height());
    RenderAll(view);
}

void TLiquifyEngine::ResetMesh(TBitmap32& view)
{
    m_mesh.Clear();
    m_level = 100;
    m_remapper.SetScale(1.0, 1.0);
    // A zero mesh shows Src itself: the view shares its pixels until the
    // first brush writes.
    const TDrawMode mode = view.DrawMode();
    // The assignment may bring Src's draw mode along, so the view's own is put back afterwards.
    view = m_src;
    view.SetDrawMode(mode);
}

void TLiquifyEngine::SetLevel(int percent, TBitmap32& view)
{
    m_level = percent;
    // 100 percent gives scale 1.0, 0 shows the picture unwarped, and -300 gives -3.0, which turns
    // each displacement round.
    m_remapper.SetScale(percent / 100.0, percent / 100.0);
    RenderAll(view);
}

void TLiquifyEngine::RenderAll(TBitmap32& view) const
{
    if (view.Width() != m_src.Width() || view.Height() != m_src.Height())
        view.SetSizeUninitialized(m_src.Width(), m_src.Height());
    m_remapper.Render(m_src, view);
}

void TLiquifyEngine::Precalc(TBrushToolMode button)
{
    const int i = Index(button);
    PrecalcBrushMap(m_brush[i], m_size, m_mode, m_profile, LiquifyParam(m_mode));
    m_madeFor[i] = {m_size, m_mode};
}

void TLiquifyEngine::UpdateBrush()
{
    Precalc(TBrushToolMode::btmLeft);
    if (m_mode == TLiquifyMode::Zoom)
        Precalc(TBrushToolMode::btmRight);
    m_temp.SetSize(m_size, m_size);
}

void TLiquifyEngine::BeginDrag(TBrushToolMode button, const QPoint& pos)
{
    const int i = Index(button);
    // UpdateBrush leaves the right map alone in Warp mode, so a right press there may find it
    // missing or stale and builds it now.
    if (m_madeFor[i].size != m_size || m_madeFor[i].mode != m_mode)
        Precalc(button);
    m_button = button;
    m_dragging = true;
    m_lastPos = pos;
    m_lastDelta = {};
}

QRect TLiquifyEngine::Apply(const QPoint& pos, TBitmap32& view)
{
    // Zoom keeps the full factor on both axes, so it works without movement; Warp replaces it with
    // one drawn from the last and present positions.
    TFixedVector d{kFixedOne, kFixedOne};
    if (m_mode == TLiquifyMode::Warp) {
        d = WarpDragFactor(m_lastPos, pos, m_lastDelta);
        m_lastDelta = d;
    }
    m_lastPos = pos;
    // A zero factor leaves every vector as it is (the mesh read at a cell is
    // the cell): nothing to do.
    if (d.X == 0 && d.Y == 0)
        return {};
    const QRect changed = ApplyMappedBrush(m_mesh, m_brush[Index(m_button)], m_temp, pos, d);
    if (!changed.isEmpty()) {
        // A partial render is valid only when the rest of the view already matches Src's size.
        if (view.Width() != m_src.Width() || view.Height() != m_src.Height())
            RenderAll(view);
        else
            m_remapper.Render(m_src, view, changed);
    }
    return changed;
}
