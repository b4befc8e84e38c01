#pragma once

// The stored parameters of a text caption step (macro operation 32): what
// the recorder writes from the committed text layer and what the player
// reads back, piece by piece in the line's order. Colours are the text
// renderer's 32-bit values; Booleans are written "-1" and "0".

#include <QString>
#include <QStringList>

#include <cstdint>

#include "platform/gr32/TLayers.h"

class TTextLayer;

struct TTextStep {
    TLayerRect Location{1, 1, 1, 1};
    double ProportionalValue = 1;
    bool Proportionality = false;
    double FontScaleX = 1, FontScaleY = 1;
    QString Text;  // with CR LF line breaks
    bool BackgroundTransparent = true;
    uint32_t BackgroundColor = 15780518;
    int MasterAlpha = 255;
    bool ContourOn = false;
    int ContourWidth = 4;
    uint32_t ContourColor = 0;
    bool ShadowOn = false;
    uint32_t ShadowColor = 0;
    int Angle = 0;
    QString FontName = QStringLiteral("Arial");
    int FontHeight = 0;
    int Alignment = 0;  // 0 left, 1 centre, 2 right
    uint32_t SolidColor = 0;
    uint32_t GradientColor1 = 0, GradientColor2 = 0;
    QString TextureFile;
    int FillMode = 0;  // 0 solid, 1 gradient, 2 texture
    bool Bold = false, Italic = false;
    int PictureHeight = 100, PictureWidth = 100;
    // Whether the piece after the picture's width is there at all (a step of
    // 30 pieces has no word on the backing), and what it says.
    bool HasBackingPiece = true;
    bool Backing = false;
    QString StickerFile;
    TLayerRect BackingLocation{1, 1, 1, 1};
    // A colour backing (a sticker of one colour has no definition file):
    // its ARGB colour, written after the backing's place. Older readers stop
    // at the place and ignore it.
    bool HasBackingColour = false;
    uint32_t BackingColour = 0xFFFFFFFFu;
};

// The colour pieces' own reading: a leading minus is dropped, then every
// character must be a decimal digit, accumulated in 32 bits (wrapping);
// anything else, or an empty piece, gives the default.
uint32_t ParseTextStepColor(const QString& piece, uint32_t defaultValue);
// The same reading; false (out untouched) for a piece it does not take.
bool ReadColourPiece(const QString& piece, uint32_t& out);

// The step of a committed text layer on a picture of that size. The backing
// is written only when the box was checked; checked without a sticker
// definition the list ends after the picture's width.
struct TTextStepBacking {
    bool Checked = false;
    bool HasSticker = false;
    QString StickerFile;
    TLayerRect Location;
    bool Colour = false;  // a colour backing: no file, this ARGB colour
    uint32_t ColourValue = 0xFFFFFFFFu;
};
TTextStep TextStepFromLayer(const TTextLayer& layer, int pictureWidth, int pictureHeight,
                            const TTextStepBacking& backing = {});

// The parameter text: every piece followed by the terminator.
QString WriteTextStep(const TTextStep& step);

// Reads the pieces; a piece that is missing or not a valid value takes its
// default (the font height's is the current picture width / 20, rounded).
TTextStep ReadTextStep(const QStringList& pieces, int currentPictureWidth);

// Puts the step's values on the layer in the player's order (location,
// scales, text, background, opacity, outline, shadow, angle, font,
// alignment, fills, style). Colours the step could not read come as the
// colours their defaults name.
void ApplyTextStep(TTextLayer& layer, const TTextStep& step);
