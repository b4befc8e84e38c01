#pragma once

// A layer of the main view whose bitmap is rendered from a text by its own
// text renderer. The users set the location, the renderer's settings and
// OriginalText, then call RepaintText; after a resize by the user they call
// AdaptiveText with the new location and RepaintText again.

#include <QString>

#include "document/layers/VqLayers.h"
#include "text/render/TextRenderer.h"

// The largest side of a text layer's bitmap: longer or larger texts are cut
// rather than asking for more memory than a picture could use.
constexpr int MaxTextLayerSide = 16384;

class TTextLayer : public TVqBitmapLayer {
public:
    explicit TTextLayer(TLayerCollection* owner);
    ~TTextLayer() override;

    // The renderer: font, fill, outline, shadow and background.
    TGR32_Text Text;
    // The text the layer shows; each rendering hands it to the renderer.
    QString OriginalText;
    // Glyph proportions kept for the text panels; the layer only copies them.
    bool Proportionality = false;
    double ProportionalValue = 1.0;

    // Renders OriginalText into the bitmap (at least the size of a "0") and
    // fits the location to it: the first rendering puts the right edge at
    // the location's right, later ones keep the centre.
    void RepaintText();
    // Scales the font by the new location's height over the bitmap's; the
    // location itself is not changed. Nothing while the bitmap is empty.
    void AdaptiveText(const TLayerRect& location);
    // Copies another text layer (nothing for any other layer), then
    // re-renders unless noRepaint.
    void CopyFrom(TVqBitmapLayer* layer, bool noRepaint) override;
};
