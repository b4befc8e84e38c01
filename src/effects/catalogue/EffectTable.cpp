/*
 * Turns a category, mode and preset into a drawing function, with one form for the full-size
 * picture and one for the thumbnail. Small adapters with one shared signature translate the preset
 * number and the run's control values into the arguments of the filter routines. Constant arrays
 * gather the adapters by category, and a mode's number is simply its row, so moving a row changes
 * what a stored number means. Lookups go through FindEffectMode, which does the range checks
 * before the adapter is called through its pointer. Wave sizes, the thumbnail base and the mosaic
 * steps are worked out at the end.
 */
#include "effects/catalogue/EffectTable.h"

#include <algorithm>
#include <array>
#include <span>

#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/MirrorEffects.h"
#include "effects/filters/Mosaic.h"
#include "effects/filters/OverlayEffects.h"
#include "effects/filters/ToneEffects.h"
#include "effects/stylize/StylizeCatalogue.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/ImageProcOps.h"

namespace {

using R = TEffectResult;
const TFilterSetup& S(const TEffectRun& run) { return run.Controls.Setup; }

// The thumbnails draw quietly: no progress, the small picture set.
TEffectContext Quiet(const TEffectRun& run)
{
    // Only the program folder is carried over and the rest keeps its defaults, so anything else a
    // thumbnail comes to need from the context must be copied here.
    TEffectContext c;
    c.ProgramDir = run.Context.ProgramDir;
    return c;
}

// ---- Colour ------------------------------------------------------------------
R ColourTint(TBitmap32& b, int k, TEffectRun&) { AdjustTint(b, k * 30 - 195); return {}; }
// With 14 presets k runs 0..13, so the second argument goes from -195 to 195 in steps of 30 and
// the third from 20 to 150.
R ColourColorize(TBitmap32& b, int k, TEffectRun&)
{
    // The filter works on 24-bit pictures: the result is opaque either way.
    ColorizeBitmap(b, k * 30 - 195, k * 10 + 20, 1.5);
    return {};
}
R ColourGradient(TBitmap32& b, int k, TEffectRun& r)
{
    // The setting swaps the whole routine, while k stays the first value in both calls, so one
    // stored preset number serves either.
    if (S(r).GradientNat)
        return NaturalLight(b, {k, 80, 25, false}, r.Context);
    return GradientColors(b, {k, false}, r.Context);
}
R ColourGradientThumb(TBitmap32& b, int v, TEffectRun& r) { return GradientColors(b, {v, true}, Quiet(r)); }
// Presets 0..13 give -100..160 in steps of 20; preset 5 is the one that passes 0.
R ColourSaturation(TBitmap32& b, int k, TEffectRun&) { AdjustSaturation(b, k * 20 - 100); return {}; }
R ColourSolaris(TBitmap32& b, int k, TEffectRun& r) { Solaris(k * 10 + 20, b, r.Context.Progress); return {}; }
// Uses the same v * 10 + 20 as the full-size form but a separate preview routine; the two formulas
// have to change together.
R ColourSolarisThumb(TBitmap32& b, int v, TEffectRun&) { PreviewSolaris(v * 10 + 20, b); return {}; }

// ---- Light -------------------------------------------------------------------
R LightNight(TBitmap32& b, int k, TEffectRun& r) { return DarkLight(b, {k, S(r).DarkBrid, S(r).DarkAllBrid, false}, r.Context); }
// Thumbnails pass fixed values where the full-size form reads the settings, so this small picture
// depends on v alone.
R LightNightThumb(TBitmap32& b, int v, TEffectRun& r) { return DarkLight(b, {v, 80, 1, true}, Quiet(r)); }
R LightUsual(TBitmap32& b, int k, TEffectRun& r) { return DreamLight(b, {S(r).SvetMode, k, S(r).SvetBrid, 1, false}, r.Context); }
R LightUsualThumb(TBitmap32& b, int v, TEffectRun& r) { return DreamLight(b, {0, v, 50, 1, true}, Quiet(r)); }
// Differs from LightUsual only in the fourth value, 2 instead of 1; the settings SvetMode and
// SvetBrid act on both modes.
R LightSpecial(TBitmap32& b, int k, TEffectRun& r) { return DreamLight(b, {S(r).SvetMode, k, S(r).SvetBrid, 2, false}, r.Context); }
R LightSpecialThumb(TBitmap32& b, int v, TEffectRun& r) { return DreamLight(b, {0, v, 50, 2, true}, Quiet(r)); }
R LightColours(TBitmap32& b, int k, TEffectRun& r)
{
    // NaturalLight's small flag picks the full-size coloured-light pictures here.
    if (S(r).ColorNat)
        return NaturalLight(b, {k, 80, 25, true}, r.Context);
    return ColorLights(b, {k, S(r).ColorBrid, false}, r.Context);
}
R LightColoursThumb(TBitmap32& b, int v, TEffectRun& r) { return ColorLights(b, {v, 0, true}, Quiet(r)); }
R LightSpot(TBitmap32& b, int k, TEffectRun& r) { return SpotFlash(b, {k, S(r).SpotDark, S(r).SpotBrid, false}, r.Context); }
R LightSpotThumb(TBitmap32& b, int v, TEffectRun& r) { return SpotFlash(b, {v, 110, 1, true}, Quiet(r)); }

// ---- Geometric ---------------------------------------------------------------
R GeomFish(TBitmap32& b, int k, TEffectRun& r) { Fisha(b, {double(k + 1), 33}, r.Context); return {}; }
// The + 1 matches GeomFish: presets 0..15 pass 1..16 in both forms, never 0.
R GeomFishThumb(TBitmap32& b, int v, TEffectRun& r) { Fisha(b, {double(v + 1), 0}, Quiet(r)); return {}; }
R GeomTwist(TBitmap32& b, int k, TEffectRun& r) { MyTwist(b, {k, 33}, r.Context); return {}; }
R GeomTwistThumb(TBitmap32& b, int v, TEffectRun& r) { MyTwist(b, {v, 0}, Quiet(r)); return {}; }
R GeomWave(TBitmap32& b, int k, TEffectRun&)
{
    // Both values are derived from the width, so a preset keeps roughly the same look on pictures
    // of different size.
    const TWaveValues w = EffectWaveValues(b.Width(), k);
    Wave(b, w.Amplitude, w.Wavelength, 0);
    return {};
}
R GeomWaveThumb(TBitmap32& b, int v, TEffectRun&)
{
    const TWaveValues w = ThumbnailWaveValues(b.Width(), v);
    Wave(b, w.Amplitude, w.Wavelength, 1);
    return {};
}

// ---- Basic -------------------------------------------------------------------
R BasicBrightness(TBitmap32& b, int k, TEffectRun&) { BaseBrid(b, k); return {}; }
R BasicWhiteBalance(TBitmap32& b, int k, TEffectRun&)
{
    // The three factors move in opposite directions: preset 0 gives 1, 1.4 and 1.7, and preset 11
    // gives 1.44, about 1.03 and about 0.97.
    WhiteBalance_coef(b, 1 + k / 25.0, 1.4 - k / 30.0, 1.7 - k / 15.0);
    return {};
}
R BasicRotate(TBitmap32& b, int k, TEffectRun& r) { ArtRotate(b, {k, false}, r.Context.Progress); return {}; }
R BasicRotateThumb(TBitmap32& b, int v, TEffectRun&) { ArtRotate(b, {v, true}); return {}; }
// A panel mode: the preset number is ignored and the panel's values decide. DeFoc on passes 0, off
// passes 1.
R BasicBlur(TBitmap32& b, int, TEffectRun& r)
{
    const TBlurPanelValues& p = r.Controls.Blur;
    MyBlur(b, {p.BlurVal, p.DeFoc ? 0 : 1, 33}, r.Context);
    return {};
}
R BasicNoise(TBitmap32& b, int, TEffectRun& r)
{
    // The numbers come from the run's generator, so a replay has to supply one in the same state
    // to get the same noise.
    MyNoise(b, r.Controls.Noise.NoiseLev, r.Controls.Noise.Kind, r.Rng);
    return {};
}

// ---- Composite ---------------------------------------------------------------
R CompMosaic(TBitmap32& b, int, TEffectRun& r) { ApplyMosaica(b, 1, r.Controls.Mosaic, r.Rng); return {}; }
// Shares ApplyMosaica with CompMosaic; the 2 selects the branch that reads CubPos instead of the
// cell shape.
R CompCubism(TBitmap32& b, int, TEffectRun& r) { ApplyMosaica(b, 2, r.Controls.Mosaic, r.Rng); return {}; }
R CompCombos(TBitmap32& b, int k, TEffectRun& r) { FourColors(b, {k, false}, r.Context.Progress); return {}; }
R CompCombosThumb(TBitmap32& b, int v, TEffectRun&) { FourColors(b, {v, true}); return {}; }
R CompMulti(TBitmap32& b, int k, TEffectRun& r) { Multy(b, {double(k + 1), 33}, r.Context); return {}; }
R CompMultiThumb(TBitmap32& b, int v, TEffectRun& r) { Multy(b, {double(v + 1), 1}, Quiet(r)); return {}; }

// ---- Stylize (modes 3..6 are the option panels of effects/stylize) -------------
R StyleAncient(TBitmap32& b, int k, TEffectRun& r) { return AncientPhoto(b, {k, false}, r.Rng, r.Context); }
// The small form also takes the run's generator, so thumbnail callers must provide one too.
R StyleAncientThumb(TBitmap32& b, int v, TEffectRun& r) { return AncientPhoto(b, {v, true}, r.Rng, Quiet(r)); }
R StyleLitho(TBitmap32& b, int k, TEffectRun& r) { Litograph(b, {k, false}, r.Context); return {}; }
R StyleLithoThumb(TBitmap32& b, int v, TEffectRun& r) { Litograph(b, {v, true}, Quiet(r)); return {}; }
R StyleTexture(TBitmap32& b, int k, TEffectRun& r) { return RealTexture(b, {k, S(r).DarkBrid, S(r).DarkAllBrid, false}, r.Context); }
// Unlike LightNightThumb, this reads DarkBrid and DarkAllBrid, so these thumbnails change with the
// settings.
R StyleTextureThumb(TBitmap32& b, int v, TEffectRun& r) { return RealTexture(b, {v, S(r).DarkBrid, S(r).DarkAllBrid, true}, Quiet(r)); }

// ---- Nature ------------------------------------------------------------------
R NatureStarsOp(TBitmap32& b, int k, TEffectRun& r) { return NatureStars(b, {k, S(r).StarsDark, S(r).StarsBrid, false}, r.Context); }
R NatureStarsThumb(TBitmap32& b, int v, TEffectRun& r) { return NatureStars(b, {v, 80, 1, true}, Quiet(r)); }
// StarsDark is shared by the star, atmosphere and fire modes; AtmDark is used only by the last
// two.
R NatureAtmos(TBitmap32& b, int k, TEffectRun& r) { return Atmosphere(b, {k, S(r).StarsDark, S(r).AtmDark, false}, r.Context); }
R NatureAtmosThumb(TBitmap32& b, int v, TEffectRun& r) { return Atmosphere(b, {v, 80, 1, true}, Quiet(r)); }
R NatureFire(TBitmap32& b, int k, TEffectRun& r) { return FireLight(b, {k, S(r).StarsDark, S(r).AtmDark, false}, r.Context); }
R NatureFireThumb(TBitmap32& b, int v, TEffectRun& r) { return FireLight(b, {v, 80, S(r).AtmDark, true}, Quiet(r)); }
R NatureNight(TBitmap32& b, int k, TEffectRun&) { NightEffect(b, k); return {}; }

// The table. Thumbnail forms equal to the full-size one with v for k reuse it.
const TEffectMode kColour[] = {
    {14, false, ColourTint, ColourTint},
    {14, false, ColourColorize, ColourColorize},
    {14, false, ColourGradient, ColourGradientThumb},
    {14, false, ColourSaturation, ColourSaturation},
    {14, false, ColourSolaris, ColourSolarisThumb},
};
const TEffectMode kLight[] = {
    {18, false, LightNight, LightNightThumb},
    {14, false, LightUsual, LightUsualThumb},
    {14, false, LightSpecial, LightSpecialThumb},
    {14, false, LightColours, LightColoursThumb},
    {14, false, LightSpot, LightSpotThumb},
};
const TEffectMode kGeometric[] = {
    {16, false, GeomFish, GeomFishThumb},
    {16, false, GeomTwist, GeomTwistThumb},
    {16, false, GeomWave, GeomWaveThumb},
};
// Panel rows have 0 presets and no thumbnail function, so ApplyEffectThumbnail returns before
// calling anything for them.
const TEffectMode kBasic[] = {
    {12, false, BasicBrightness, BasicBrightness},
    {12, false, BasicWhiteBalance, BasicWhiteBalance},
    {8, false, BasicRotate, BasicRotateThumb},
    {0, true, BasicBlur, nullptr},
    {0, true, BasicNoise, nullptr},
};
const TEffectMode kComposite[] = {
    {0, true, CompMosaic, nullptr},
    {0, true, CompCubism, nullptr},
    {12, false, CompCombos, CompCombosThumb},
    {12, false, CompMulti, CompMultiThumb},
};
// The last four functions come from effects/stylize and already have the table's signature, so
// they need no adapter here.
const TEffectMode kStylize[] = {
    {12, false, StyleAncient, StyleAncientThumb},
    {12, false, StyleLitho, StyleLithoThumb},
    {12, false, StyleTexture, StyleTextureThumb},
    {0, true, StylizePencilOperation, nullptr},
    {0, true, StylizeWoodOperation, nullptr},
    {0, true, StylizeBookOperation, nullptr},
    {0, true, StylizeGlowOperation, nullptr},
};
const TEffectMode kNature[] = {
    {12, false, NatureStarsOp, NatureStarsThumb},
    {12, false, NatureAtmos, NatureAtmosThumb},
    {12, false, NatureFire, NatureFireThumb},
    {12, false, NatureNight, NatureNight},
};

// Indexed by TEffectCategory, so the order must follow that enum. The array's size is fixed: a
// category left out at the end would compile as an empty span and count 0 modes.
const std::array<std::span<const TEffectMode>, kEffectCategoryCount> kTable = {
    kColour, kLight, kGeometric, kBasic, kComposite, kStylize, kNature,
};

}  // namespace

