#include "effects/stylize/StylizeCatalogue.h"

#include "effects/pickers/PickerFiles.h"

TPencilDrawing PencilDrawingOf(const TStylizePanelValues& v, const QString& programDir)
{
    TPencilDrawing p;
    p.Pencils = v.Pencils;
    p.Detail = v.PenDBrid;
    p.LineColour = PickerColour32(v.PenCola);
    p.CanvasColour = PickerColour32(v.ZalCola);
    // One of three radio buttons; a stored list may leave none on: then
    // nothing is laid under the lines and the canvas stays the photo.
    if (v.PenDSt)
        p.Canvas = TPencilCanvas::Hatching;
    else if (v.PenDText)
        p.Canvas = TPencilCanvas::Texture;
    else if (v.PenDColor)
        p.Canvas = TPencilCanvas::Colour;
    else
        p.Canvas = TPencilCanvas::Texture;
    if (p.Canvas == TPencilCanvas::Texture && v.PenDText)
        p.TextureFile = ProgramTextureFile(v.TextureIndex, programDir);
    return p;
}

TWoodBurning WoodBurningOf(const TStylizePanelValues& v)
{
    TWoodBurning w;
    w.WoodIndex = v.WoodIndex < 0 ? kDefaultWoodIndex : v.WoodIndex;
    w.Brightness = v.WoodBrid;
    w.Press = v.NaDav;
    return w;
}

TBookIllustration BookIllustrationOf(const TStylizePanelValues& v)
{
    TBookIllustration b;
    b.Hue = v.ComxHue;
    b.Brightness = v.ComxBrid;
    b.Edges = v.ComxCont;
    b.Mono = v.ComxMono;
    b.Outline = v.ComxObvod;
    return b;
}

TEffectResult StylizePencilOperation(TBitmap32& picture, int, TEffectRun& run)
{
    return PenArt(picture, PencilDrawingOf(run.Controls.Stylize, run.Context.ProgramDir), run.Context.ProgramDir);
}

TEffectResult StylizeWoodOperation(TBitmap32& picture, int, TEffectRun& run)
{
    return FireWood(picture, WoodBurningOf(run.Controls.Stylize), run.Context.ProgramDir);
}

TEffectResult StylizeBookOperation(TBitmap32& picture, int, TEffectRun& run)
{
    BookIllustration(picture, BookIllustrationOf(run.Controls.Stylize));
    return {};
}

TEffectResult StylizeGlowOperation(TBitmap32& picture, int, TEffectRun& run)
{
    const TStylizePanelValues& v = run.Controls.Stylize;
    GlowSAges(picture, v.SGlowCont, v.SGlowSoft);
    return {};
}
