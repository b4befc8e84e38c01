/*
 * Turns a flat photo into a perspective scene. Compose3D() warps it onto one of the preset corner
 * sets and lays it over a catalogue picture, a colour or a gradient; Reflect3D() warps it once as
 * the photo and once, flipped and masked, as its mirror image. Both load the files they need
 * first, work on copies and replace the caller's picture only in the last step. Corner sets run
 * clockwise from the top left, in pixels, and the warps depend on that order.
 */
#include "compositions/compos3d/Compos3dOps.h"

#include <QFileInfo>

#include <algorithm>

#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "shell/userdata/UserDataPath.h"

// For a 1000 x 800 source preset 0 gives (150,100), (850,100), (970,700) and (30,700): the top
// edge is 700 wide and the bottom 940, so the photo seems to lean back.
bool PerspectivePresetCorners(int preset, double w, double h, TQuadCorners& c)
{
    // Several vertical offsets are fractions of the width, as the presets
    // were drawn.
    switch (preset) {
    case 0: c = {QPointF(0.15 * w, 0.1 * w), QPointF(w - 0.15 * w, 0.1 * w), QPointF(w - 0.03 * w, h - 0.1 * w),
                 QPointF(0.03 * w, h - 0.1 * w)}; break;
    case 1: c = {QPointF(0.03 * w, 0.1 * w), QPointF(w - 0.03 * w, 0.1 * w), QPointF(w - 0.15 * w, h - 0.1 * w),
                 QPointF(0.15 * w, h - 0.1 * w)}; break;
    case 2: c = {QPointF(0.03 * w, 0.03 * w), QPointF(w - 0.03 * w, 0.15 * h), QPointF(w - 0.03 * w, h - 0.03 * w),
                 QPointF(0.03 * w, h - 0.15 * h)}; break;
    case 3: c = {QPointF(0.06 * w, 0.03 * w), QPointF(w - 0.06 * w, 0.15 * h), QPointF(w - 0.06 * w, h - 0.15 * h),
                 QPointF(0.06 * w, h - 0.03 * w)}; break;
    case 4: c = {QPointF(0.06 * w, 0.15 * h), QPointF(w - 0.06 * w, 0.03 * w), QPointF(w - 0.06 * w, h - 0.15 * h),
                 QPointF(0.06 * w, h - 0.03 * w)}; break;
    case 5: c = {QPointF(0.2 * w, 0.15 * h), QPointF(w - 0.2 * w, 0), QPointF(w, h), QPointF(0, h - 0.15 * h)}; break;
    case 6: c = {QPointF(0.25 * w, 0.15 * h), QPointF(w, 0), QPointF(w, h), QPointF(0.25 * w, h - 0.15 * h)}; break;
    // Here some horizontal insets come from the height: 1000 x 800 gives (16,16), (984,80),
    // (700,784) and (150,600).
    case 7: c = {QPointF(0.02 * h, 0.02 * h), QPointF(w - 0.02 * h, 0.1 * h), QPointF(w - 0.3 * w, h - 0.02 * h),
                 QPointF(0.15 * w, h - 0.25 * h)}; break;
    default: return false;
    }
    return true;
}

TDecorationFlags EffectiveDecorations(bool round, bool shadow, bool glow)
{
    // The glow box is enabled only while both others are unchecked; the
    // other two only while the glow is unchecked.
    const bool glowEnabled = !(round || shadow);
    // Both conditions look at the boxes as passed in, so a glow set together with rounded corners
    // or a shadow cancels everything: round and glow give no decoration at all, while round and
    // shadow both stay.
    const bool othersEnabled = !glow;
    return {round && othersEnabled, shadow && othersEnabled, glow && glowEnabled};
}

TComposition3DFiles Composition3DFiles()
{
    return {GetUserDataPath(QStringLiteral("Data/Special/Mask01.jpg")), GetUserDataPath(QStringLiteral("Masks/M11.jpg"))};
}