// The pointer must be to one of m's three shape flags. Switching on clears all three before
// setting the chosen one; switching off touches only that flag, so all three can end up false, and
// ApplyMosaica then draws no grid.
void SetMosaicShape(TMosaicPanelValues& m, bool* which, bool on)
{
    if (on)
        m.MosQ = m.MosR = m.MosSe = false;
    *which = on;
}

int EffectModeCount(int category)
{
    // The range test comes before the index, and 0 for an unknown category makes FindEffectMode
    // refuse every mode of it.
    return category >= 0 && category < kEffectCategoryCount ? int(kTable[size_t(category)].size()) : 0;
}

const TEffectMode* FindEffectMode(int category, int mode)
{
    if (mode < 0 || mode >= EffectModeCount(category))
        return nullptr;
    // The pointer refers to a constant table row, so callers may keep it and must not free it.
    return &kTable[size_t(category)][size_t(mode)];
}

bool IsEffectInTable(int category, int mode, int preset)
{
    const TEffectMode* m = FindEffectMode(category, mode);
    // For example, 3/2/8 is refused because rotation has presets 0..7, while 3/3/99 is accepted
    // because blur is a panel mode.
    return m && (m->Panel || (preset >= 0 && preset < m->Presets));
}

TEffectResult ApplyEffectOperation(TBitmap32& picture, int category, int mode, int preset, TEffectRun& run)
{
    const TEffectMode* m = FindEffectMode(category, mode);
    if (!m || !IsEffectInTable(category, mode, preset))
        return TEffectResult::Failed(QStringLiteral("Эффект %1/%2/%3 отсутствует в каталоге.")
                                         .arg(category)
                                         .arg(mode)
                                         .arg(preset));
    if (!m->Full)
        return TEffectResult::Failed(QStringLiteral("Этот эффект пока недоступен."));
    // Comes after the table checks, so an unknown effect is reported even for an empty picture,
    // while a known one succeeds with nothing to do.
    if (picture.Empty())
        return {};
    return m->Full(picture, preset, run);
}

