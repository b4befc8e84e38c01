#pragma once

// The catalogue's operations of the four stylize panels (modes 3 to 6 of
// the stylize tab): each reads its panel's values from the catalogue's
// controls and runs the effect of StylizeOps.h.

#include "effects/catalogue/EffectTable.h"
#include "effects/stylize/StylizeOps.h"

TEffectResult StylizePencilOperation(TBitmap32& picture, int preset, TEffectRun& run);
TEffectResult StylizeWoodOperation(TBitmap32& picture, int preset, TEffectRun& run);
TEffectResult StylizeBookOperation(TBitmap32& picture, int preset, TEffectRun& run);
TEffectResult StylizeGlowOperation(TBitmap32& picture, int preset, TEffectRun& run);

// The panels' values as the effects take them. The texture is the program
// texture of the stored index (none when the index names none).
TPencilDrawing PencilDrawingOf(const TStylizePanelValues& v, const QString& programDir = {});
TWoodBurning WoodBurningOf(const TStylizePanelValues& v);
TBookIllustration BookIllustrationOf(const TStylizePanelValues& v);