QString FindCatalogueBackground(const QString& name)
{
    // Any folder part is dropped, so "x/sky.jpg" is looked up as "sky.jpg". A name that ends in a
    // slash leaves nothing, and the two dot names would mean folders.
    const QString file = QFileInfo(name).fileName();
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return QString();
    // Tabs are searched in order, so a file name present in several folders resolves to the lowest
    // tab.
    for (int tab = 0; tab < 5; ++tab) {
        const QString path = TAlbum::TabFolder(tab) + file;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

namespace {

bool LoadMask(const QString& file, TBitmap32& out, QString* error) { return LoadBackgroundPicture(file, out, error); }

}  // namespace

bool Compose3D(TBitmap32& picture, const TComposition3DParams& p, const TComposition3DFiles& files, QString* error)
{
    if (picture.Empty())
        return true;
    TQuadCorners corners;
    // With a preset outside 0..7 the layer stays transparent and the result shows the background
    // alone.
    const bool warp = p.Preset >= 0 && p.Preset < kPerspectivePresetCount;
    TBitmap32 glowMask, roundMask, back;
    // Masks are read only for decorations in use, so a missing mask cannot stop a composition that
    // does not need it.
    if (p.Decorations.Glow && !LoadMask(files.GlowMask, glowMask, error))
        return false;
    if (p.Decorations.Round && !LoadMask(files.RoundMask, roundMask, error))
        return false;
    TComposition3DBackground kind = p.Background;
    if (kind == TComposition3DBackground::Catalogue) {
        if (p.BackFile.isEmpty() || !QFileInfo::exists(p.BackFile))
            kind = TComposition3DBackground::Solid;  // gone from the catalogue: the plain colour
        else if (!LoadBackgroundPicture(p.BackFile, back, error))
            return false;
    }

    TBitmap32 work = picture;
    if (p.Decorations.Glow)
        AddGlow(work, glowMask);
    // Measured after the glow, which enlarges the picture; the layer, the page and the result all
    // take this size.
    const int W = work.Width(), H = work.Height();
    if (p.Decorations.Round) {
        // The mask's alpha goes in before the warp, so the rounded corners are distorted together
        // with the photo.
        TBitmap32 mask = roundMask;
        MakeOpaque(mask);
        SetAlphaFromMask(work, mask);
    }
    // The photo warped onto the preset's corners over transparent white.
    TBitmap32 layer(W, H);
    layer.Clear(0x00FFFFFFu);
    if (warp && PerspectivePresetCorners(p.Preset, W, H, corners)) {
        work.SetDrawMode(TDrawMode::dmBlend);
        work.SetMasterAlpha(255);
        MakeBorderTransparent(work);
        ProjectiveWarp(work, layer, corners);
    }
    work.Delete();

    TBitmap32 page(W, H);
    page.Clear(0x00FFFFFFu);
    switch (kind) {
    case TComposition3DBackground::Catalogue: FitBackground(back, page, TBackgroundPlacement{}); break;
    // The alpha is forced to full, so the page is opaque whatever the colour carries: 0x00FF8000
    // becomes 0xFFFF8000.
    case TComposition3DBackground::Solid: page.Clear(p.Color | 0xFF000000u); break;
    case TComposition3DBackground::Gradient:
        GradFull(page, TGradientKind::Composition3D, p.GradientIndex, p.GradientBegin | 0xFF000000u,
                 p.GradientEnd | 0xFF000000u);
        break;
    }
    if (p.Decorations.Shadow) {
        // The shadow grows the layer's picture; the layer keeps its place and
        // size, so the grown picture is drawn shrunk into it.
        AddCompositionShadow(layer);
        ResizeBitmap32(layer, layer, W, H, TDraftResampler());
    }
    layer.SetDrawMode(TDrawMode::dmBlend);
    layer.SetMasterAlpha(255);
    DrawLayerOnto(layer, page, 0, 0);
    page.SetDrawMode(TDrawMode::dmOpaque);
    // The caller's picture changes only here, after every step that can fail.
    picture = std::move(page);
    return true;
}

// ---- 3D reflection ------------------------------------------------------------------

TQuadCorners ReflectionPhotoCorners(double w, double h)
{
    // For 1000 x 800 the left edge runs from y 30 to 770 and the right one from 100 to 700, so the
    // right side recedes.
    return {QPointF(0.03 * w, 0.03 * w), QPointF(w - 0.15 * w, 0.1 * w), QPointF(w - 0.15 * w, h - 0.1 * w),
            QPointF(0.03 * w, h - 0.03 * w)};
}

TQuadCorners ReflectionMirrorCorners(double w, double h)
{
    // These corners belong with ReflectionTop(): at 1000 x 800 the mirror's layer starts at y 660,
    // which puts its top edge at 760 on the left and 690 on the right. That is 10 pixels above the
    // photo's bottom edge at both ends, so no gap opens between them. Change one of the three
    // functions and the others must follow.
    return {QPointF(0.03 * w, 0.1 * w), QPointF(w - 0.15 * w, 0.03 * w), QPointF(w - 0.15 * w, h - 0.22 * w),
            QPointF(0.03 * w, h - 0.03 * w)};
}

// A height of 800 gives 1280, less than the mirror's full extent, so its lowest part falls outside
// the page.
int ReflectionHeight(int, int h) { return RoundSize(h * 1.6); }

int ReflectionTop(int w, int h) { return RoundSize(h - 0.14 * w); }

QString ReflectionMaskFile() { return GetUserDataPath(QStringLiteral("Data/Special/MaskRef01.jpg")); }

bool Reflect3D(TBitmap32& picture, const TReflectionParams& p, const QString& maskFile, QString* error)
{
    if (picture.Empty())
        return true;
    TBitmap32 mask;
    if (!LoadMask(maskFile, mask, error))
        return false;
    const int w = picture.Width(), h = picture.Height();
    TBitmap32 S = picture;
    S.SetDrawMode(TDrawMode::dmBlend);
    S.SetMasterAlpha(255);
    MakeBorderTransparent(S);
    TBitmap32 F(w, h);
    F.Clear(0x00FFFFFFu);
    ProjectiveWarp(S, F, ReflectionPhotoCorners(w, h));

    // The front photo is already warped, so S can be reused for the mirror. The mask comes after
    // the flip, so its top row lies along the photo's foot, and the front photo never receives its
    // alpha.
    FlipVertical(S);
    MakeOpaque(mask);
    SetAlphaFromMask(S, mask);
    TBitmap32 R(w, h);
    R.Clear(0x00FFFFFFu);
    ProjectiveWarp(S, R, ReflectionMirrorCorners(w, h));
    S.Delete();

    TBitmap32 page(w, ReflectionHeight(w, h));
    page.Clear(p.Color | 0xFF000000u);
    R.SetDrawMode(TDrawMode::dmBlend);
    // Clamped before the cast, since 300 would otherwise wrap round to 44.
    R.SetMasterAlpha(uint8_t(std::clamp(p.Opacity, 0, 255)));
    DrawLayerOnto(R, page, 0, ReflectionTop(w, h));
    F.SetDrawMode(TDrawMode::dmBlend);
    F.SetMasterAlpha(255);
    // Drawn after the mirror, so that the photo covers the strip where the two overlap.
    DrawLayerOnto(F, page, 0, 0);
    page.SetDrawMode(TDrawMode::dmOpaque);
    picture = std::move(page);
    return true;
}