TEffectResult ApplyEffectThumbnail(TBitmap32& thumbnail, int category, int mode, int v, TEffectRun& run)
{
    const TEffectMode* m = FindEffectMode(category, mode);
    // These cases return a plain result and not a failure, leaving the thumbnail as the caller
    // passed it. The v check also protects the adapters' formulas, which do no range check of
    // their own.
    if (!m || !m->Thumbnail || v < 0 || v >= m->Presets || thumbnail.Empty())
        return {};
    return m->Thumbnail(thumbnail, v, run);
}

TBitmap32 ThumbnailBase(const TBitmap32& picture)
{
    TBitmap32 out;
    if (picture.Empty())
        return out;
    const int w = picture.Width(), h = picture.Height();
    int tw, th;
    if (w < h) {
        th = 200;
        // The floor of 1 keeps very long pictures usable: 5 x 4000 gives 0.25, which rounds to 0
        // and is raised to 1. Pictures smaller than 200 pixels are enlarged by the same rule.
        tw = std::max(1, RoundHalfEven(200.0 * w / h));
    } else {
        tw = 200;
        th = std::max(1, RoundHalfEven(200.0 * h / w));
    }
    ResizeBitmap32(picture, out, tw, th, TLinearResampler());
    return out;
}

TWaveValues EffectWaveValues(int width, int preset)
{
    // Width 1000 with preset 0 gives amplitude 50 and wavelength 714; preset 5 gives 40 and 88.
    // The added constants keep both divisors above zero at preset 0.
    return {RoundHalfEven(width / (preset + 20.0)), RoundHalfEven(width / (2.0 * preset + 1.4))};
}

