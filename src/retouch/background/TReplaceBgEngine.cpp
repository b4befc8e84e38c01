/*
 * Cuts the outlined object out of a photo and lays it over a new background, first on a reduced
 * working copy and on demand at full size. Changes restart one timer, whose timeout runs
 * SetBackground; that run makes the cut, or reuses it, and composes the picture. Open must come
 * first, as it sets both copies and the scale between them. WithoutResize tells a full-size run
 * from a preview, and SelectChange tells that the cached cut is stale.
 */
#include "retouch/background/TReplaceBgEngine.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/TSelectionMask.h"

TReplaceBgEngine::TReplaceBgEngine(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(RedrawDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { SetBackground(); });
}

void TReplaceBgEngine::Open(const TBitmap32& photo, QSize workingSize)
{
    m_full = photo;
    m_main = photo;
    RealSizeKoefX = RealSizeKoefY = 1.0;
    // Shrunk only when the photo exceeds the working size both ways.
    if (!photo.Empty() && photo.Width() > workingSize.width() && photo.Height() > workingSize.height()
        && workingSize.width() > 0 && workingSize.height() > 0) {
        // The smaller ratio keeps the proportions: 4000x3000 for a working size of 1000x800 gives
        // 0.25, so 1000x750 and coefficients of 4.
        const double k = std::min(double(workingSize.width()) / photo.Width(), double(workingSize.height()) / photo.Height());
        const int w = std::max(1, int(std::lround(photo.Width() * k)));
        const int h = std::max(1, int(std::lround(photo.Height() * k)));
        ResizeBitmap32(photo, m_main, w, h, TDraftResampler());
        RealSizeKoefX = double(photo.Width()) / w;
        RealSizeKoefY = double(photo.Height()) / h;
        if (RealSizeKoefX == 0)
            RealSizeKoefX = 1.0;
        if (RealSizeKoefY == 0)
            RealSizeKoefY = 1.0;
    }
    m_picture = m_main;
    m_outline.clear();
    SelectionDeleted = true;
    WithoutResize = true;
    SelectChange = true;
    m_hasSelLayer = false;
}

void TReplaceBgEngine::SelectionClosed(const std::vector<QPoint>& points)
{
    // Fewer than three points enclose no area; such a selection is ignored and the former outline
    // stays.
    if (points.size() < 3)
        return;
    m_outline = points;
    SelectionDeleted = false;
    StopDoubleSelect = true;
    SelectChange = true;
    LetsSelectAndEffect();
}

void TReplaceBgEngine::Deselect()
{
    m_timer.stop();
    SelectionDeleted = true;
    m_outline.clear();
    m_picture = m_main;
    m_fitRequested = true;
    if (PictureChanged)
        PictureChanged();
}

// Restarting the timer merges a burst of changes into one run after the last of them. The run is
// marked as a preview, so a full-size state is left first.
void TReplaceBgEngine::LetsSelectAndEffect()
{
    WithoutResize = false;
    m_timer.start();
}

void TReplaceBgEngine::FlushTimer()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        SetBackground();
    }
}

// Does nothing for a full-size run, for a photo that was never reduced, or when the working copy
// is already in place.
void TReplaceBgEngine::BackToPreviewSize()
{
    if (WithoutResize || (RealSizeKoefX == 1.0 && RealSizeKoefY == 1.0) || m_main.Width() != m_full.Width())
        return;
    // After a full-size save: back to the working copy and its outline.
    const int w = std::max(1, int(std::lround(m_full.Width() / RealSizeKoefX)));
    const int h = std::max(1, int(std::lround(m_full.Height() / RealSizeKoefY)));
    ResizeBitmap32(m_full, m_main, w, h, TDraftResampler());
    if (!m_massPOld.empty())
        m_outline = m_massPOld;
    // The cut made at full size does not fit the smaller copy.
    SelectChange = true;
}

bool TReplaceBgEngine::SetBackground()
{
    // The second flag turns away a timeout that arrives while LoadPicture has a dialog open in the
    // middle of a run.
    if (SelectionDeleted || BackgroundProcessing)
        return false;
    BackgroundProcessing = true;
    StopDoubleSelect = true;
    bool result = false;
    // Runs on each exit below, so a failed run also clears the flags and has its picture shown.
    auto finish = qScopeGuard([this] {
        BackgroundProcessing = false;
        SelectionDeleted = false;
        StopDoubleSelect = false;
        m_fitRequested = NeedFitAfterNilBG;
        NeedFitAfterNilBG = true;
        if (PictureChanged)
            PictureChanged();
    });
    BackToPreviewSize();
    // Set before anything can fail, so a run that ends early shows the plain photo.
    m_picture = m_main;
    if (m_outline.size() < 3) {
        if (NoOutline)
            NoOutline();
        return false;
    }
    TReplaceBgParams params = Params ? Params() : TReplaceBgParams{};
    // A new colour, gradient or picture reuses the cut; only a changed outline, feather, inversion
    // or size needs a new one.
    if (SelectChange || !m_hasSelLayer) {
        const bool fullPass = WithoutResize;
        const double radius = params.Feather > 0
                                  ? SelectionFeatherRadius(m_main.Width(), params.Feather, fullPass, RealSizeKoefX)
                                  : 0.0;
        const TSelectionMask mask = ReplaceBgMask(m_outline, m_main.Width(), m_main.Height(), params.Invert, radius);
        m_selLayer = ReplaceBgCut(m_main, mask);
        m_hasSelLayer = true;
        SelectChange = false;
        ++m_cutsMade;
    }
    if ((params.Kind == TReplaceBgKind::Catalogue || params.Kind == TReplaceBgKind::File) && params.Picture.Empty()) {
        if (!LoadPicture || !LoadPicture(params))
            return false;
    }
    TBitmap32 out;
    if (!ComposeReplaceBg(m_main, m_selLayer, params, RealSizeKoefX, RealSizeKoefY, !WithoutResize, out))
        return false;
    m_picture = std::move(out);
    result = true;
    return result;
}

bool TReplaceBgEngine::RunFullSize()
{
    if (SelectionDeleted || m_outline.size() < 3)
        return SetBackground();
    // Skipped when the full-size state is already in force, so the outline is not scaled twice.
    // The old outline is kept for BackToPreviewSize.
    if (!WithoutResize || m_main.Width() != m_full.Width()) {
        m_massPOld = m_outline;
        if (m_main.Width() != m_full.Width() || m_main.Height() != m_full.Height())
            m_outline = ScaleOutline(m_outline, RealSizeKoefX, RealSizeKoefY);
        m_main = m_full;
    }
    // Must be set before SetBackground, which would otherwise return to the working size.
    WithoutResize = true;
    SelectChange = true;
    m_timer.stop();
    return SetBackground();
}

bool TReplaceBgEngine::Apply(TBitmap32& out)
{
    // Reported here because SetBackground returns silently once the selection is deleted.
    if (SelectionDeleted || m_outline.size() < 3) {
        if (NoOutline)
            NoOutline();
        return false;
    }
    if (!RunFullSize())
        return false;
    Finished = true;
    out = m_picture;
    // Only the copy is flattened; the engine's own picture stays as composed.
    FlattenOnto(out, clWhite32);
    return true;
}