TWaveValues ThumbnailWaveValues(int width, int preset)
{
    // Smaller divisors than at full size make the wave larger for the same width: 200 with preset
    // 0 gives 20 and 167, where EffectWaveValues gives 10 and 143.
    return {RoundHalfEven(width / (preset + 10.0)), RoundHalfEven(width / (2.0 * preset + 1.2))};
}

void ApplyMosaica(TBitmap32& picture, int moda, const TMosaicPanelValues& m, TNoiseRandom& rng)
{
    if (picture.Empty())
        return;
    // The routines work on a 24-bit copy: the result is opaque.
    TBitmap32 copy = picture;
    MakeOpaque(copy);
    const int W = copy.Width(), H = copy.Height();
    // The cell count and line width are computed from the picture's size and the panel values.
    // MosSe is tested first, so it wins if several shape flags are on.
    if (moda == 1) {
        const int count = MosaicCellCount(W, H, m.MosEl);
        const int width = MosaicLineWidth(W, m.MosCont);
        if (m.MosSe)
            MosaicByGrid(copy, count, 0, 1, width, m.MosAA);
        else if (m.MosQ)
            MosaicByGrid(copy, count, 0, 0, width, m.MosAA);
        else if (m.MosR)
            MosaicByGrid(copy, count, 45, 0, width, m.MosAA);
    } else if (moda == 2) {
        MosaicByRandomLines(copy, m.CubPos, 0, true, rng);
    }
    // The work is done on the copy and moved back once. The saturation boost follows, on the
    // finished mosaic, and never applies to cubism.
    picture = std::move(copy);
    if (moda == 1 && m.PodSvet)
        AdjustSaturation(picture, 50);
}
